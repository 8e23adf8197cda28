// A GenTL camera through the flat interface: open (one holder per interface,
// the scan kept off it while open), features written through its port by the
// description, the stream through the cyclic front-buffer pool, and the
// stream's failures.
#include "platform/debugout/DebugOutput.h"
#include "sdk/core/ICam.h"
#include "sdk/runtime/Trace.h"
#include "sdk/net/gentl/CtiImpl.h"
#include "tests/sdk/gentl/GentlTestSupport.h"
#include <zedracam.h>

namespace zedra::test {
namespace {

using namespace sim::gentl;

struct EventLog {
    std::mutex m;
    std::vector<uint32_t> codes;
    static void fn(uint32_t code, void* ctx) {
        auto* self = static_cast<EventLog*>(ctx);
        std::lock_guard lock(self->m);
        self->codes.push_back(code);
    }
    bool has(uint32_t code) {
        std::lock_guard lock(m);
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    }
};

template <class F> struct AtExit {
    F f;
    ~AtExit() { f(); }
};
template <class F> AtExit(F) -> AtExit<F>;

size_t count(const std::string& log, const std::string& what) {
    size_t n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
}

TEST_F(GentlTest, OpenHoldsTheInterfaceUntilClose) {
    start("iface IF0 CXP\ncam IF0 DEV0\ncam IF0 DEV1\n");
    clock_->waitForBlocked(1); // the manager thread waits out its first interval from now on
    scan();
    const uint32_t scanned = mngr_->modules()[0]->generation();
    HZedracam h = Zedracam_Open(u"^0^DEV0");
    ASSERT_TRUE(h);
    EXPECT_FALSE(Zedracam_Open(u"^0^DEV1")) << "the interface is busy while a camera on it is open";
    // That wait moved the test clock past the manager's interval: its scan
    // (which leaves the busy interface alone) ends before the scans below.
    ASSERT_TRUE(waitUntil([&] { return mngr_->modules()[0]->generation() > scanned; }));
    EXPECT_FALSE(Zedracam_Open(u"^0^NONE"));
    EXPECT_FALSE(Zedracam_Open(u"^9^DEV0"));

    producer_->unplug("DEV1");
    producer_->clearLog();
    EXPECT_FALSE(scan()) << "an interface with an open camera is not asked";
    EXPECT_EQ(cameras().size(), 2u);
    EXPECT_EQ(count(producer_->log(), "IFUpdateDeviceList"), 0u);

    Zedracam_Close(h);
    EXPECT_TRUE(scan());
    ASSERT_EQ(cameras().size(), 1u);
    h = Zedracam_Open(u"^0^DEV0");
    EXPECT_TRUE(h) << "the permit came back at close";
    Zedracam_Close(h);
}

TEST_F(GentlTest, FeaturesGoThroughThePort) {
    start("iface IF0 CXP\ncam IF0 DEV0\n");
    scan();
    HZedracam h = Zedracam_Open(u"^0^DEV0");
    ASSERT_TRUE(h);
    AtExit closeCamera{[&] { Zedracam_Close(h); }};

    // The region counts rows from the bottom (images are bottom-up): y 50 is sensor row 430.
    ASSERT_EQ(Zedracam_put_Roi(h, 100, 50, 640, 480), ZC_S_OK);
    EXPECT_EQ(producer_->reg("DEV0", kRegOffsetX), 100u);
    EXPECT_EQ(producer_->reg("DEV0", kRegOffsetY), 430u);
    EXPECT_EQ(producer_->reg("DEV0", kRegWidth), 640u);
    EXPECT_EQ(producer_->reg("DEV0", kRegHeight), 480u);
    ASSERT_EQ(Zedracam_put_Roi(h, 0, 0, 0, 0), ZC_S_OK);
    EXPECT_EQ(producer_->reg("DEV0", kRegOffsetX), 0u);
    EXPECT_EQ(producer_->reg("DEV0", kRegWidth), 1280u);
    EXPECT_EQ(producer_->reg("DEV0", kRegHeight), 960u);

    int16_t t = 0;
    EXPECT_EQ(Zedracam_get_Temperature(h, &t), ZC_S_OK);
    EXPECT_EQ(t, 250);

    // Type 14 writes the trigger source of a line at line x "IOInc" (4).
    EXPECT_EQ(Zedracam_IoControl(h, 2, 14, 1, nullptr), ZC_S_OK);
    EXPECT_EQ(producer_->reg("DEV0", kRegTriggerSource + 8), 1u);
    EXPECT_EQ(Zedracam_IoControl(h, 0, 2, 1, nullptr), ZC_E_INVALIDARG) << "a type the table lacks";
    EXPECT_EQ(Zedracam_IoControl(h, 0, 12, 1, nullptr), ZC_E_NOTIMPL) << "a feature the description lacks";

    // Pixel format by index, named by the camera's pattern (sent at the
    // start); binning by entry.
    EXPECT_EQ(Zedracam_put_Option(h, 26, ZEDRACAM_PIXELFORMAT_RAW12), ZC_S_OK);
    EventLog events;
    ASSERT_EQ(Zedracam_StartPullModeWithCallback(h, &EventLog::fn, &events), ZC_S_OK);
    EXPECT_EQ(producer_->reg("DEV0", kRegPixelFormat), kPfBayer12 + 1) << "BayerRG12";
    EXPECT_EQ(Zedracam_Stop(h), ZC_S_OK);
    EXPECT_EQ(Zedracam_put_Binning(h, "2x2", nullptr), ZC_S_OK);
    EXPECT_EQ(producer_->reg("DEV0", kRegBinning), 2u);

    // Rectangles are widened to the offset steps (2) and the least width (16).
    auto* dev = dynamic_cast<CtiImpl*>(reinterpret_cast<ICam*>(h));
    ASSERT_TRUE(dev);
    CamRect r{5, 9, 101, 31};
    EXPECT_EQ(dev->AlignIspRect(r), ZC_S_OK);
    EXPECT_EQ(r, (CamRect{4, 8, 102, 32}));
    r = {100, 100, 105, 200};
    dev->AlignIspRect(r);
    EXPECT_EQ(r, (CamRect{100, 100, 116, 200}));

    char sn[32] = {};
    EXPECT_EQ(Zedracam_get_SerialNumber(h, sn), ZC_S_OK);
    EXPECT_STREQ(sn, "SN-DEV0");
}

TEST_F(GentlTest, GrabberFollowsSizeAndFormat) {
    // A producer of this name describes its frame grabber too; integer and
    // enumeration writes are repeated there.
    start("iface IF0 CXP\ncam IF0 DEV0 grabber=1\n", "ItkCXPBoardTL.cti");
    scan();
    HZedracam h = Zedracam_Open(u"^0^DEV0");
    ASSERT_TRUE(h);
    AtExit closeCamera{[&] { Zedracam_Close(h); }};
    ASSERT_EQ(Zedracam_put_Roi(h, 100, 50, 640, 480), ZC_S_OK);
    EXPECT_EQ(producer_->grabberReg("DEV0", kGrabberWidth), 640u);
    EXPECT_EQ(producer_->grabberReg("DEV0", kGrabberHeight), 480u);
    // The full frame writes its size unsigned: the grabber follows that kind too.
    ASSERT_EQ(Zedracam_put_Roi(h, 0, 0, 0, 0), ZC_S_OK);
    EXPECT_EQ(producer_->grabberReg("DEV0", kGrabberWidth), 1280u);
    EXPECT_EQ(producer_->grabberReg("DEV0", kGrabberHeight), 960u);
    EXPECT_EQ(Zedracam_put_Option(h, 26, ZEDRACAM_PIXELFORMAT_RAW12), ZC_S_OK);
    EventLog events;
    ASSERT_EQ(Zedracam_StartPullModeWithCallback(h, &EventLog::fn, &events), ZC_S_OK);
    EXPECT_EQ(producer_->grabberReg("DEV0", kGrabberPixelFormat), kPfBayer12 + 1) << "the grabber's BayerRG12";
    EXPECT_EQ(Zedracam_Stop(h), ZC_S_OK);
}

TEST(GentlFormats, EntriesAndTapConfigurations) {
    EXPECT_EQ(ctiPixelFormatEntry(12, 1), "BayerRG12Packed");
    EXPECT_EQ(ctiPixelFormatEntry(19, 4), "Mono10Packed");
    EXPECT_EQ(ctiPixelFormatEntry(0, 3), "BayerGR8");
    EXPECT_EQ(ctiPixelFormatEntry(15, 2), "HDR10HL");
    EXPECT_EQ(ctiPixelFormatEntry(5, 4), "") << "no GenICam name";
    EXPECT_EQ(ctiPixelFormatEntry(0, 5), "") << "no such pattern";
    const uint32_t threeTaps = 1u << 28 | 3u << 24, eight = 1u << 28 | 8u << 24, ten = 1u << 28 | 10u << 24;
    EXPECT_EQ(ctiTapConfiguration(threeTaps, 8), "BASE_3T8");
    EXPECT_EQ(ctiTapConfiguration(threeTaps, 10), "MEDIUM_3T10");
    EXPECT_EQ(ctiTapConfiguration(eight, 8), "FULL_8T8");
    EXPECT_EQ(ctiTapConfiguration(ten, 8), "DECA_10T8");
}

TEST_F(GentlTest, StreamsThroughTheCyclicPool) {
    start("iface IF0 CXP\ncam IF0 DEV0 width=320 height=240\n");
    scan();
    HZedracam h = Zedracam_Open(u"^0^DEV0");
    ASSERT_TRUE(h);
    AtExit closeCamera{[&] { Zedracam_Close(h); }};
    ASSERT_EQ(Zedracam_put_Option(h, 4, 1), ZC_S_OK); // raw samples
    producer_->clearLog();
    EventLog events;
    ASSERT_EQ(Zedracam_StartPullModeWithCallback(h, &EventLog::fn, &events), ZC_S_OK);
    {
        AtExit stop{[&] { Zedracam_Stop(h); }};
        // The device slots write exposure and gain as they are.
        auto* dev = dynamic_cast<CtiImpl*>(reinterpret_cast<ICam*>(h));
        ASSERT_TRUE(dev);
        EXPECT_EQ(dev->put_ExpoTime(12345), ZC_S_OK);
        EXPECT_EQ(producer_->reg("DEV0", kRegExposureTime), 12345u);
        EXPECT_EQ(dev->put_ExpoAGain(250), ZC_S_OK);
        EXPECT_EQ(producer_->reg("DEV0", kRegGain), 250u);
        std::vector<uint8_t> frame(320 * 240);
        // More frames than front buffers: each buffer went back to the producer.
        for (int i = 0; i < 24; ++i) {
            FrameInfoV4 info{};
            ASSERT_EQ(Zedracam_WaitImageV4(h, 60000, frame.data(), 0, 8, 0, &info), ZC_S_OK) << "frame " << i;
            EXPECT_EQ(info.width, 320u);
            EXPECT_EQ(info.height, 240u);
        }
        EXPECT_NE(std::count(frame.begin(), frame.end(), 0), std::ptrdiff_t(frame.size())) << "the scene, not zeros";
    }
    const std::string log = producer_->log();
    const size_t start = log.find("GCWritePort DEV0 0x22c"), open = log.find("DevOpenDataStream");
    ASSERT_NE(start, std::string::npos) << log.substr(0, 2000);
    EXPECT_LT(start, open) << "a CoaXPress camera is told to start before its stream opens";
    EXPECT_GT(count(log, "DSQueueBuffer"), count(log, "DSAnnounceBuffer"));
    const size_t stopCmd = log.find("GCWritePort DEV0 0x230"), kill = log.find("DSStopAcquisition 1");
    EXPECT_NE(stopCmd, std::string::npos);
    EXPECT_LT(stopCmd, kill);
    EXPECT_LT(kill, log.find("DSClose"));

    // Started again, the camera streams again.
    ASSERT_EQ(Zedracam_StartPullModeWithCallback(h, &EventLog::fn, &events), ZC_S_OK);
    std::vector<uint8_t> frame(320 * 240);
    FrameInfoV4 info{};
    EXPECT_EQ(Zedracam_WaitImageV4(h, 60000, frame.data(), 0, 8, 0, &info), ZC_S_OK);
    EXPECT_EQ(Zedracam_Stop(h), ZC_S_OK);
}

// A start runs the first pipeline step the USB cameras run, and a frame
// grabber's start sends the precise frame rate again.
TEST_F(GentlTest, StartRunsTheSettingsStep) {
    start("iface IF0 CXP\ncam IF0 DEV0 width=320 height=240\n");
    scan();
    HZedracam h = Zedracam_Open(u"^0^DEV0");
    ASSERT_TRUE(h);
    AtExit closeCamera{[&] { Zedracam_Close(h); }};
    ASSERT_EQ(Zedracam_put_Option(h, 45, 25), ZC_S_OK); // 2.5 frames a second
    std::vector<std::string> lines;
    std::mutex m;
    plat::setDebugOutputSink([&](std::string_view s) {
        std::lock_guard lock(m);
        lines.emplace_back(s.substr(s.find(']', s.find(']') + 1) + 1));
    });
    g_traceFlags = kTraceDebug;
    AtExit quiet{[] {
        g_traceFlags = 0;
        plat::setDebugOutputSink({});
    }};
    producer_->clearLog();
    EventLog events;
    ASSERT_EQ(Zedracam_StartPullModeWithCallback(h, &EventLog::fn, &events), ZC_S_OK);
    EXPECT_EQ(Zedracam_Stop(h), ZC_S_OK);
    g_traceFlags = 0;
    EXPECT_NE(producer_->log().find("GCWritePort DEV0 0x250 4"), std::string::npos) << "the frame rate at the start";
    EXPECT_EQ(producer_->reg("DEV0", kRegFrameRate), 25u);
    std::lock_guard lock(m);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "InitPipeLineStep1: res = 0, 320 x 240, bin = 1x1\n"), lines.end());
}

