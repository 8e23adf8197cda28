// The driven rows stream through the whole library: at every preview
// resolution the frames the simulated sensor sends have the size the driver
// programmed and arrive as finished images; settings changed while streaming
// reach the sensor; the monochrome row delivers gray images.
#include "../core/CoreTestSupport.h"
#include "sdk/devices/OpenCamera.h"
#include "sdk/core/ICam.h"
#include "sdk/usb/ModelTable.h"
#include "sdk/usb/CUsb.h"
#include "sdk/usb/SensorRegisters.h"
#include <algorithm>
#include <vector>
#include <zedracam.h>

namespace zedra::test {
namespace {

class Streaming : public OpenedCameraTest {
protected:
    // Pull mode with an event callback (the pipeline thread runs for it).
    static void onEvent(uint32_t, void*) {}
    HRESULT start() { return cam_->start(nullptr, nullptr, nullptr, nullptr, &onEvent, nullptr, nullptr, nullptr, 0); }
    // Pulls one 24-bit frame of w x h; its FrameInfo.
    HRESULT pull(std::vector<uint8_t>& buf, FrameInfo& info) {
        return cam_->WaitImage(5000, buf.data(), 24, 0, &info);
    }
    // Drops the frames already queued and pulls two grabbed after that: the
    // second was prepared for reading after the change was made.
    void pullFreshFrames(std::vector<uint8_t>& buf, FrameInfo& info) {
        ASSERT_GE(cam_->Flush(), 0);
        for (int i = 0; i < 2; ++i) ASSERT_EQ(pull(buf, info), ZC_S_OK);
    }
};

TEST_F(Streaming, EveryPreviewResolutionOfEveryRowStreams) {
    for (int row : {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
                    31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43}) {
        const ModelInfoV2* info = &modelTable()[row - 1].info;
        for (uint32_t res = 0; res < info->preview; ++res) {
            SCOPED_TRACE(::testing::Message() << "row " << row << " resolution " << res);
            ASSERT_TRUE(openRow(row));
            ASSERT_GE(cam_->put_eSize(res), 0);
            int32_t w = 0, h = 0;
            ASSERT_EQ(cam_->get_Size(&w, &h), ZC_S_OK);
            ASSERT_EQ(start(), ZC_S_OK);
            std::vector<uint8_t> buf(size_t(w) * size_t(h) * 3 + 4 * size_t(h));
            FrameInfo fi{};
            EXPECT_EQ(pull(buf, fi), ZC_S_OK);
            EXPECT_EQ(int32_t(fi.width), w);
            EXPECT_EQ(int32_t(fi.height), h);
            EXPECT_FALSE(sim_->sensor()->startedUnprogrammed());
            EXPECT_GT(sim_->stream().framesSent(), 0u);
            EXPECT_EQ(cam_->stop(), ZC_S_OK);
            cam_->close();
            cam_ = nullptr;
            sim::unplugAll();
        }
    }
}

TEST_F(Streaming, ExposureGainAndSpeedChangesReachTheSensorWhileStreaming) {
    ASSERT_TRUE(openRow(7));
    ASSERT_GE(cam_->put_eSize(2), 0);
    ASSERT_EQ(start(), ZC_S_OK);
    std::vector<uint8_t> buf(640 * 480 * 3);
    FrameInfo fi{};
    ASSERT_EQ(pull(buf, fi), ZC_S_OK);
    ASSERT_GE(cam_->put_AutoExpoEnable(0), 0);
    ASSERT_GE(cam_->put_ExpoTime(50000), 0);
    ASSERT_GE(cam_->put_ExpoAGain(200), 0);
    ASSERT_GE(cam_->put_Speed(3), 0);
    // 640 x 480 on a USB 3.0 link, skip mode on by default: line length 1840 at clock 87.
    EXPECT_EQ(sim_->sensor()->reg(0x11), 58 * 256 + 1);
    EXPECT_EQ(sim_->sensor()->reg(0x09), (50000u * 87 + 920) / 1840);
    EXPECT_EQ(sim_->sensor()->reg(0x2B), 0x100 + 24);
    ASSERT_EQ(pull(buf, fi), ZC_S_OK) << "frames keep coming";
    EXPECT_EQ(cam_->stop(), ZC_S_OK);
}

// Models whose speed level or skip mode reach the sensor with the window:
// the change is written by the grab thread before a following frame. Run
// under the sanitizers too (scripts/test.sh): the grab thread writes while the
// caller changes the settings.
using WindowStreaming = Streaming;
TEST_F(WindowStreaming, SpeedAndSkipChangesReachTheSensorBeforeAFollowingFrame) {
    namespace p = sensorreg::pll8;
    namespace m = sensorreg::mode16;
    ASSERT_TRUE(openRow(25));
    ASSERT_GE(cam_->put_eSize(2), 0); // 680 x 510
    ASSERT_GE(cam_->put_Speed(5), 0);
    ASSERT_EQ(start(), ZC_S_OK);
    std::vector<uint8_t> buf(2048 * 1536 * 3);
    FrameInfo fi{};
    ASSERT_EQ(pull(buf, fi), ZC_S_OK);
    EXPECT_EQ(sim_->sensor()->reg(p::kHBlank), 257);
    ASSERT_EQ(cam_->put_Speed(3), ZC_S_OK);
    pullFreshFrames(buf, fi);
    EXPECT_EQ(sim_->sensor()->reg(p::kClockControl), 0x8000);
    EXPECT_EQ(sim_->sensor()->reg(p::kHBlank), 457);
    EXPECT_EQ(sim_->sensor()->reg(p::kVBlank), 60);
    EXPECT_EQ(int32_t(fi.width), 680);
    EXPECT_EQ(cam_->stop(), ZC_S_OK);
    cam_->close();
    cam_ = nullptr;
    sim::unplugAll();

    ASSERT_TRUE(openRow(28));
    ASSERT_GE(cam_->put_eSize(2), 0); // 800 x 600
    ASSERT_GE(cam_->put_Mode(0), 0); // binning
    ASSERT_EQ(start(), ZC_S_OK);
    ASSERT_EQ(pull(buf, fi), ZC_S_OK);
    EXPECT_EQ(sim_->sensor()->reg(m::kReadMode), 0x5C7);
    ASSERT_EQ(cam_->put_Mode(1), ZC_S_OK); // skipping
    pullFreshFrames(buf, fi);
    EXPECT_EQ(sim_->sensor()->reg(m::kReadMode), 0x1C7);
    EXPECT_EQ(int32_t(fi.width), 800);
    EXPECT_EQ(cam_->stop(), ZC_S_OK);
}

// Every model with a free window: a region set while streaming becomes the
// sensor's window (aligned to its steps), and the frames come at the region's size.
TEST_F(WindowStreaming, RegionOfEveryFreeWindowRowReachesTheSensor) {
    for (int row : {25, 26, 28, 30, 32}) {
        SCOPED_TRACE(::testing::Message() << "row " << row);
        ASSERT_TRUE(openRow(row));
        ASSERT_GE(cam_->put_eSize(2), 0); // the smallest resolution of each
        ASSERT_EQ(start(), ZC_S_OK);
        std::vector<uint8_t> buf(1024 * 1024 * 3);
        FrameInfo fi{};
        ASSERT_EQ(pull(buf, fi), ZC_S_OK);
        ASSERT_EQ(cam_->put_Roi(66, 34, 300, 200), ZC_S_OK);
        for (int i = 0; i < 10 && fi.width != 300; ++i) ASSERT_EQ(pull(buf, fi), ZC_S_OK);
        EXPECT_EQ(fi.width, 300u);
        EXPECT_EQ(fi.height, 200u);
        const CamRect w = dynamic_cast<CUsb*>(cam_)->window;
        const sim::FrameGeometry g = sim_->sensor()->frameGeometry();
        EXPECT_EQ(g.width, uint32_t(w.right - w.left)) << "the sensor reads the aligned window";
        EXPECT_EQ(g.height, uint32_t(w.bottom - w.top));
        EXPECT_LE(g.width, 308u);
        EXPECT_EQ(cam_->stop(), ZC_S_OK);
        cam_->close();
        cam_ = nullptr;
        sim::unplugAll();
    }
}

// A bridge row restarts bridge and sensor for a new region; its window is
// at least 320 columns wide, and the region is cut out of it.
TEST_F(WindowStreaming, RegionOfABridgeRowRestartsBridgeAndSensor) {
    for (int row : {9, 29}) {
        SCOPED_TRACE(::testing::Message() << "row " << row);
        ASSERT_TRUE(openRow(row));
        ASSERT_GE(cam_->put_eSize(2), 0);
        ASSERT_EQ(start(), ZC_S_OK);
        std::vector<uint8_t> buf(1024 * 1024 * 3);
        FrameInfo fi{};
        ASSERT_EQ(pull(buf, fi), ZC_S_OK);
        auto formats = [&] {
            const auto log = sim_->requests();
            return std::count_if(log.begin(), log.end(), [](const sim::SimRequest& r) { return r.request == 0x11; });
        };
        const auto before = formats();
        ASSERT_EQ(cam_->put_Roi(66, 34, 300, 200), ZC_S_OK);
        for (int i = 0; i < 10 && fi.width != 300; ++i) ASSERT_EQ(pull(buf, fi), ZC_S_OK);
        EXPECT_EQ(fi.width, 300u);
        EXPECT_EQ(fi.height, 200u);
        const CamRect w = dynamic_cast<CUsb*>(cam_)->window;
        EXPECT_EQ(w.left, 64);
        EXPECT_EQ(w.right, 384) << "a 304-column window grows to 320, toward the room on the right";
        EXPECT_EQ(w.bottom - w.top, 200);
        const sim::FrameGeometry g = sim_->sensor()->frameGeometry();
        EXPECT_EQ(g.width, 320u);
        EXPECT_EQ(g.height, 200u);
        EXPECT_GT(formats(), before) << "the bridge got a new frame format";
        EXPECT_EQ(sim_->sensor()->bridgeStateNow(), 3);
        EXPECT_EQ(cam_->stop(), ZC_S_OK);
        cam_->close();
        cam_ = nullptr;
        sim::unplugAll();
    }
}

// The Sony rows with trailers deliver sequence numbers and time stamps in the
// frame information; the camera with I/O lines sends what software triggers
// ask for.
TEST_F(Streaming, SonyFramesCarryTheirTrailerAndFollowTriggers) {
    for (int row : {38, 40, 42}) {
        SCOPED_TRACE(::testing::Message() << "row " << row);
        ASSERT_TRUE(openRow(row));
        ASSERT_GE(cam_->put_eSize(2), 0);
        ASSERT_EQ(start(), ZC_S_OK);
        std::vector<uint8_t> buf(1824 * 1216 * 3);
        FrameInfo a{}, b{};
        ASSERT_EQ(pull(buf, a), ZC_S_OK);
        ASSERT_EQ(pull(buf, b), ZC_S_OK);
        EXPECT_EQ(a.flag & 3u, 3u);
        EXPECT_GE(a.seq, 0x10000u) << "the camera's sequence number, not the host's";
        EXPECT_GT(b.seq, a.seq);
        EXPECT_GT(b.timestamp, a.timestamp);
        if (row == 38) {
            ASSERT_EQ(cam_->put_Option(11, 1), ZC_S_OK); // software trigger
            const uint32_t before = sim_->stream().framesSent();
            ASSERT_EQ(cam_->trigger(2), ZC_S_OK);
            for (int i = 0; i < 2; ++i) ASSERT_EQ(pull(buf, a), ZC_S_OK) << i;
            // A frame already exposed when the mode changed may still go out.
            EXPECT_LE(sim_->stream().framesSent(), before + 3);
        }
        EXPECT_EQ(cam_->stop(), ZC_S_OK);
        cam_->close();
        cam_ = nullptr;
        sim::unplugAll();
    }
}

TEST_F(Streaming, MonochromeRowDeliversGrayImages) {
    ASSERT_TRUE(openRow(35));
    ASSERT_EQ(start(), ZC_S_OK);
    std::vector<uint8_t> buf(1280 * 1024 * 3);
    FrameInfo fi{};
    ASSERT_EQ(pull(buf, fi), ZC_S_OK);
    size_t colourful = 0;
    for (size_t i = 0; i + 2 < buf.size(); i += 3 * 97)
        if (buf[i] != buf[i + 1] || buf[i + 1] != buf[i + 2]) ++colourful;
    EXPECT_EQ(colourful, 0u);
    EXPECT_EQ(cam_->stop(), ZC_S_OK);
}

} // namespace
} // namespace zedra::test
