// Frame reads of the bridge family against a simulated camera whose bridge
// chip cuts frames into full blocks and a tail, sometimes shifting the tail
// into a block of its own; and the family's start and stop requests.
#include "platform/sync/Event.h"
#include "sdk/usb/ModelTable.h"
#include "sdk/usb/SensorFamilies.h"
#include "sdk/usb/UsbProtocol.h"
#include "tests/sdk/usb/UsbTestSupport.h"
#include <memory>
#include <vector>

namespace zedra::test {
namespace {

namespace up = zedra::usbproto;

TEST(Calc2630, BlockCountAndModeFollowTheTail)
{
    struct Case {
        uint32_t frame, block, count, mode, last;
    };
    const Case cases[] = {
        {100000, 65536, 3, 4, 34464}, // odd tail: tail block, then an empty one
        {81920, 65536, 2, 2, 16384},  // tail of whole units: no empty block
        {131072, 65536, 3, 1, 0},     // whole blocks: an empty block closes
        {1000, 65536, 2, 4, 1000},    // a frame smaller than one block
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        GrabState g;
        g.frameSize = c.frame;
        g.blockSize = c.block;
        g.offset = 77;
        C2630::Calc2630(g);
        EXPECT_EQ(g.blockCount, c.count);
        EXPECT_EQ(g.mode, c.mode);
        EXPECT_EQ(g.lastBytes, c.last);
        EXPECT_EQ(g.offset, 0u);
    }
}

class BridgeTransfer : public SimBusTest {
protected:
    static constexpr int kRow = 9;

    void plug(sim::SimUsbCamera::Options o = {})
    {
        o.bridgeFraming = true;
        o.sensorModel = false; // frames of the geometry the test sets, no sensor behind the bridge
        sim_ = std::make_shared<sim::SimUsbCamera>(kRow, o);
        sim_->stream().setStripes(true); // frames are checked against the stripe pattern
        id_ = winUsbId(sim_->productId(), sim::plugUsb(sim_, false));
        dev_ = std::make_unique<C2630>(&res_, 1, &modelTable()[kRow - 1].info, &cfg_, id_.c_str(), 14);
        ASSERT_EQ(dev_->bOpenUSB(false, false), 0);
    }
    void startStream(uint32_t width, uint32_t height)
    {
        plug();
        sim_->stream().setGeometry(width, height, 1);
        ASSERT_EQ(dev_->VenReq({false, up::kReqStreamStart, 0, 0}, nullptr, 0, nullptr, false), 0);
        buf_.assign(size_t(width) * height, 0);
    }
    int32_t grab() { return dev_->UsbGrabFrame(buf_.data(), &stop_, uint32_t(buf_.size()), 5000); }
    // Index of the first byte that differs from frame n, or -1.
    int64_t firstWrong(uint32_t n) const
    {
        for (size_t i = 0; i < buf_.size(); ++i)
            if (buf_[i] != sim::simPatternByte(n, uint32_t(i))) return int64_t(i);
        return -1;
    }
    void TearDown() override
    {
        dev_.reset();
        sim_.reset();
        SimBusTest::TearDown();
    }

    std::shared_ptr<sim::SimUsbCamera> sim_;
    std::u16string id_;
    uint8_t res_ = 0;
    UsbCfg cfg_;
    std::unique_ptr<C2630> dev_;
    std::vector<uint8_t> buf_;
    plat::Event stop_{true, false};
};

TEST_F(BridgeTransfer, FramesOfEveryTailShapeArriveWholeAndInOrder)
{
    // Block size 524288. Each shape streams plain frames and, on frame 1, a
    // tail shifted by a few bytes into a block of its own.
    struct Case {
        uint32_t width, height;
        int32_t shift;
    };
    const Case cases[] = {
        {1024, 770, 0},  {1024, 770, 20},  // odd tail, closed by an empty block
        {1024, 544, 0},  {1024, 544, 20},  // tail of two whole units, no empty block
        {1024, 512, 0},  {1024, 512, 32},  // one whole block and an empty one
        {2048, 512, 1},                    // two whole blocks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width * c.height << " shift " << c.shift);
        startStream(c.width, c.height);
        ASSERT_EQ(dev_->blockSize(), 524288u);
        sim_->stream().faults().shiftFrame = 1;
        sim_->stream().faults().shiftBytes = c.shift;
        for (uint32_t n = 0; n < 3; ++n) {
            ASSERT_EQ(grab(), 1) << n;
            EXPECT_EQ(firstWrong(n), -1) << n;
        }
        EXPECT_EQ(dev_->frameRetries(), 0u);
        EXPECT_EQ(dev_->badPackets(), 0u);
        dev_.reset();
        sim::unplugAll();
    }
}

TEST_F(BridgeTransfer, TailShiftedTooFarIsRefusedAndTheNextFrameDelivered)
{
    // Just past the accepted shift, and far past it, in both tail shapes.
    struct Case {
        uint32_t width, height;
        int32_t shift;
    };
    const Case cases[] = {{1024, 770, 33}, {1024, 544, 33}, {1024, 512, 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width * c.height << " shift " << c.shift);
        startStream(c.width, c.height);
        sim_->stream().faults().shiftFrame = 0;
        sim_->stream().faults().shiftBytes = c.shift;
        ASSERT_EQ(grab(), 1);
        EXPECT_EQ(firstWrong(1), -1); // frame 0 never reaches the caller
        EXPECT_GE(dev_->frameRetries(), 1u);
        EXPECT_GE(dev_->badPackets(), 1u);
        ASSERT_EQ(grab(), 1);
        EXPECT_EQ(firstWrong(2), -1);
        dev_.reset();
        sim::unplugAll();
    }
}

TEST_F(BridgeTransfer, StartStopAndFormatRequests)
{
    plug();
    using R = sim::SimRequest;
    struct Case {
        const char* what;
        std::function<int32_t(C2630&)> call;
        int32_t result;
        std::vector<R> sent;
    };
    const R bulkStop{true, up::kReqBulkStop, 0, 0, 1};
    const std::vector<Case> cases = {
        {"init 0", [](C2630& d) { return d.bLegacyInit(0); }, 1, {}},
        {"init 1", [](C2630& d) { return d.bLegacyInit(1); }, 1, {}},
        {"init 3", [](C2630& d) { return d.bLegacyInit(3); }, 0, {R{false, up::kReqLegacyInit, 3, 15, 0}}},
        {"init 4", [](C2630& d) { return d.bLegacyInit(4); }, 0, {R{false, up::kReqLegacyInit, 4, 15, 0}, bulkStop}},
        {"fini", [](C2630& d) { return d.bLegacyFini(); }, 0, {R{false, up::kReqLegacyFini, 0, 0, 0}, bulkStop}},
        {"format", [](C2630& d) { return d.Set2630Format(5, 6); }, 0, {R{false, up::kReqSet2630Format, 5, 6, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim_->clearRequests();
        EXPECT_EQ(c.call(*dev_), c.result);
        EXPECT_EQ(sim_->requests(), c.sent);
    }
}

} // namespace
} // namespace zedra::test