TEST_F(GentlTest, RefusedBufferFailsTheStart) {
    start("iface IF0 CL\ncam IF0 DEV0 width=64 height=64 failannounce=3\n");
    scan();
    HZedracam h = Zedracam_Open(u"^0^DEV0");
    ASSERT_TRUE(h);
    AtExit closeCamera{[&] { Zedracam_Close(h); }};
    producer_->clearLog();
    EventLog events;
    EXPECT_EQ(Zedracam_StartPullModeWithCallback(h, &EventLog::fn, &events), ZC_E_OUTOFMEMORY);
    const std::string log = producer_->log();
    EXPECT_EQ(count(log, "DSAnnounceBuffer"), 3u) << "announcing stops at the refusal";
    EXPECT_EQ(count(log, "DSStartAcquisition"), 0u);
    EXPECT_EQ(log.find("GCWritePort DEV0 0x22c"), std::string::npos) << "no start command on a Camera Link camera";
    EXPECT_NE(log.find("DSClose"), std::string::npos) << "the failed stream is closed";
}

TEST_F(GentlTest, StreamFailureReachesTheHost) {
    start("iface IF0 CXP\ncam IF0 DEV0 width=64 height=64 failevent=2\n");
    scan();
    HZedracam h = Zedracam_Open(u"^0^DEV0");
    ASSERT_TRUE(h);
    AtExit closeCamera{[&] { Zedracam_Close(h); }};
    EventLog events;
    ASSERT_EQ(Zedracam_StartPullModeWithCallback(h, &EventLog::fn, &events), ZC_S_OK);
    AtExit stop{[&] { Zedracam_Stop(h); }};
    std::vector<uint8_t> frame(64 * 64);
    for (int i = 0; i < 2; ++i) {
        FrameInfoV4 info{};
        ASSERT_EQ(Zedracam_WaitImageV4(h, 60000, frame.data(), 0, 8, 0, &info), ZC_S_OK);
    }
    ASSERT_TRUE(waitUntil([&] { return events.has(0x81); })) << "the lost stream is reported";
}

} // namespace
} // namespace zedra::test
