// The engine's corrections: the status word, captures and their
// notifications, the hot-pixel list, and the correction files.
#include "../pipeline/PipelineTestSupport.h"
#include "sdk/pipeline/PlCorrection.h"
#include "sdk/pipeline/PlStages.h"
#include "tests/support/KillDuringSave.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <zedracam.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zedra::test {
namespace {

// Drives the correction engine with tiny frames and checks its status word, notification counts,
// stored planes and corrected pixels. A capture is armed first, then fed frames until its count is
// reached; the resulting plane stays switched off until the status is set to 1, after which the
// apply functions change frames in place. Importing a file is the second way to fill a plane, and
// exporting writes it back out. The file tests inherit the same fixture and run once per
// correction and engine kind.
constexpr int kW = 8, kH = 6;

// Widens byte by byte, which is right only for ASCII paths.
std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A file that cannot be opened gives an empty vector, so a missing file compares unequal to real
// contents instead of raising an error.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and can be imported straight away.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Rows are picked with int(c), so their order has to follow the values of Correction, as do the
// notification counters in the fixture.
const uint8_t kGuid[3][16] = {
    {0x16, 0x97, 0x9B, 0x49, 0x41, 0xA2, 0xE8, 0x4E, 0xB1, 0x9F, 0x9F, 0xB4, 0xE9, 0x0F, 0xE5, 0x17}, // flat field
    {0x6C, 0x6A, 0x0A, 0xF6, 0x15, 0x51, 0xA8, 0x4E, 0x9D, 0xB0, 0x30, 0x1F, 0x74, 0xBE, 0xBE, 0x7F}, // dark field
    {0x70, 0x7B, 0x72, 0x2A, 0x24, 0xD2, 0x6A, 0x46, 0xA3, 0x29, 0x82, 0x1C, 0xA1, 0xF3, 0x1D, 0x91}, // fixed pattern
};

// A correction file with a payload of counting bytes.
std::vector<uint8_t> correctionFile(Correction c, uint32_t w, uint32_t h, uint8_t depth, size_t payload) {
    // The header takes 25 bytes: 16 of GUID, 4 of width, 4 of height and 1 of depth.
    std::vector<uint8_t> f(25 + payload);
    std::memcpy(f.data(), kGuid[int(c)], 16);
    // Both sizes go in low byte first, so a width of 2048 is stored as 00 08 00 00.
    for (int i = 0; i < 4; ++i) {
        f[16 + i] = uint8_t(w >> (8 * i));
        f[20 + i] = uint8_t(h >> (8 * i));
    }
    f[24] = depth;
    // Gives 3, 10, 17 and so on, wrapping after 255 to 6. The pattern repeats only every 256
    // bytes, so data shifted by a smaller distance does not compare equal.
    for (size_t i = 0; i < payload; ++i) f[25 + i] = uint8_t(i * 7 + 3);
    return f;
}

// Bytes per sample of each correction's data in an engine of sample size s.
size_t sampleBytes(Correction c, size_t s) { return c == Correction::Dfc ? s : 4; }

// The default size is that of the fixture's engines; a test passes another one to ask for a
// mismatch or to use a larger engine. The default branch serves the fixed pattern correction.
template <typename T>
HRESULT importAs(PlEngineT<T>* e, Correction c, const std::string& path, int w = kW, int h = kH) {
    // Held in a named variable because the call gets only a pointer into it.
    const std::u16string p = wide(path);
    switch (c) {
    case Correction::Ffc: return PL_FfcImport(e, p.c_str(), w, h);
    case Correction::Dfc: return PL_DfcImport(e, p.c_str(), w, h);
    default: return PL_FpncImport(e, p.c_str(), w, h);
    }
}
template <typename T>
HRESULT exportAs(PlEngineT<T>* e, Correction c, const std::string& path, int w = kW, int h = kH) {
    const std::u16string p = wide(path);
    switch (c) {
    case Correction::Ffc: return PL_FfcExport(e, p.c_str(), w, h);
    case Correction::Dfc: return PL_DfcExport(e, p.c_str(), w, h);
    default: return PL_FpncExport(e, p.c_str(), w, h);
    }
}

class CorrectionEngine : public ::testing::Test {
protected:
    MemConfig config;
    PlModelInfo mono = monoModel();
    PlModelInfo colour = colourModel();
    // Indexed by the value of Correction: flat field, dark field, fixed pattern.
    int notified[3] = {};
    TempDir dir;

