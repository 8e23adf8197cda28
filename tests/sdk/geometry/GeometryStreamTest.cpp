// Geometry on streaming cameras against the simulated sensor: the frames and
// the sensor's window registers follow resolution and region changes, made
// while stopped and while streaming (a region restarts the threads in place);
// what needs the stream stopped is refused while it runs, and a change from
// the camera's own thread is refused; a region survives close and reopen.
#include "GeometryTestSupport.h"
#include "sdk/usb/UsbProtocol.h"

namespace zedra {
namespace test {

namespace {

// The sensor's output size as its window registers say.
std::pair<uint32_t, uint32_t> sensorWindow(const sim::SimSensor& s)
{
    const sim::FrameGeometry g = s.frameGeometry();
    return {g.width, g.height};
}

class GeometryStream : public GeometryTest {};

// The simulator's frame counter (modulo 256) of a frame whose byte at the
// given offset of the sensor's frame is b. Frames dropped around a restart
// make the host's sequence number no guide.
uint32_t frameOf(uint8_t b, uint32_t offset)
{
    for (uint32_t f = 0; f < 256; ++f)
        if (sim::simPatternByte(f, offset) == b) return f;
    return 0;
}

// The frames of a raw pull hold the sensor's samples of the region: the
// simulator's pattern at the region's rows, counted from the bottom.
void expectRegion(const std::vector<uint8_t>& got, uint32_t fullW, uint32_t fullH, uint32_t x, uint32_t y, uint32_t w,
                  uint32_t h)
{
    const uint32_t top = fullH - y - h;
    const uint32_t f = frameOf(got[0], top * fullW + x);
    for (uint32_t r = 0; r < h; r += 7)
        for (uint32_t c = 0; c < w; c += 5)
            ASSERT_EQ(got[size_t(r) * w + c], sim::simPatternByte(f, (top + r) * fullW + x + c))
                << "row " << r << ", column " << c;
}

TEST_F(GeometryStream, RegionAndResolutionFollowTheCalls)
{
    plug(kDrivenRow);
    ASSERT_EQ(cam_->put_eSize(1), ZC_S_OK);
    startRaw();
    std::vector<uint8_t> buf;
    FrameInfo info;
    ASSERT_TRUE(pullSized(1024, 770, buf, info));
    EXPECT_EQ(sensorWindow(*sim_->sensor()), (std::pair<uint32_t, uint32_t>{1024, 770}));

    // A region while streaming: the threads restart in place (the sensor
    // keeps streaming) and the frames are cut to it.
    auto streamStarts = [this] {
        size_t n = 0;
        for (const sim::SimRequest& r : sim_->requests()) n += r.request == usbproto::kReqStreamStart;
        return n;
    };
    const size_t starts = streamStarts();
    ASSERT_EQ(cam_->put_Roi(64, 32, 256, 128), ZC_S_OK);
    EXPECT_TRUE(sim_->sensor()->streaming());
    ASSERT_TRUE(pullSized(256, 128, buf, info));
    expectRegion(buf, 1024, 770, 64, 32, 256, 128);
    // No window hook on this model: the sensor still reads the whole frame.
    EXPECT_EQ(sensorWindow(*sim_->sensor()), (std::pair<uint32_t, uint32_t>{1024, 770}));
    EXPECT_EQ(streamStarts(), starts) << "no stream restart";
    int32_t fw = 0, fh = 0;
    cam_->get_FinalSize(&fw, &fh);
    EXPECT_EQ(fw, 256);
    EXPECT_EQ(fh, 128);

    // What changes the buffers is refused while streaming.
    EXPECT_EQ(cam_->put_eSize(0), ZC_E_UNEXPECTED);
    EXPECT_EQ(cam_->put_Binning("", ""), ZC_E_NOTIMPL) << "no named binning on a USB camera";

    // The full frame again, still streaming.
    ASSERT_EQ(cam_->put_Roi(0, 0, 0, 0), ZC_S_OK);
    ASSERT_TRUE(pullSized(1024, 770, buf, info));

    // Stopped, the resolution changes the sensor's window at the next start.
    ASSERT_EQ(cam_->stop(), ZC_S_OK);
    ASSERT_EQ(cam_->put_eSize(0), ZC_S_OK);
    startRaw();
    ASSERT_TRUE(pullSized(2048, 1534, buf, info));
    EXPECT_EQ(sensorWindow(*sim_->sensor()), (std::pair<uint32_t, uint32_t>{2048, 1534}));
}

TEST_F(GeometryStream, OwnThreadIsRefused)
{
    plug(kDrivenRow);
    ASSERT_EQ(cam_->put_eSize(1), ZC_S_OK);
    std::atomic<HRESULT> fromEvent{1};
    std::atomic<bool> tried{false};
    inEvent = [&](uint32_t code) {
        if (code != 4 || tried.exchange(true)) return;
        fromEvent = cam_->put_Roi(64, 32, 256, 128);
    };
    startRaw();
    std::vector<uint8_t> buf;
    FrameInfo info;
    ASSERT_TRUE(pullSized(1024, 770, buf, info));
    for (int i = 0; i < 100 && !tried; ++i) pullSized(1024, 770, buf, info, 1);
    ASSERT_TRUE(tried);
    EXPECT_EQ(fromEvent.load(), ZC_E_WRONG_THREAD);
    EXPECT_TRUE(device().frameRoi.empty()) << "nothing changed";
    ASSERT_EQ(cam_->stop(), ZC_S_OK);
    inEvent = nullptr;
}

TEST_F(GeometryStream, RegionSurvivesCloseAndReopen)
{
    plug(kDrivenRow);
    ASSERT_EQ(cam_->put_eSize(1), ZC_S_OK);
    startRaw();
    ASSERT_EQ(cam_->put_Roi(128, 64, 512, 256), ZC_S_OK);
    ASSERT_EQ(cam_->stop(), ZC_S_OK); // the settings reach the INI file
    closeCamera();

    reopen();
    uint32_t x = 0, y = 0, w = 0, h = 0;
    cam_->get_Roi(&x, &y, &w, &h);
    EXPECT_EQ(x, 128u);
    EXPECT_EQ(y, 64u);
    EXPECT_EQ(w, 512u);
    EXPECT_EQ(h, 256u);
    startRaw();
    std::vector<uint8_t> buf;
    FrameInfo info;
    ASSERT_TRUE(pullSized(512, 256, buf, info));
    expectRegion(buf, 1024, 770, 128, 64, 512, 256);
}

TEST_F(GeometryStream, FreeWindowModelsReadTheWindow)
{
    // Row 25 reads its region as the sensor window; at 680 x 510 the
    // window's columns come in steps of 6, so the region is cut out of a
    // slightly wider window.
    plug(kFreeWindowRow);
    ASSERT_EQ(cam_->put_eSize(2), ZC_S_OK);
    ASSERT_EQ(cam_->put_Roi(64, 32, 256, 128), ZC_S_OK); // set while stopped
    startRaw();
    std::vector<uint8_t> buf;
    FrameInfo info;
    ASSERT_TRUE(pullSized(256, 128, buf, info));
    EXPECT_EQ(device().window, (CamRect{60, 510 - 160, 324, 510 - 32}));
    EXPECT_EQ(sensorWindow(*sim_->sensor()), (std::pair<uint32_t, uint32_t>{264, 128}));
    // The sensor sends the window only: the region is its columns 4 on.
    auto expectCut = [&](uint32_t windowW, uint32_t dx, uint32_t w, uint32_t h) {
        const uint32_t f = frameOf(buf[0], dx);
        for (uint32_t r = 0; r < h; r += 5)
            for (uint32_t c = 0; c < w; c += 7)
                ASSERT_EQ(buf[size_t(r) * w + c], sim::simPatternByte(f, r * windowW + dx + c)) << r << ", " << c;
    };
    expectCut(264, 4, 256, 128);

    // Changed while streaming: the new window reaches the sensor, the frames follow.
    ASSERT_EQ(cam_->put_Roi(0, 0, 120, 96), ZC_S_OK);
    ASSERT_TRUE(pullSized(120, 96, buf, info));
    EXPECT_EQ(sensorWindow(*sim_->sensor()), (std::pair<uint32_t, uint32_t>{120, 96}));
    expectCut(120, 0, 120, 96);
    ASSERT_EQ(cam_->put_Roi(0, 0, 0, 0), ZC_S_OK);
    ASSERT_TRUE(pullSized(680, 510, buf, info));
    EXPECT_EQ(sensorWindow(*sim_->sensor()), (std::pair<uint32_t, uint32_t>{680, 510}));
}

} // namespace
} // namespace test
} // namespace zedra
