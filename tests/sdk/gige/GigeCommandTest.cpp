// The command channel against a simulated camera: datagram layouts, the one
// request in flight with coalesced writes, repeated trigger sends, resends
// and give-up on the manual clock, events, status values, local requests,
// and commands addressed to the camera itself.
#include "GigeTestSupport.h"
#include "sdk/net/GigeProtocol.h"
#include <future>

namespace zedra::test {
namespace {

using namespace gige;

class GigeChannelTest : public GigeTest {
protected:
    // A camera of the preset, found and opened at channel level.
    void openChannel(int preset = 2)
    {
        sim_ = plugAndFind(preset);
        ASSERT_TRUE(sim_);
        cam_ = mngr_->findBySn(sim_->sn());
        ASSERT_TRUE(cam_);
        ASSERT_EQ(cam_->open(nullptr, nullptr, nullptr,
                             [this](uint32_t id, int32_t len, const uint8_t*) {
                                 std::lock_guard lock(m_);
                                 events_.emplace_back(id, len);
                                 cv_.notify_all();
                             }),
                  0);
        sim_->clearCommands();
    }
    void TearDown() override
    {
        if (sim_) sim_->setSilent(false); // a close waits for its answer on a clock that stands still
        if (cam_) cam_->close();
        cam_.reset();
        GigeTest::TearDown();
    }
    std::vector<sim::SimGigeCamera::Command> sent(uint32_t id)
    {
        std::vector<sim::SimGigeCamera::Command> out;
        for (auto& c : sim_->commands())
            if (c.id == id && (c.kind == 'P' || c.kind == 'G')) out.push_back(c);
        return out;
    }
    // Moves the clock in small steps until the future is ready.
    template <class T> T pump(std::future<T>& f, uint64_t stepMs = 5)
    {
        for (int i = 0; i < 4000 && f.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready; ++i)
            clock_->advance(stepMs);
        return f.get();
    }

    // The events so far, copied under the lock the manager thread writes them with.
    std::vector<std::pair<uint32_t, int32_t>> events()
    {
        std::lock_guard lock(m_);
        return events_;
    }

    std::shared_ptr<sim::SimGigeCamera> sim_;
    std::shared_ptr<GCam> cam_;
    std::vector<std::pair<uint32_t, int32_t>> events_; // guarded by m_
};

TEST_F(GigeChannelTest, DatagramsFollowTheLayoutOfTheirId)
{
    openChannel();
    ASSERT_EQ(cam_->put(kParaName, {}, true, 0, reinterpret_cast<const uint8_t*>("abc"), 3), 0);
    std::vector<uint8_t> block(2500);
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7);
    const uint32_t zone1Write = kParaZoneWrite | 1u << 16;
    ASSERT_EQ(cam_->putBlock(zone1Write, block.data(), uint32_t(block.size()), 0), 0);
    std::vector<uint8_t> gamma(8192, 3);
    ASSERT_EQ(cam_->putBlock(57, gamma.data(), uint32_t(gamma.size()), 0), 0);
    ASSERT_EQ(cam_->put(11, {123, 4, 5, 6}), 0); // waits: every piece before it went out
    const auto name = sent(kParaName);
    ASSERT_EQ(name.size(), 1u);
    EXPECT_EQ(name[0].length, kTextCommand);
    EXPECT_EQ(name[0].datagram[20], 3);
    EXPECT_EQ(std::string(name[0].datagram.begin() + 21, name[0].datagram.begin() + 24), "abc");
    const auto pieces = sent(zone1Write);
    ASSERT_EQ(pieces.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pieces[i].length, kZoneCommand);
        EXPECT_EQ(pieces[i].val[0], int32_t(i));
        EXPECT_EQ(pieces[i].val[1], 3);
        EXPECT_EQ(pieces[i].datagram[20], uint8_t(i * 1024 * 7));
    }
    EXPECT_EQ(pieces[2].datagram[20 + 451], uint8_t((2048 + 451) * 7));
    EXPECT_EQ(pieces[2].datagram[20 + 452], 0) << "the last piece carries the rest alone";
    const auto g = sent(57);
    ASSERT_EQ(g.size(), 8u);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(g[i].length, 14u + 1024);
        EXPECT_EQ(g[i].datagram[12], i);
        EXPECT_EQ(g[i].datagram[13], 8);
    }
    const auto plain = sent(11);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].length, kMinDatagram) << "28 bytes, sent as the least datagram";
    EXPECT_EQ(plain[0].val[3], 6);
}