    // The parameters carry the addresses of the model and the configuration, and callbacks that
    // capture this fixture. Engines are therefore kept as locals of the test bodies, which end
    // before the fixture does.
    PlParam param(const PlModelInfo* model, uint8_t pixelFormat = 0) {
        PlParam p = makeParam(model, &config, kW, kH);
        p.pixelFormat = pixelFormat;
        p.callbacks.ffcNotify = [this] { ++notified[0]; };
        p.callbacks.dfcNotify = [this] { ++notified[1]; };
        p.callbacks.fpncNotify = [this] { ++notified[2]; };
        return p;
    }
    std::string path(const std::string& name) const { return dir.str() + "/" + name; }
};

TEST_F(CorrectionEngine, StatusWord) {
    auto e = newEngine<uint8_t>(param(&mono));
    struct Case {
        uint32_t status;
        HRESULT withoutData;
    };
    // With 0xFF in the top byte, the rest is the number of frames to capture: 1 and 255 are taken,
    // 0 and 256 are refused. All ones means discard and gives ZC_S_FALSE when there is nothing to
    // drop. Switching on needs data, and 2 can be read back as a state but not set.
    const Case cases[] = {
        {0, ZC_S_OK},           {1, ZC_E_UNEXPECTED},       {0xFFFFFFFF, ZC_S_FALSE}, {0xFF0000FF, ZC_S_OK},
        {0xFF000001, ZC_S_OK},  {0xFF000000, ZC_E_INVALIDARG}, {2, ZC_E_INVALIDARG},  {0xFE000001, ZC_E_INVALIDARG},
        {0xFF000100, ZC_E_INVALIDARG},
    };
    for (Correction c : {Correction::Ffc, Correction::Dfc, Correction::Fpnc})
        for (const Case& k : cases)
            EXPECT_EQ(PL_SetCorrectionStatus(e.get(), c, k.status), k.withoutData)
                << "correction " << int(c) << " status 0x" << std::hex << k.status;
    EXPECT_EQ(notified[0] + notified[1] + notified[2], 0) << "a discard without data notifies nobody";
    // Setting a frame count does not show in the status word until a capture runs.
    EXPECT_EQ(PL_CorrectionStatus(e.get(), Correction::Dfc), 0);
}

TEST_F(CorrectionEngine, CaptureAveragesItsFramesAndReportsEachOne) {
    auto e = newEngine<uint8_t>(param(&mono));
    // Sets the length to three frames; the capture itself begins with the next call.
    ASSERT_EQ(PL_SetDfcStatus(e.get(), 0xFF000003), ZC_S_OK);
    PL_StartCorrectionCapture(e.get(), Correction::Dfc);
    const uint8_t values[3] = {10, 10, 11};
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> frame(kW * kH, values[i]);
        DfcCaptureByte(e.get(), frame.data(), kW, kH, 4, nullptr);
        EXPECT_EQ(notified[1], i + 1);
        if (i < 2) {
            // During a capture the word holds the wanted frames in bits 16 and up and the frames
            // taken in bits 8 and up: 0x030100 after the first, 0x030200 after the second.
            EXPECT_EQ(PL_CorrectionStatus(e.get(), Correction::Dfc), 3 << 16 | (i + 1) << 8);
            EXPECT_FALSE(e->dfc.present);
        }
    }
    EXPECT_EQ(PL_CorrectionStatus(e.get(), Correction::Dfc), 2) << "data, switched off";
    EXPECT_EQ(e->dfc.plane.data()[0], 10) << "31 / 3 truncates";
    EXPECT_EQ(PL_SetDfcStatus(e.get(), 1), ZC_S_OK);
    EXPECT_EQ(PL_CorrectionStatus(e.get(), Correction::Dfc), 1);

