// Every driven row, at every resolution: what the driver programs makes
// the simulated sensor send frames of exactly the size the driver then reads.
#include "ModelTestSupport.h"
#include "sdk/usb/models/CModel01.h"
#include "sdk/usb/models/CModel02.h"
#include "sdk/usb/models/CModel04.h"
#include "sdk/usb/models/CModel08.h"
#include "sdk/usb/models/CModel09.h"
#include "sdk/usb/models/CModel10.h"
#include "sdk/usb/models/CModel11.h"
#include "sdk/usb/models/CModel12.h"
#include "sdk/usb/models/CModel13.h"
#include "sdk/usb/models/CModel14.h"
#include "sdk/usb/models/CModel16.h"
#include "sdk/usb/models/CModel22.h"
#include "sdk/usb/models/CModel23.h"

namespace zedra::test {
namespace {

// Records the byte count of the frame read instead of reading.
struct ReadCounter {
    // Holds the size of the last read only; a second read overwrites it.
    uint32_t bytes = 0;
    // Counts from the opening of the device, so a test of the count needs a fresh device per row.
    int reads = 0;
};
// Wraps a model class and keeps its constructors. The counter is a separate base so that the tests
// can reach it without knowing M.
template <class M> struct Reader : M, ReadCounter {
    using M::M;
    // Answers 1, a received frame, so that grabOne goes on to a second read where the model makes
    // one. The buffer is untouched, so callers can pass a single byte.
    int32_t readFrame(uint8_t*, plat::Event*, uint32_t n, uint32_t) override {
        bytes = n;
        ++reads;
        return 1;
    }
};

struct Row {
    int row;
    int cls;
    uint16_t pid;
    // Passed on for class 22 alone, whose row stands in the table with 0 and with 1.
    uint8_t variant = 0;
};

class FrameGeometry : public ModelTest {
protected:
    // Opens through the Reader wrapper so that bytesRead and reads work on the result. A class
    // number without its own case ends up as CModel23, so a new class in the table needs a new
    // case here.
    CModelBase& openRow(const Row& r) {
        switch (r.cls) {
        case 1: return open<Reader<CModel01>>(r.row, r.pid);
        case 2: return open<Reader<CModel02>>(r.row, r.pid);
        case 4: return open<Reader<CModel04>>(r.row, r.pid);
        case 6: return open<Reader<CModel06>>(r.row, r.pid);
        case 8: return open<Reader<CModel08>>(r.row, r.pid);
        case 9: return open<Reader<CModel09>>(r.row, r.pid);
        case 10: return open<Reader<CModel10>>(r.row, r.pid);
        case 11: return open<Reader<CModel11>>(r.row, r.pid);
        case 12: return open<Reader<CModel12>>(r.row, r.pid);
        case 13: return open<Reader<CModel13>>(r.row, r.pid);
        case 14: return open<Reader<CModel14>>(r.row, r.pid);
        case 16: return open<Reader<CModel16>>(r.row, r.pid);
        case 18: return open<Reader<CModel18>>(r.row, r.pid);
        case 20: return open<Reader<CModel20>>(r.row, r.pid);
        case 22: return open<Reader<CModel22>>(r.row, r.pid, 0x0100, r.variant);
        default: return open<Reader<CModel23>>(r.row, r.pid);
        }
    }
    // Casts across from the driver to its sibling base; a device not opened as a Reader would
    // throw std::bad_cast.
    static uint32_t bytesRead(CModelBase& d) { return dynamic_cast<ReadCounter&>(d).bytes; }
    static int reads(CModelBase& d) { return dynamic_cast<ReadCounter&>(d).reads; }
};

const Row kRows[] = {{5, 1, 0},       {6, 1, 0},       {7, 2, 0},   {8, 2, 0},   {11, 4, 0},  {12, 4, 0},
                     {15, 6, 0},      {16, 6, 0},      {19, 8, 0},  {20, 8, 0},  {19, 8, 0x3113}, {20, 8, 0x3114},
                     {21, 9, 0},      {22, 10, 0},     {23, 11, 0}, {24, 12, 0}, {25, 13, 0}, {26, 14, 0},
                     {28, 16, 0},     {30, 18, 0},     {32, 20, 0}, {34, 22, 0}, {34, 22, 0, 1}, {35, 23, 0}};

TEST_F(FrameGeometry, EveryResolutionStartsAndStreamsFramesOfTheProgrammedSize) {
    for (const Row& r : kRows) {
        const ModelInfoV2* info = modelOfRow(r.row);
        for (bool skip : {false, true}) {
            // Rows without flag 0x20 run once, with skip off; the others run with both settings.
            if (skip && !(info->flag & 0x20)) continue;
            for (uint32_t res = 0; res < info->preview; ++res) {
                SCOPED_TRACE(::testing::Message() << "row " << r.row << " pid " << r.pid << " variant " << int(r.variant)
                                                  << " resolution " << res << " skip " << skip);
                CModelBase& d = openRow(r);
                // host_ outlives the device of one pass, so both values are set again before the
                // next start.
                host_.skip = skip;
                host_.running = false;
                ASSERT_EQ(d.startCamera(uint8_t(res)), 0);
                // Has to follow startCamera: the simulator notes a stream start with nothing
                // programmed, as StreamStartBeforeProgrammingIsCaught shows.
                d.bLegacyInit(3); // the stream start of the device core
                const sim::FrameGeometry g = sensor().frameGeometry();
                EXPECT_FALSE(sensor().startedUnprogrammed());
                ASSERT_TRUE(g.programmed);
                const ResolutionEntry& e = resolutionOf(r.row, int(res));
                uint8_t buf[1];
                d.grabOne({buf, false}, int32_t(e.width), int32_t(e.height), nullptr);
                // The driver gets its size from the resolution table, the simulator from the
                // programmed registers, so this ties the two together. It also covers class 4,
                // whose height is not compared below.
                EXPECT_EQ(bytesRead(d), g.frameBytes()) << "the driver reads what the sensor sends";
                if (r.cls != 4) { // the 3328-column sensor sends extra rows on USB 2.0
                    EXPECT_EQ(g.width, e.width);
                    EXPECT_EQ(g.height, e.height);
                } else {
                    EXPECT_EQ(g.width, e.width);
                }
                // The two factors multiply to the table's divisor: for 2, either skip 2 with
                // binning 1 or skip 1 with binning 2.
                EXPECT_EQ(uint32_t(g.skip) * g.binning, e.binDen) << "binning or skipping by the resolution";
                // At the reduced resolutions of these rows the host setting decides which factor
                // carries the divisor.
                if (res > 0 && (info->flag & 0x20)) {
                    EXPECT_EQ(skip ? g.skip : g.binning, e.binDen);
                }
                sim::unplugAll();
            }
        }
    }
}

// A front buffer marked discard-first reads twice only where the model drops
// its first frame: the first group's sensors but CModel02 and CModel23, and
// of the later groups only the second sensor of CModel22.
TEST_F(FrameGeometry, DiscardFirstReadsTwiceOnlyWhereTheModelDropsAFrame) {
    for (const Row& r : kRows) {
        SCOPED_TRACE(::testing::Message() << "row " << r.row << " variant " << int(r.variant));
        CModelBase& d = openRow(r);
        uint8_t buf[1];
        // No start is needed and the size does not matter, because only the number of reads is
        // checked.
        d.grabOne({buf, true}, 64, 64, nullptr);
        // Of the table's classes below 9 this leaves 1, 4, 6 and 8.
        const bool twice = r.cls == 22 ? r.variant == 1 : r.cls < 9 && r.cls != 2;
        EXPECT_EQ(reads(d), twice ? 2 : 1);
        sim::unplugAll();
    }
}

TEST_F(FrameGeometry, StillAtAnotherResolutionReprogramsTheWindow) {
    for (const Row& r : kRows) {
        const ModelInfoV2* info = modelOfRow(r.row);
        if (info->still < 2 || r.cls == 23) continue;
        SCOPED_TRACE(r.row);
        CModelBase& d = openRow(r);
        // Starting at resolution 1 makes the still at 0 a real change of window, which the second
        // stillCapture call, with false, has to undo.
        ASSERT_EQ(d.startCamera(1), 0);
        const ResolutionEntry& full = resolutionOf(r.row, 0);
        d.stillCapture(0, true, false);
        EXPECT_EQ(sensor().frameGeometry().width, full.width);
        d.stillCapture(1, false, false);
        previewFrame(); // the models with a window write it before the next preview frame
        EXPECT_EQ(sensor().frameGeometry().width, resolutionOf(r.row, 1).width);
        sim::unplugAll();
    }
}

TEST_F(FrameGeometry, ListenerFollowsEveryWindowChange) {
    auto& d = open<CModel02>(7);
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    // Set before the start so that the window changes made by the start are recorded. Only the
    // last report is checked, so intermediate ones do no harm.
    sensor().setGeometryListener([&](const sim::FrameGeometry& g) { seen.emplace_back(g.width, g.height); });
    ASSERT_EQ(d.startCamera(0), 0);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), std::make_pair(2560u, 1922u));
    host_.resolution = 2;
    d.setFrameFormat();
    EXPECT_EQ(seen.back(), std::make_pair(640u, 480u));
    const size_t reports = seen.size();
    d.setFrameFormat();
    EXPECT_EQ(seen.size(), reports) << "an unchanged window is not reported again";
}

TEST_F(FrameGeometry, StreamStartBeforeProgrammingIsCaught) {
    auto& d = open<CModel01>(5);
    d.bLegacyInit(3);
    EXPECT_TRUE(sensor().startedUnprogrammed());
    EXPECT_FALSE(sensor().frameGeometry().programmed);
}

} // namespace
} // namespace zedra::test