TEST_F(GigeChannelTest, CommandsGoToTheCameraItself)
{
    openChannel();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(cam_->put(12, {100 + i}), 0);
    std::vector<uint8_t> out;
    ASSERT_EQ(cam_->get(11, {0}, out, 0xFFFF), 0);
    clock_->advance(600); // one heartbeat
    ASSERT_TRUE(waitUntil([&] { return sim_->heartbeats() > 0; }));
    for (const auto& c : sim_->commands()) EXPECT_FALSE(c.broadcast) << "id " << c.id << " was broadcast";
}

TEST_F(GigeChannelTest, QueuedWritesOfOneIdCollapseToTheNewest)
{
    openChannel();
    sim_->setSilent(true); // the first request stays in flight
    auto inFlight = std::async(std::launch::async, [this] { return cam_->put(99, {1}); });
    ASSERT_TRUE(waitUntil([&] { return !sent(99).empty(); }));
    for (int v = 1; v <= 5; ++v) ASSERT_EQ(cam_->put(11, {v}, false), 0);
    std::vector<std::future<int32_t>> reads;
    for (int i = 0; i < 5; ++i)
        reads.push_back(std::async(std::launch::async, [this] {
            std::vector<uint8_t> out;
            return cam_->get(11, {0}, out, 0xFFFF);
        }));
    // Reads queued from other threads: let them all reach the queue first.
    ASSERT_TRUE(waitUntil([&] { return clock_->blocked() >= 6; }));
    sim_->setSilent(false);
    EXPECT_EQ(pump(inFlight), 0); // resent after its time-out, then answered
    for (auto& r : reads) EXPECT_EQ(pump(r), 0);
    size_t writes = 0, gets = 0;
    int32_t last = 0;
    for (const auto& c : sent(11)) {
        if (c.kind == 'P') {
            ++writes;
            last = c.val[0];
        } else {
            ++gets;
        }
    }
    EXPECT_EQ(writes, 1u);
    EXPECT_EQ(last, 5);
    EXPECT_EQ(gets, 5u) << "reads are never collapsed";
}

TEST_F(GigeChannelTest, TriggerGoesOutFiveTimesOnceTheCameraSaidItCan)
{
    openChannel();
    ASSERT_TRUE(cam_->cmdSeq());
    ASSERT_EQ(cam_->put(kParaTrigger, {1}), 0); // answered after the first of them
    ASSERT_TRUE(waitUntil([&] { return sent(kParaTrigger).size() >= 5; }));
    const auto t = sent(kParaTrigger);
    EXPECT_EQ(t.size(), 5u);
    for (const auto& c : t) EXPECT_EQ(c.seq, t[0].seq) << "one request, sent five times";
}

