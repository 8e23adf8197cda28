// A camera's session across what a network does to it: an open whose answer
// was lost, a close that never arrived, a host that restarted while its old
// session lives (each open again at once, long before the camera's heartbeat
// time-out), and the stream's watchdog, which counts from the stream's own
// traffic: a slow first frame is no disconnect, a cut after frames flowed is.
#include "GigeTestSupport.h"
#include "sdk/net/GImpl.h"
#include "sdk/net/GigeProtocol.h"
#include <future>
#include <zedracam.h>

namespace zedra::test {
namespace {

using namespace gige;

class GigeSessionTest : public GigeTest {
protected:
    void SetUp() override
    {
        GigeTest::SetUp();
        sim_ = plugAndFind(3);
        ASSERT_TRUE(sim_);
        // The session outlives every test here unless the camera hands it over.
        sim_->setHeartbeatTimeout(600000);
        cam_ = mngr_->findBySn(sim_->sn());
        ASSERT_TRUE(cam_);
    }
    void TearDown() override
    {
        if (sim_) {
            sim_->setSilent(false);
            sim_->setStall(false);
        }
        if (h_) Zedracam_Close(h_);
        if (cam_) cam_->close();
        cam_.reset();
        GigeTest::TearDown();
    }
    size_t opensSent()
    {
        size_t n = 0;
        for (const auto& c : sim_->commands()) n += c.kind == kKindOpen;
        return n;
    }
    // An open at channel level on another thread; the clock moves by one
    // time-out each time the request is out and unanswered (the camera saw
    // it and a waiter sleeps), until the open returns.
    int32_t openResending()
    {
        auto f = std::async(std::launch::async, [this] { return cam_->open(nullptr, nullptr, nullptr, nullptr); });
        for (size_t seen = 0; f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready;) {
            if (!waitUntil([&] { return opensSent() > seen && clock_->blocked() >= 1; }, 200)) continue;
            seen = opensSent();
            clock_->advance(cam_->timeoutMs());
        }
        return f.get();
    }

