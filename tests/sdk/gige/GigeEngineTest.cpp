// The stream engine against a simulated camera: lost packets asked for at a
// gap or by the forward pass, the start packet repeated while the camera is
// silent, a flush, the trailer's frame information (GPS included, and items
// that would lie outside a frame), and the packet-driver path with its
// re-queued buffers and its buffer tags.
#include "GigeTestSupport.h"
#include "sdk/net/GEng.h"
#include "sdk/net/GImpl.h"
#include <zedracam.h>

namespace zedra::test {
namespace {

class GigeEngineTest : public GigeTest {
protected:
    void open(std::shared_ptr<sim::SimGigeCamera> sim)
    {
        sim_ = sim;
        sim::plugGige(sim_);
        ASSERT_TRUE(discover(cameras().size() + 1));
        h_ = Zedracam_Open(idOf(cameras().back()).c_str());
        ASSERT_NE(h_, nullptr);
        dev_ = dynamic_cast<GImpl*>(reinterpret_cast<ICam*>(h_));
        ASSERT_EQ(Zedracam_put_Option(h_, 4, 1), ZC_S_OK); // raw samples
    }
    void open(int preset) { open(std::make_shared<sim::SimGigeCamera>(sim::simGigePreset(preset, 7), sim::nextGigeSlot())); }
    void start() { ASSERT_EQ(Zedracam_StartPullModeWithCallback(h_, &Events::fn, &events_), ZC_S_OK); }
    FrameInfoV4 pull()
    {
        int32_t w = 0, h = 0;
        Zedracam_get_Size(h_, &w, &h);
        buf_.resize(size_t(w) * size_t(h) * 2);
        FrameInfoV4 info{};
        EXPECT_EQ(Zedracam_WaitImageV4(h_, 60000, buf_.data(), 0, 0, 0, &info), ZC_S_OK);
        return info;
    }
    void TearDown() override
    {
        if (sim_) sim_->setStall(false);
        if (h_) Zedracam_Close(h_);
        GigeTest::TearDown();
    }

    std::shared_ptr<sim::SimGigeCamera> sim_;
    HZedracam h_ = nullptr;
    GImpl* dev_ = nullptr;
    Events events_;
    std::vector<uint8_t> buf_;
};

TEST_F(GigeEngineTest, AGapIsAskedForAtOnceAndALoneFirstPacketLater)
{
    open(3);
    sim_->setFrameIntervalUs(20000);
    // Frame 2 loses packets 3 and 4 (asked for when packet 5 shows the gap)
    // and frame 3 its first packet (asked for by the forward pass).
    sim_->dropPacketOnce(2, 3);
    sim_->dropPacketOnce(2, 4);
    sim_->dropPacketOnce(3, 0);
    start();
    uint32_t seq = 0;
    while (seq < 4) seq = pull().seq;
    const auto ranges = sim_->lostRanges();
    auto asked = [&](uint32_t f, uint32_t a, uint32_t b) {
        return std::find(ranges.begin(), ranges.end(), std::array<uint32_t, 3>{f, a, b}) != ranges.end();
    };
    EXPECT_TRUE(asked(2, 3, 4));
    EXPECT_TRUE(asked(3, 0, 0));
    EXPECT_FALSE(asked(2, 3, 3)) << "one request for the run";
    EXPECT_EQ(Zedracam_Stop(h_), ZC_S_OK);
}

TEST_F(GigeEngineTest, AFrameThatNeverCompletesDoesNotHoldUpTheOthers)
{
    open(3);
    sim_->setFrameIntervalUs(5000);
    sim_->losePacket(3, 5); // frame 3 never completes
    ASSERT_EQ(Zedracam_put_Option(h_, 115, 100), ZC_S_OK); // complete frames wait for every older one
    start();
    // The frames after it go out once it is dropped to make room (four
    // frames in assembly at most); pulled without waiting on the clock.
    int32_t w = 640, h = 480;
    std::vector<uint8_t> b(size_t(w) * size_t(h));
    std::vector<uint32_t> seen;
    ASSERT_TRUE(waitUntil([&] {
        FrameInfoV3 info{};
        while (Zedracam_PullImageV3(h_, b.data(), 0, 8, 0, &info) == ZC_S_OK) seen.push_back(info.seq);
        return !seen.empty() && seen.back() >= 12;
    })) << (seen.empty() ? 0u : seen.back());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 3u), 0);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(Zedracam_Stop(h_), ZC_S_OK);
}

TEST_F(GigeEngineTest, TheStartPacketIsRepeatedUntilTheCameraSends)
{
    open(3);
    sim_->setStall(true);
    start();
    ASSERT_TRUE(waitUntil([&] { return sim_->startPackets() >= 3; })) << "every 5 ms of silence";
    sim_->setStall(false);
    pull();
    EXPECT_EQ(Zedracam_Stop(h_), ZC_S_OK);
}

