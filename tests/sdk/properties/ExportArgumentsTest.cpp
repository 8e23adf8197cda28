// Exports whose argument handling is their own, called as a host calls them
// (through the handle the open export registers): one table of calls with
// missing, empty or out-of-range arguments and the answer each must give,
// then the answers of good calls.
#include "PropertyFixture.h"
#include "sdk/core/CameraRegistry.h"
#include <zedracam.h>
#include <cstring>
#include <functional>
#include <iterator>

namespace zedra::test {
namespace {

// Calls the C exports on a simulated camera and compares their return codes and outputs. SetUp
// opens the camera, enters it in the registry and uses the object's address as the handle;
// TearDown takes it out of the registry before the base fixture cleans up. One test walks a table
// of calls that must be refused, and the other checks good calls, ending with a fixed-pattern file
// that is imported and exported again.
class ExportArguments : public PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        sim::SimUsbCamera::Options o;
        // The production date is read out of the serial: the digits 240315 after the two letters
        // come back as 20240315.
        o.serial = "ZS2403150012345";
        openRow(24, "", 0, o);
        // openRow opens the camera without the open export, so the handle has to be registered
        // here. The exports answer ZC_E_INVALIDARG for a handle the registry does not know.
        registerCamera(cam_);
        h_ = reinterpret_cast<HZedracam>(cam_);
    }
    void TearDown() override
    {
        unregisterCamera(cam_);
        PropertyTest::TearDown();
    }
    HZedracam h_ = nullptr;
};

TEST_F(ExportArguments, RefusedArguments)
{
    int32_t w = 0, i = 0;
    uint32_t u = 0;
    uint8_t bytes[8] = {};
    // The counts come from the camera, so the table can ask for the entry exactly one past the end
    // whatever the model offers.
    const int32_t stills = Zedracam_get_StillResolutionNumber(h_);
    ASSERT_GT(stills, 0);
    int32_t formats = 0;
    // Index -1 asks for the number of formats instead of a format.
    ASSERT_EQ(Zedracam_get_PixelFormatSupport(h_, -1, &formats), ZC_S_OK);
    ASSERT_GT(formats, 0);
    // The calls are wrapped in lambdas, so they run one by one in the loop below and not while the
    // table is built. The last row passes the address of a local variable as its handle, which was
    // never registered and so stands for a closed camera.
    const struct {
        const char* call;
        std::function<HRESULT()> run;
        HRESULT want;
    } cases[] = {
        {"get_StillResolution past the stills", [&] { return Zedracam_get_StillResolution(h_, uint32_t(stills), &w, &i); }, ZC_E_INVALIDARG},
        {"get_StillResolution far past", [&] { return Zedracam_get_StillResolution(h_, 0xFFFFFFFFu, &w, &i); }, ZC_E_INVALIDARG},
        {"get_PixelFormatSupport count, no out", [&] { return Zedracam_get_PixelFormatSupport(h_, -1, nullptr); }, ZC_E_POINTER},
        {"get_PixelFormatSupport past the end", [&] { return Zedracam_get_PixelFormatSupport(h_, int8_t(formats), &i); }, ZC_E_INVALIDARG},
        {"get_PixelFormatSupport below -1", [&] { return Zedracam_get_PixelFormatSupport(h_, -2, &i); }, ZC_E_INVALIDARG},
        {"get_PixelFormatSupport, no out", [&] { return Zedracam_get_PixelFormatSupport(h_, 0, nullptr); }, ZC_E_POINTER},
        {"read_Pipe, no buffer", [&] { return Zedracam_read_Pipe(h_, 0, nullptr, 8); }, ZC_E_POINTER},
        {"read_Pipe, no length", [&] { return Zedracam_read_Pipe(h_, 0, bytes, 0); }, ZC_E_INVALIDARG},
        {"write_Pipe, no buffer", [&] { return Zedracam_write_Pipe(h_, 0, nullptr, 8); }, ZC_E_POINTER},
        {"write_Pipe, no length", [&] { return Zedracam_write_Pipe(h_, 0, bytes, 0); }, ZC_E_INVALIDARG},
        {"get_FrameRate, no outputs", [&] { return Zedracam_get_FrameRate(h_, nullptr, nullptr, nullptr); }, ZC_E_POINTER},
        {"get_HwVersion, no out", [&] { return Zedracam_get_HwVersion(h_, nullptr); }, ZC_E_POINTER},
        {"get_ProductionDate, no out", [&] { return Zedracam_get_ProductionDate(h_, nullptr); }, ZC_E_POINTER},
        {"get_Negative, no out", [&] { return Zedracam_get_Negative(h_, nullptr); }, ZC_E_POINTER},
        {"FpncExport, nothing captured", [&] { return Zedracam_FpncExport(h_, u"/tmp/never-written.dat"); }, ZC_E_UNEXPECTED},
        {"FpncImport, no path", [&] { return Zedracam_FpncImport(h_, nullptr); }, ZC_E_INVALIDARG},
        {"FpncImport, no such file", [&] { return Zedracam_FpncImport(h_, u"/nonexistent/fpnc.dat"); }, ZC_E_INVALIDARG},
        {"get_Negative, closed handle", [&] { return Zedracam_get_Negative(reinterpret_cast<HZedracam>(&u), &i); }, ZC_E_INVALIDARG},
    };
    for (const auto& c : cases) EXPECT_EQ(c.run(), c.want) << c.call;
}

