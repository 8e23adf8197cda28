// Frame reads on the bulk endpoint against the simulated camera's stream:
// block accounting, restarts after bad blocks, time-outs and unplug.
#include "StreamTestSupport.h"
#include "platform/sync/Event.h"
#include "sdk/usb/UsbProtocol.h"
#include <atomic>
#include <thread>

namespace zedra::test {
namespace {

class UsbFrameTransfer : public StreamTest {
protected:
    // Opens the camera and starts the device's stream with the given geometry.
    void startStream(uint32_t width, uint32_t height)
    {
        open();
        sim_->stream().setGeometry(width, height, 1);
        ASSERT_EQ(obj_->CUsb::VenReq({false, usbproto::kReqStreamStart, 0, 0}, nullptr, 0, nullptr, false), 0);
        buf_.assign(size_t(width) * height, 0);
    }
    int32_t grab(uint32_t timeout = 5000)
    {
        return obj_->UsbGrabFrame(buf_.data(), &stop_, uint32_t(buf_.size()), timeout);
    }
    // Frame number n's pattern?
    bool holds(uint32_t n) const
    {
        for (uint32_t i = 0; i < buf_.size(); i += 61)
            if (buf_[i] != sim::simPatternByte(n, i)) return false;
        return true;
    }
    // Runs a grab that must time out: the clock moves once it waits.
    int32_t grabTimingOut(uint32_t timeout)
    {
        std::atomic<int32_t> r{99};
        std::thread t([&] { r = grab(timeout); });
        while (r.load() == 99) {
            clock_->advance(50);
            std::this_thread::yield();
        }
        t.join();
        return r;
    }
    std::vector<uint8_t> buf_;
    plat::Event stop_{true, false};
};

TEST_F(UsbFrameTransfer, FramesOfEveryTailShape)
{
    // Block size 524288: a short tail, and a whole block ending with an empty one.
    const uint32_t shapes[][2] = {{1024, 770}, {1024, 512}, {2048, 512}};
    for (const auto& s : shapes) {
        SCOPED_TRACE(s[0] * s[1]);
        startStream(s[0], s[1]);
        ASSERT_EQ(obj_->blockSize(), 524288u);
        for (uint32_t n = 0; n < 3; ++n) {
            ASSERT_EQ(grab(), 1);
            EXPECT_TRUE(holds(n)) << n;
        }
        EXPECT_EQ(obj_->frameRetries(), 0u);
        cam_->close();
        cam_ = nullptr;
        sim::unplugAll();
    }
}

TEST_F(UsbFrameTransfer, BadBlockRestartsTheFrameOnTheNextOne)
{
    // Table: a short and a long block both restart the frame; the next whole
    // frame is delivered.
    for (int32_t delta : {100, -100}) {
        SCOPED_TRACE(delta);
        startStream(1024, 770);
        sim_->stream().faults().badFrame = 0;
        sim_->stream().faults().badBlock = 1;
        sim_->stream().faults().badDelta = delta;
        ASSERT_EQ(grab(), 1);
        EXPECT_TRUE(holds(1));
        EXPECT_EQ(obj_->frameRetries(), 1u);
        EXPECT_EQ(obj_->badPackets(), 1u);
        cam_->close();
        cam_ = nullptr;
        sim::unplugAll();
    }
}

TEST_F(UsbFrameTransfer, TimeOutWithAndWithoutTheNoPacketLimit)
{
    startStream(1024, 770);
    sim_->stream().faults().stall = true;
    EXPECT_EQ(grabTimingOut(1000), 0);
    obj_->noPacketTimeoutMs = 200;
    EXPECT_EQ(grabTimingOut(1000), -3);
    // The stream goes on once the stall ends.
    obj_->noPacketTimeoutMs = 0;
    sim_->stream().faults().stall = false;
    int32_t r = 0;
    for (int i = 0; i < 4 && r != 1; ++i) r = grab();
    EXPECT_EQ(r, 1);
}

TEST_F(UsbFrameTransfer, StopEventEndsTheWait)
{
    startStream(1024, 770);
    sim_->stream().faults().stall = true;
    stop_.set();
    EXPECT_EQ(grab(), 0);
}

TEST_F(UsbFrameTransfer, UnplugDuringAFrameIsDeviceGone)
{
    startStream(1024, 770);
    const int port = port_;
    sim_->stream().faults().hookFrame = 0;
    sim_->stream().faults().hookBlock = 0;
    plat::Event hookDone{true, false};
    sim_->stream().faults().hook = [port, &hookDone] {
        sim::unplug(port);
        hookDone.set();
    };
    EXPECT_EQ(grab(), -2);
    // The grab sees the device gone before the hook is through: wait for it,
    // so the camera is not dropped last on the stream's thread, which would
    // then run on past the test.
    hookDone.wait(plat::kInfinite);
}

} // namespace
} // namespace zedra::test