TEST_F(GigeChannelTest, UnansweredRequestsAreResentThenGivenUp)
{
    struct Case {
        uint32_t flags;
        uint64_t waitMs;
        size_t tries;
    };
    // Three rounds of the retry limit (4, doubled in maintenance), one sequence number.
    for (const Case c : {Case{0, 12 * 15 + 15, 12}, Case{kTraceMaintenance, 24 * 30 + 15, 24}}) {
        openChannel();
        g_traceFlags = c.flags;
        sim_->setSilent(true);
        auto f = std::async(std::launch::async, [this] { return cam_->put(12, {7}); });
        ASSERT_TRUE(waitUntil([&] { return !sent(12).empty() && clock_->blocked() >= 1; }));
        // Each try is resent only after its time-out; the waiter gives up at its limit.
        for (uint64_t t = 0; t + 5 < c.waitMs; t += 5) {
            const size_t before = sent(12).size();
            clock_->advance(5);
            waitUntil([&] { return sent(12).size() > before; }, 20);
        }
        EXPECT_NE(f.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
        clock_->advance(5);
        EXPECT_EQ(f.get(), int32_t(0x8001011F));
        EXPECT_TRUE(waitUntil([&] { return sent(12).size() == c.tries; })) << sent(12).size();
        g_traceFlags = 0;
        sim_->setSilent(false); // the close is answered
        cam_->close();
        cam_.reset();
        sim::unplugAll();
    }
}

TEST_F(GigeChannelTest, SimulatedCommandLossDropsTheReplies)
{
    openChannel();
    ASSERT_EQ(cam_->put(kParaGvcpLost, {10000}), 0); // every datagram from the camera is lost
    auto f = std::async(std::launch::async, [this] { return cam_->put(12, {9}); });
    EXPECT_EQ(pump(f), int32_t(0x8001011F));
    const size_t tries = sent(12).size();
    EXPECT_GE(tries, 2u) << "sent again when no answer arrived";
    EXPECT_LE(tries, 12u);
    clock_->advance(100); // the request given up leaves the channel at its next time-out
    ASSERT_EQ(cam_->put(kParaGvcpLost, {0}), 0);
    EXPECT_EQ(cam_->put(12, {10}), 0);
}

TEST_F(GigeChannelTest, EventsAreAcknowledgedAndDeliveredOnce)
{
    openChannel();
    sim_->sendEvent(0x1234, {1, 2, 3});
    ASSERT_TRUE(waitUntil([&] { return events_.size() == 1; }));
    EXPECT_EQ(events()[0].first, 0x1234u);
    EXPECT_EQ(events()[0].second, 3);
    sim_->sendEvent(0x1234, {}, 1); // the same sequence number again
    sim_->sendEvent(0x99, {}, 0);   // number 0 is never delivered
    sim_->sendEvent(0x55, {});      // the next one is
    ASSERT_TRUE(waitUntil([&] { return events_.size() == 2; }));
    EXPECT_EQ(events()[1].first, 0x55u);
    ASSERT_TRUE(waitUntil([&] {
        size_t acks = 0;
        for (const auto& c : sim_->commands()) acks += c.kind == kKindAck;
        return acks == 4;
    })) << "every event is acknowledged, repeats included";
}

TEST_F(GigeChannelTest, StatusValuesAndLocalRequests)
{
    openChannel();
    int32_t v = 0;
    EXPECT_FALSE(cam_->statusValue(4131, v));
    sim_->sendStatus(4131, 235);
    ASSERT_TRUE(waitUntil([&] { return cam_->statusValue(4131, v); }));
    EXPECT_EQ(v, 235);
    EXPECT_EQ(cam_->put(kParaGvcpTimeout, {30}), 0);
    EXPECT_EQ(cam_->timeoutMs(), 30);
    EXPECT_EQ(cam_->put(kParaGvcpLost, {250}), 0);
    EXPECT_EQ(cam_->commandLoss(), 250);
    EXPECT_EQ(cam_->put(kParaGvcpLost, {0}), 0); // the close is answered for sure
    EXPECT_TRUE(sent(kParaGvcpTimeout).empty()) << "local requests stay local";
}

TEST_F(GigeChannelTest, ASecondOpenIsRefusedWithoutAWord)
{
    openChannel();
    EXPECT_EQ(cam_->open(nullptr, nullptr, nullptr, nullptr), int32_t(0x800700AA));
    for (const auto& c : sim_->commands()) EXPECT_NE(c.kind, kKindOpen);
    cam_->close();
    sim_->setBusy(true); // held by another host
    EXPECT_EQ(cam_->open(nullptr, nullptr, nullptr, nullptr), int32_t(0x800700AA));
    EXPECT_EQ(cam_->openNumber(), 0);
}

} // namespace
} // namespace zedra::test