    // Applied: 5 - 10 is black, 200 - 10 is 190.
    std::vector<uint8_t> frame(kW * kH, 200);
    // Darker than the dark level of 10, to show the clamp: a plain 8-bit subtraction would wrap to
    // 251.
    frame[0] = 5;
    DfcApplyByte(e.get(), frame.data(), kW, kH);
    EXPECT_EQ(frame[0], 0);
    EXPECT_EQ(frame[1], 190);

    // Discarded: off, no data, notified once more.
    EXPECT_EQ(PL_SetDfcStatus(e.get(), 0xFFFFFFFF), ZC_S_OK);
    // Three captured frames plus the discard.
    EXPECT_EQ(notified[1], 4);
    EXPECT_EQ(PL_CorrectionStatus(e.get(), Correction::Dfc), 0);
    // The plane is gone, so switching on is refused just as it was before any capture.
    EXPECT_EQ(PL_SetDfcStatus(e.get(), 1), ZC_E_UNEXPECTED);
}

TEST_F(CorrectionEngine, DiscardDuringACaptureStartsItsSumsAfresh) {
    auto e = newEngine<uint8_t>(param(&mono));
    std::vector<uint8_t> frame(kW * kH, 50);
    // No frame count has been set, so a single frame completes this capture. It supplies the data
    // that makes the later discard return ZC_S_OK.
    PL_StartCorrectionCapture(e.get(), Correction::Dfc);
    DfcCaptureByte(e.get(), frame.data(), kW, kH, 4, nullptr);
    ASSERT_TRUE(e->dfc.present);

    ASSERT_EQ(PL_SetDfcStatus(e.get(), 0xFF000003), ZC_S_OK);
    PL_StartCorrectionCapture(e.get(), Correction::Dfc);
    std::fill(frame.begin(), frame.end(), 100);
    DfcCaptureByte(e.get(), frame.data(), kW, kH, 4, nullptr);
    // Two of three frames are now summed, 200 per pixel, when the discard arrives.
    DfcCaptureByte(e.get(), frame.data(), kW, kH, 4, nullptr);
    EXPECT_EQ(PL_SetDfcStatus(e.get(), 0xFFFFFFFF), ZC_S_OK);
    EXPECT_TRUE(e->dfc.capturing) << "the capture goes on";

    // It ends with the next frame, averaged as one frame, without the sums
    // taken before the discard.
    std::fill(frame.begin(), frame.end(), 20);
    DfcCaptureByte(e.get(), frame.data(), kW, kH, 4, nullptr);
    EXPECT_FALSE(e->dfc.capturing);
    EXPECT_TRUE(e->dfc.present);
    // Sums kept across the discard would give (100 + 100 + 20) / 3 = 73, and dividing the fresh
    // sum by three would give 6.
    EXPECT_EQ(e->dfc.plane.data()[0], 20);
}

TEST_F(CorrectionEngine, FlatCaptureOfABlackSceneKeepsTheOldGains) {
    auto e = newEngine<uint16_t>(param(&mono, 2));
    std::vector<uint16_t> flat(kW * kH, 1000);
    // One dim pixel among 48 pulls the mean to 47500 / 48, about 989.6.
    flat[3] = 500;
    PL_StartCorrectionCapture(e.get(), Correction::Ffc);
    FfcCaptureMonoUshort(e.get(), flat.data(), kW, kH, nullptr);
    ASSERT_TRUE(e->ffc.present);
    const double mean = (1000.0 * (kW * kH - 1) + 500) / (kW * kH);
    // Gains are fixed point with 4096 as one. The dim pixel gets 989.58 * 4096 / 500, truncated to
    // 8106, or about 1.98.
    EXPECT_EQ(e->ffc.plane.data()[3], uint32_t(mean * 4096 / 500));

    std::vector<uint16_t> black(kW * kH, 0);
    PL_StartCorrectionCapture(e.get(), Correction::Ffc);
    FfcCaptureMonoUshort(e.get(), black.data(), kW, kH, nullptr);
    // The black capture still reports its frame, although it leaves the gains as they were.
    EXPECT_EQ(notified[0], 2);
    EXPECT_TRUE(e->ffc.present);
    EXPECT_EQ(e->ffc.plane.data()[3], uint32_t(mean * 4096 / 500));

    // On: the flat scene comes out even at its mean; the dim pixel's gain
    // is capped at 12 bits on brighter frames.
    ASSERT_EQ(PL_SetFfcStatus(e.get(), 1), ZC_S_OK);
    std::vector<uint16_t> frame = flat;
    FfcApplyUshort(e.get(), frame.data(), kW, kH);
    // The tolerance of 1 covers the truncated gains: 1000 * 4053 / 4096 is about 989.5, and so is
    // 500 * 8106 / 4096.
    for (uint16_t v : frame) EXPECT_NEAR(v, mean, 1);
    frame.assign(kW * kH, 3000);
    FfcApplyUshort(e.get(), frame.data(), kW, kH);
    // Uncapped, 3000 * 8106 / 4096 would be about 5937, beyond what 12 bits hold.
    EXPECT_EQ(frame[3], 4095);
}