TEST_F(GigeEngineTest, AFlushAcknowledgesFrameZero)
{
    open(3);
    start();
    pull();
    EXPECT_EQ(dev_->DdrFlush(), 0);
    ASSERT_TRUE(waitUntil([&] {
        const auto a = sim_->ackedFrames();
        return std::find(a.begin() + 1, a.end(), 0u) != a.end();
    }));
    pull(); // and the stream goes on
    EXPECT_EQ(Zedracam_Stop(h_), ZC_S_OK);
}

TEST_F(GigeEngineTest, TheTrailerFillsTheFrameInformation)
{
    open(2); // sequence number, time stamp and the GPS record
    start();
    const FrameInfoV4 info = pull();
    EXPECT_EQ(info.flag & 0x43u, 0x43u);
    EXPECT_EQ(info.timestamp, uint64_t(info.seq) * 1000);
    EXPECT_EQ(info.satellites, 8);
    EXPECT_EQ(info.longitude, 121000000 + 2842200 / 6);
    EXPECT_EQ(info.latitude, 31000000 + 1392000 / 6);
    EXPECT_EQ(info.altitude, 12500);
    const std::vector<uint8_t> sent = sim_->frameFor(info.seq);
    EXPECT_TRUE(std::equal(buf_.begin(), buf_.begin() + 1024 * 768, sent.begin()));
    EXPECT_EQ(Zedracam_Stop(h_), ZC_S_OK);
}

TEST_F(GigeEngineTest, TrailerItemsOutsideTheFrameAreNotRead)
{
    // A tiny frame whose trailer layout points before its start.
    sim::SimGigeModel m = sim::simGigePreset(3, 9);
    m.model = "ZGE-TINY";
    m.resolutions = {{16, 8, 60, 1, 1, 5, 10, 0, 0, {}, {}}};
    m.extrabytes = 16;
    m.trailer = {{0, 8}, {2, 400}, {13, 200}};
    open(std::make_shared<sim::SimGigeCamera>(m, sim::nextGigeSlot()));
    start();
    const FrameInfoV4 info = pull();
    EXPECT_EQ(info.flag & 0x1u, 0x1u) << "the item inside the frame is read";
    EXPECT_EQ(info.flag & 0x44u, 0u) << "the ones beyond its start are not";
    EXPECT_EQ(Zedracam_Stop(h_), ZC_S_OK);
}

TEST_F(GigeEngineTest, ThePacketDriverFillsTheBuffersInTurn)
{
    sim::installPacketDriver();
    open(3);
    sim_->setFrameIntervalUs(3000);
    start();
    const uint32_t before = sim::packetDriverFrames();
    uint32_t last = 0;
    for (int i = 0; i < 12; ++i) { // more frames than front buffers: each goes back to the driver
        const FrameInfoV4 info = pull();
        EXPECT_GT(info.seq, last);
        last = info.seq;
        const std::vector<uint8_t> sent = sim_->frameFor(info.seq);
        ASSERT_TRUE(std::equal(buf_.begin(), buf_.begin() + 640 * 480, sent.begin())) << "frame " << info.seq;
    }
    EXPECT_GE(sim::packetDriverFrames() - before, 12u);
    int32_t api = 0;
    EXPECT_EQ(dev_->GetProperty("nflowapi", &api, 4), 0);
    EXPECT_EQ(api, 3);
    EXPECT_EQ(Zedracam_Stop(h_), ZC_S_OK);
}

TEST_F(GigeEngineTest, DriverBufferTagsAreChecked)
{
    sim::SimPacketDriverOptions o;
    o.tagOffset = 64; // names buffers the host never bound
    sim::installPacketDriver(o);
    open(3);
    start();
    const uint32_t before = sim::packetDriverFrames();
    ASSERT_TRUE(waitUntil([&] { return sim::packetDriverFrames() > before + 2; }));
    int32_t w = 0, h = 0;
    Zedracam_get_Size(h_, &w, &h);
    std::vector<uint8_t> b(size_t(w) * size_t(h));
    EXPECT_EQ(Zedracam_PullImage(h_, b.data(), 0, &w, &h), ZC_E_PENDING) << "no frame from a buffer named wrongly";
    EXPECT_EQ(Zedracam_Stop(h_), ZC_S_OK);
}

TEST_F(GigeEngineTest, AnOldDriverLeavesTheStreamToTheSockets)
{
    sim::SimPacketDriverOptions o;
    o.apiLevel = 1;
    sim::installPacketDriver(o);
    open(3);
    start();
    const uint32_t before = sim::packetDriverFrames();
    pull();
    EXPECT_EQ(sim::packetDriverFrames(), before);
    EXPECT_EQ(Zedracam_Stop(h_), ZC_S_OK);
}

} // namespace
} // namespace zedra::test