    std::shared_ptr<sim::SimGigeCamera> sim_;
    std::shared_ptr<GCam> cam_;
    HZedracam h_ = nullptr;
};

TEST_F(GigeSessionTest, AnOpenWhoseAnswerWasLostIsTheSameSession)
{
    sim_->loseAnswers(1);
    ASSERT_EQ(openResending(), 0) << "the camera answers the resent open as its own session";
    EXPECT_EQ(opensSent(), 2u);
    EXPECT_EQ(sim_->openNumber(), cam_->openNumber());
}

TEST_F(GigeSessionTest, AnOpenAfterACloseThatNeverArrivedTakesTheSessionBack)
{
    ASSERT_EQ(cam_->open(nullptr, nullptr, nullptr, nullptr), 0);
    const uint8_t first = sim_->openNumber();
    sim_->setSilent(true); // the close and its resends are lost
    auto closing = std::async(std::launch::async, [this] { cam_->close(); });
    while (closing.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        if (clock_->blocked() >= 1) clock_->advance(cam_->timeoutMs());
    sim_->setSilent(false);
    EXPECT_EQ(sim_->openNumber(), first) << "the camera still holds the old session";
    ASSERT_EQ(cam_->open(nullptr, nullptr, nullptr, nullptr), 0) << "the same host opens again at once";
    EXPECT_EQ(sim_->openNumber(), cam_->openNumber());
    EXPECT_NE(sim_->openNumber(), first);
}

TEST_F(GigeSessionTest, AHostRestartedWhileItsOldSessionLivesOpensAtOnce)
{
    ASSERT_EQ(cam_->open(nullptr, nullptr, nullptr, nullptr), 0);
    const uint8_t first = sim_->openNumber();
    // The host goes away without a close: its sockets close, no heartbeat follows.
    cam_.reset();
    mngr_.reset();
    gigeManagerShutdown();
    gigeForgetStart();
    ASSERT_EQ(sim_->openNumber(), first);
    // The host's next run finds the camera and opens it.
    ASSERT_EQ(gige_init([this] { onHotplug(); }), 0);
    mngr_ = gigeManager();
    ASSERT_TRUE(discover(1));
    cam_ = mngr_->findBySn(sim_->sn());
    ASSERT_TRUE(cam_);
    ASSERT_EQ(cam_->open(nullptr, nullptr, nullptr, nullptr), 0) << "its channel comes back on the same endpoint";
    EXPECT_EQ(sim_->openNumber(), cam_->openNumber());
}

TEST_F(GigeSessionTest, AnotherHostStillFindsTheCameraBusy)
{
    ASSERT_EQ(cam_->open(nullptr, nullptr, nullptr, nullptr), 0);
    // A second host: a socket of its own on the same adapter.
    plat::UdpSocket other;
    ASSERT_EQ(other.open(false), 0);
    ASSERT_EQ(other.bind({sim::SimGigeNetwork::instance().hostAddr(), 0}), 0);
    uint32_t addr = 0;
    ASSERT_TRUE(plat::parseIpv4(sim_->ip(), addr));
    uint8_t open[kMinDatagram] = {kMagic0, kMagic1, uint8_t(cam_->openNumber() + 1), kKindOpen};
    ASSERT_GT(other.sendTo(open, sizeof open, {addr, cam_->desc().commandPort}), 0);
    uint8_t reply[64] = {};
    ASSERT_TRUE(other.waitReadable(20000));
    ASSERT_GE(other.recv(reply, sizeof reply), 5);
    EXPECT_EQ(reply[4], kOpenBusy);
}

// The watchdog runs on the manager thread: two commands in a row make sure
// it has looked at the stream since the first one was answered.
class GigeWatchdogTest : public GigeSessionTest {
protected:
    void managerPass()
    {
        std::vector<uint8_t> out;
        for (int i = 0; i < 2; ++i) ASSERT_EQ(cam_->get(11, {0}, out, 0xFFFF), 0);
    }
    // Moves the clock in steps of at most 1 s (the camera hears the
    // heartbeat meanwhile), each followed by a manager pass.
    void advance(uint64_t ms)
    {
        for (uint64_t step; ms; ms -= step) {
            step = std::min<uint64_t>(ms, 1000);
            clock_->advance(step);
            managerPass();
        }
    }
    // Everything the camera sent has reached the engine and the watchdog.
    void quiet()
    {
        ASSERT_TRUE(waitUntil([&] {
            StreamStats s{};
            cam_->query("stat", &s, sizeof s);
            return sim_->stalled() && s.recv == sim_->packetsSent();
        }));
        managerPass();
    }
};

TEST_F(GigeWatchdogTest, CountsFromTheStreamsOwnTrafficAndReportsACut)
{
    h_ = Zedracam_Open(idOf(cameras()[0]).c_str());
    ASSERT_NE(h_, nullptr);
    ASSERT_EQ(Zedracam_put_Option(h_, 4, 1), ZC_S_OK);
    Events ev;
    sim_->setStall(true); // a first frame that takes long
    ASSERT_EQ(Zedracam_StartPullModeWithCallback(h_, &Events::fn, &ev), ZC_S_OK);
    ASSERT_TRUE(waitUntil([&] { return sim_->startPackets() > 0 && sim_->stalled(); }));
    managerPass();
    advance(5000);
    EXPECT_EQ(ev.count(0x81), 0u) << "no disconnect before the first frame";
    sim_->setStall(false);
    std::vector<uint8_t> buf(640 * 480);
    FrameInfoV4 info{};
    ASSERT_EQ(Zedracam_WaitImageV4(h_, 60000, buf.data(), 0, 0, 0, &info), ZC_S_OK);
    // The cut: from the last packet the watchdog saw, 1.5 s.
    sim_->setStall(true);
    quiet();
    advance(1500);
    EXPECT_EQ(ev.count(0x81), 0u);
    clock_->advance(1);
    EXPECT_TRUE(waitUntil([&] { return ev.count(0x81) == 1; })) << "the cut is reported";
    advance(3000);
    EXPECT_EQ(ev.count(0x81), 1u) << "once";
    // A stream that never sends is reported too, after the first frame's allowance.
    ASSERT_EQ(Zedracam_Stop(h_), ZC_S_OK);
    ASSERT_EQ(Zedracam_StartPullModeWithCallback(h_, &Events::fn, &ev), ZC_S_OK);
    managerPass(); // the watchdog has seen the new stream
    advance(10000);
    EXPECT_EQ(ev.count(0x81), 1u);
    clock_->advance(1);
    EXPECT_TRUE(waitUntil([&] { return ev.count(0x81) == 2; }));
    sim_->setStall(false);
    EXPECT_EQ(Zedracam_Stop(h_), ZC_S_OK);
}

} // namespace
} // namespace zedra::test