TEST_F(CorrectionEngine, HotPixelsAreThoseOfTheLatestDarkFrame) {
    auto e = newEngine<uint8_t>(param(&mono));
    // Captures one dark frame of level 4 with a single bright pixel at x, y; row 3, column 3 is
    // sample 27.
    auto capture = [&](int x, int y) {
        std::vector<uint8_t> dark(kW * kH, 4);
        dark[size_t(y) * kW + x] = 200;
        PL_StartCorrectionCapture(e.get(), Correction::Dfc);
        DfcCaptureByte(e.get(), dark.data(), kW, kH, 4, nullptr);
    };
    capture(2, 2);
    capture(3, 3);
    // A list that grew with each capture would hold two entries here.
    ASSERT_EQ(e->hotPixels.size(), 1u);
    EXPECT_EQ(e->hotPixels[0], (std::pair<uint16_t, uint16_t>{3, 3}));

    // Repaired after the subtraction, from its four neighbours.
    ASSERT_EQ(PL_SetDfcStatus(e.get(), 1), ZC_S_OK);
    std::vector<uint8_t> frame(kW * kH, 54);
    frame[3 * kW + 3] = 250;
    DfcApplyByte(e.get(), frame.data(), kW, kH);
    HotPixelRepairByte(e.get(), frame.data(), kW, kH);
    EXPECT_EQ(frame[3 * kW + 3], 50);
}

TEST_F(CorrectionEngine, MechanicalShutterCamerasTakeOnlyMarkedDarkFrames) {
    PlParam p = param(&mono);
    p.dfcMarkedFramesOnly = true;
    auto e = newEngine<uint8_t>(p);
    std::vector<uint8_t> frame(kW * kH, 9);
    FrameInfo open{}, closed{};
    // This bit marks a frame taken with the shutter closed. The other frame info keeps its flag at
    // zero.
    closed.flag = 0x200;
    PL_StartCorrectionCapture(e.get(), Correction::Dfc);
    DfcCaptureByte(e.get(), frame.data(), kW, kH, 4, &open);
    // Missing frame info counts as unmarked here, while in engines without this setting the same
    // call is accepted.
    DfcCaptureByte(e.get(), frame.data(), kW, kH, 4, nullptr);
    EXPECT_TRUE(e->dfc.capturing);
    DfcCaptureByte(e.get(), frame.data(), kW, kH, 4, &closed);
    EXPECT_FALSE(e->dfc.capturing);
    // The two ignored frames neither count towards the capture nor notify.
    EXPECT_EQ(notified[1], 1);
}

// Files: import then export gives the same bytes, for each correction and
// engine kind; refused files change nothing.
struct FileCase {
    Correction c;
    bool wide;       // 16-bit engine (RAW12)
    bool colour;     // a colour pixel format (three planes)
};