TEST_F(ExportArguments, Answers)
{
    int32_t w = 0, h = 0, pw = 0, ph = 0;
    ASSERT_EQ(Zedracam_get_StillResolution(h_, 0, &w, &h), ZC_S_OK);
    ASSERT_EQ(Zedracam_get_Resolution(h_, 0, &pw, &ph), ZC_S_OK);
    EXPECT_EQ(w, pw) << "the model's first size";
    EXPECT_EQ(h, ph);
    EXPECT_EQ(Zedracam_get_StillResolution(h_, 0, nullptr, &h), ZC_S_OK) << "each output is optional";

    // -1 is no format code, so the range check below fails if the call leaves the output alone.
    int32_t first = -1;
    ASSERT_EQ(Zedracam_get_PixelFormatSupport(h_, 0, &first), ZC_S_OK);
    EXPECT_GE(first, 0);
    EXPECT_LT(first, ZEDRACAM_PIXELFORMAT_COUNT);

    uint32_t frames = 9, total = 9;
    ASSERT_EQ(Zedracam_get_FrameRate(h_, &frames, nullptr, &total), ZC_S_OK) << "any output may be left out";
    EXPECT_EQ(total, 0u) << "nothing grabbed yet";

    // One byte longer than the longest text. Filled with 'x', the last byte shows whether a call
    // wrote past the bound.
    char date[ZEDRACAM_MAX_VERSION + 1];
    std::memset(date, 'x', sizeof date);
    ASSERT_EQ(Zedracam_get_ProductionDate(h_, date), ZC_S_OK);
    EXPECT_STREQ(date, "20240315");
    char hw[ZEDRACAM_MAX_VERSION + 1];
    std::memset(hw, 'x', sizeof hw);
    ASSERT_EQ(Zedracam_get_HwVersion(h_, hw), ZC_S_OK);
    EXPECT_EQ(hw[ZEDRACAM_MAX_VERSION], 'x') << "within the version text's bound";

    int32_t negative = 9;
    ASSERT_EQ(Zedracam_put_Negative(h_, 1), ZC_S_OK);
    ASSERT_EQ(Zedracam_get_Negative(h_, &negative), ZC_S_OK);
    EXPECT_EQ(negative, 1);

    // A fixed-pattern file of the output size goes in and comes out unchanged.
    int32_t fw = 0, fh = 0;
    ASSERT_EQ(Zedracam_get_FinalSize(h_, &fw, &fh), ZC_S_OK);
    // The file is these 16 bytes, then width and height as four bytes each with the lowest first
    // (640 becomes 80 02 00 00), one byte of bit depth, and four bytes per pixel. The data
    // therefore starts at byte 25.
    const uint8_t guid[16] = {0x70, 0x7B, 0x72, 0x2A, 0x24, 0xD2, 0x6A, 0x46,
                              0xA3, 0x29, 0x82, 0x1C, 0xA1, 0xF3, 0x1D, 0x91};
    std::vector<uint8_t> file(guid, guid + 16);
    for (int32_t v : {fw, fh})
        for (int b = 0; b < 4; ++b) file.push_back(uint8_t(uint32_t(v) >> (8 * b)));
    file.push_back(8); // bit depth
    // 13 is odd, so the bytes go through all 256 values before repeating, and shifted or swapped
    // data would not compare equal.
    for (size_t n = 0; n < size_t(fw) * size_t(fh) * 4; ++n) file.push_back(uint8_t(n * 13));
    const std::string in = (dir_ / "fpnc-in.dat").string(), out = (dir_ / "fpnc-out.dat").string();
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before the import opens it.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    const std::u16string win(in.begin(), in.end()), wout(out.begin(), out.end());
    ASSERT_EQ(Zedracam_FpncImport(h_, win.c_str()), ZC_S_OK);
    // The import alone is enough to have something to export; without it or a capture the export
    // answers ZC_E_UNEXPECTED, as the table above shows.
    ASSERT_EQ(Zedracam_FpncExport(h_, wout.c_str()), ZC_S_OK);
    std::ifstream back(out, std::ios::binary);
    // Compares the header as well as the data, byte for byte.
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(back), {}), file);
}

} // namespace
} // namespace zedra::test