class CorrectionFiles : public CorrectionEngine, public ::testing::WithParamInterface<FileCase> {
protected:
    // T has to agree with the case: uint16_t for the wide ones, uint8_t for the others. It is a
    // template because the sample type is fixed at compile time while the case arrives at run
    // time.
    template <typename T>
    void roundTrip() {
        const FileCase k = GetParam();
        // Colour is looked at first, so a case that is both colour and wide would get the 8-bit
        // colour format; the list of cases has none.
        const uint8_t format = k.colour ? 8 : k.wide ? 2 : 0;
        auto e = newEngine<T>(param(k.colour ? &colour : &mono, format));
        const size_t planes = k.colour ? 3 : 1;
        // For 48 pixels this gives 48 bytes for an 8-bit mono dark field, 96 for the 16-bit one,
        // and 576 for colour flat field gains, which take 4 bytes each.
        const size_t payload = planes * kW * kH * sampleBytes(k.c, sizeof(T));
        // The depth comes from the engine, as an import with a different depth is refused.
        const std::vector<uint8_t> file = correctionFile(k.c, kW, kH, e->bitDepth, payload);
        writeFile(path("in"), file);
        EXPECT_EQ(exportAs(e.get(), k.c, path("none")), ZC_E_UNEXPECTED) << "nothing to export yet";

        ASSERT_EQ(importAs(e.get(), k.c, path("in")), ZC_S_OK);
        EXPECT_EQ(notified[int(k.c)], 1);
        ASSERT_EQ(exportAs(e.get(), k.c, path("out")), ZC_S_OK);
        EXPECT_EQ(readFile(path("out")), file);
        EXPECT_EQ(importAs(e.get(), k.c, path("in")), ZC_S_FALSE) << "replacing data";
        // Only the first import notifies; replacing existing data returns ZC_S_FALSE and leaves
        // the count at 1.
        EXPECT_EQ(notified[int(k.c)], 1);
        EXPECT_EQ(PL_CorrectionStatus(e.get(), k.c), 2) << "imported, not switched on";

        // Trailing bytes past the planes are not read.
        std::vector<uint8_t> longer = file;
        longer.resize(file.size() + 5, 0xEE);
        writeFile(path("long"), longer);
        EXPECT_EQ(importAs(e.get(), k.c, path("long")), ZC_S_FALSE);

        // Refused: nothing changes, the export still gives the first file.
        struct Bad {
            const char* what;
            std::vector<uint8_t> bytes;
            // The size passed to the import call, not the one in the header. Only the last entry
            // changes it, pairing a correct file with a request for 6 by 6.
            int w = kW, h = kH;
        };
        // Each entry spoils one thing and leaves the rest valid, so a refusal can be traced to it.
        // The 20-byte header ends right after the width.
        std::vector<Bad> bad = {
            {"width", correctionFile(k.c, kW + 2, kH, e->bitDepth, payload)},
            {"height", correctionFile(k.c, kW, kH - 2, e->bitDepth, payload)},
            {"depth", correctionFile(k.c, kW, kH, uint8_t(e->bitDepth == 8 ? 12 : 8), payload)},
            {"guid", correctionFile(Correction((int(k.c) + 1) % 3), kW, kH, e->bitDepth, payload)},
            {"short data", correctionFile(k.c, kW, kH, e->bitDepth, payload - 1)},
            {"short header", std::vector<uint8_t>(file.begin(), file.begin() + 20)},
            {"other size asked", file, kW - 2, kH},
        };
        // The length also tells how many planes a file has. For an 8-bit mono dark field of 48
        // bytes, 53 bytes pass as trailing data, but 144 are three full planes and are refused.
        if (!k.colour) bad.push_back({"three planes", correctionFile(k.c, kW, kH, e->bitDepth, 3 * payload)});
        else bad.push_back({"one plane", correctionFile(k.c, kW, kH, e->bitDepth, payload / 3)});
        for (const Bad& b : bad) {
            writeFile(path("bad"), b.bytes);
            EXPECT_EQ(importAs(e.get(), k.c, path("bad"), b.w, b.h), ZC_E_INVALIDARG) << b.what;
            // Exporting after every refusal shows that the bad file has not touched the stored
            // plane, not even in part.
            ASSERT_EQ(exportAs(e.get(), k.c, path("out")), ZC_S_OK);
            EXPECT_EQ(readFile(path("out")), file) << b.what;
        }
        EXPECT_EQ(importAs(e.get(), k.c, path("missing")), ZC_E_INVALIDARG);
        // The engine holds data at this point, so the error comes from the path and differs from
        // the one for having nothing to export.
        EXPECT_EQ(exportAs(e.get(), k.c, path("no/such/folder/f")), ZC_E_INVALIDARG);
    }
};

TEST_P(CorrectionFiles, ExportAfterImportIsTheSameFile) {
    if (GetParam().wide) roundTrip<uint16_t>();
    else roundTrip<uint8_t>();
}

// Three corrections times three engine kinds: 8-bit mono, 16-bit mono and 8-bit colour.
INSTANTIATE_TEST_SUITE_P(, CorrectionFiles,
                         ::testing::Values(FileCase{Correction::Ffc, false, false}, FileCase{Correction::Dfc, false, false},
                                           FileCase{Correction::Fpnc, false, false}, FileCase{Correction::Ffc, true, false},
                                           FileCase{Correction::Dfc, true, false}, FileCase{Correction::Fpnc, true, false},
                                           FileCase{Correction::Ffc, false, true}, FileCase{Correction::Dfc, false, true},
                                           FileCase{Correction::Fpnc, false, true}));

// An export killed part-way (repeatedly, at random moments) leaves the
// user's previous file or the new one, never a part of one or none.
TEST_F(CorrectionEngine, AnExportCutOffByAKillLeavesTheOldOrTheNewFile) {
    constexpr int w = 2048, h = 1536; // 6 MiB of samples: a write the kills land in
    // Built directly because the fixture's helper is tied to the small frame size. The callbacks
    // it would add are not needed here.
    PlParam p = makeParam(&mono, &config, w, h);
    p.pixelFormat = 2;
    // Each engine holds one version, so alternating saves write different contents to the same
    // path.
    EnginePtr<uint16_t> engines[2] = {newEngine<uint16_t>(p), newEngine<uint16_t>(p)};
    std::vector<uint8_t> versions[2];
    for (int v = 0; v < 2; ++v) {
        versions[v] = correctionFile(Correction::Dfc, w, h, engines[v]->bitDepth, size_t(w) * h * 2);
        // Everything before the last byte is identical, so this byte alone tells which version a
        // full-length file is.
        versions[v].back() = uint8_t(v); // the versions differ at the very end
        writeFile(path("in"), versions[v]);
        ASSERT_EQ(importAs(engines[v].get(), Correction::Dfc, path("in"), w, h), ZC_S_OK);
    }
    const std::string target = path("dark.dat");
    // Even values of k save version 0 and odd ones version 1, so successive values replace one
    // version with the other.
    const bool ran = killDuringSave(
        10, [&](unsigned k) { exportAs(engines[k % 2].get(), Correction::Dfc, target, w, h); },
        [&](int round) {
            const std::vector<uint8_t> file = readFile(target);
            // A missing target reads as empty and matches neither version, so it fails like a
            // partial one. Comparing inside EXPECT_TRUE makes the message give the size instead of
            // the bytes.
            EXPECT_TRUE(file == versions[0] || file == versions[1]) << "round " << round << ": " << file.size() << " bytes";
        });
    EXPECT_TRUE(ran);
}

TEST_F(CorrectionEngine, ImportNeedsAPixelFormatWithACorrectionLayout) {
    auto e = newEngine<uint8_t>(param(&mono, 20));
    // The file is well formed for an 8-bit mono engine, so the refusal comes from pixel format 20.
    // It is ZC_E_UNEXPECTED, where a bad file gives ZC_E_INVALIDARG.
    writeFile(path("in"), correctionFile(Correction::Dfc, kW, kH, 8, kW * kH));
    EXPECT_EQ(importAs(e.get(), Correction::Dfc, path("in")), ZC_E_UNEXPECTED);
}

} // namespace
} // namespace zedra::test
