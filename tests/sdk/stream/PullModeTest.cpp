// Pull mode end to end: frames from the simulated camera through the grab and
// pipeline threads to the caller's buffer.
#include "StreamTestSupport.h"
#include "platform/debugout/DebugOutput.h"
#include "sdk/core/FrameBuffers.h"
#include "sdk/core/Implcfg.h"
#include <zedracam.h>
#include <thread>

namespace zedra::test {
namespace {

struct RawSeen {
    std::mutex m;
    std::vector<std::vector<uint8_t>> frames;
    size_t bytes = 0;
    static void hook(const void* raw, const RECT*, uint32_t, void* ctx)
    {
        auto* self = static_cast<RawSeen*>(ctx);
        std::lock_guard lock(self->m);
        const auto* p = static_cast<const uint8_t*>(raw);
        self->frames.emplace_back(p, p + self->bytes);
    }
};

// Pulls until a frame comes (the manual clock moves as the simulator paces).
HRESULT pullWait(ICam* cam, void* buf, int32_t bits, int32_t pitch, FrameInfo* info)
{
    return cam->WaitImage(kWaitMs, buf, bits, pitch, info);
}

TEST_F(StreamTest, FramesArriveInOrderWithTheirPattern)
{
    open();
    RawSeen raw;
    raw.bytes = size_t(w_) * h_;
    ASSERT_EQ(cam_->put_FrameHook(&RawSeen::hook, &raw), ZC_S_OK);
    EventLog log;
    const auto stopFirst = stopOnExit();
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    std::vector<uint8_t> buf(size_t(w_) * h_ * 3);
    uint32_t lastSeq = 0;
    for (int i = 0; i < 12; ++i) {
        FrameInfo info{};
        ASSERT_EQ(pullWait(cam_, buf.data(), 24, 0, &info), ZC_S_OK) << i;
        EXPECT_EQ(info.width, w_);
        EXPECT_EQ(info.height, h_);
        EXPECT_EQ(info.flag & 3u, 3u);
        if (i) {
            EXPECT_EQ(info.seq, lastSeq + 1) << "no frame lost at the simulated rate";
        }
        lastSeq = info.seq;
    }
    EXPECT_EQ(cam_->stop(), ZC_S_OK);
    std::lock_guard lock(raw.m);
    ASSERT_GE(raw.frames.size(), 12u);
    for (uint32_t f = 0; f < raw.frames.size(); ++f)
        for (uint32_t i = 0; i < raw.bytes; i += 97) ASSERT_EQ(raw.frames[f][i], sim::simPatternByte(f, i)) << f << " " << i;
    EXPECT_TRUE(log.has(4));
}

TEST_F(StreamTest, PullRules)
{
    open();
    EventLog log;
    const auto stopFirst = stopOnExit();
    std::vector<uint8_t> buf(size_t(w_) * h_ * 8 + 64);
    FrameInfo info{};
    EXPECT_EQ(cam_->WaitImage(0, buf.data(), 24, 0, &info), ZC_E_UNEXPECTED) << "not started";
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    EXPECT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_E_UNEXPECTED);

    // A peek reports the next frame and leaves it queued.
    FrameInfo peek{};
    for (HRESULT hr = ZC_E_PENDING; hr == ZC_E_PENDING;) hr = cam_->WaitImage(kWaitMs, nullptr, 24, 0, &peek);
    EXPECT_EQ(peek.width, w_);
    // A bit depth the 24-bit output cannot give is refused and the frame stays.
    EXPECT_EQ(cam_->WaitImage(0, buf.data(), 16, 0, &info), ZC_E_INVALIDARG);
    ASSERT_EQ(cam_->WaitImage(0, buf.data(), 24, -1, &info), ZC_S_OK);
    EXPECT_EQ(info.seq, peek.seq);
    // A row pitch below the row's bytes consumes the frame.
    ASSERT_EQ(pullWait(cam_, nullptr, 24, 0, &peek), ZC_S_OK);
    EXPECT_EQ(cam_->WaitImage(0, buf.data(), 24, int32_t(w_ * 3 - 1), &info), ZC_E_OUTOFMEMORY);
    FrameInfo next{};
    ASSERT_EQ(pullWait(cam_, buf.data(), 8, 0, &next), ZC_S_OK);
    EXPECT_GT(next.seq, peek.seq);
    // Every bit depth of the 8-bit family.
    for (int32_t bits : {8, 24, 32}) EXPECT_EQ(pullWait(cam_, buf.data(), bits, 0, &info), ZC_S_OK) << bits;
    EXPECT_EQ(cam_->stop(), ZC_S_OK);
    EXPECT_EQ(cam_->WaitImage(0, buf.data(), 24, 0, &info), ZC_E_UNEXPECTED);
}

// The output depth a pull asks for against the output mode: 0 is the mode's
// own depth; a refusal says whether the mode or the depth was wrong.
TEST(CheckBits, OwnDepthAndTheReasonOfARefusal)
{
    std::vector<std::string> lines;
    plat::setDebugOutputSink([&](std::string_view s) {
        std::string line(s.substr(s.find(']', s.find(']') + 1) + 1));
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    });
    g_traceFlags = kTraceError;
    const struct {
        int32_t bits;
        uint32_t mode;
        int32_t result;
        const char* line;
    } cases[] = {
        {0, 1, 48, nullptr},
        {32, 3, 32, nullptr},
        {16, 0, 0, "CheckBits: invalidarg, e = 0, bits = 16"},
        {24, 4, 0, "CheckBits: invalidarg, e = 4, bits = 24"},
        {12, 1, 0, "CheckBits: invalidarg, bits = 12"},
        {24, 7, 0, "CheckBits: invalidarg, e = 7"},
    };
    for (const auto& c : cases) {
        lines.clear();
        EXPECT_EQ(checkBits(c.bits, c.mode), c.result) << c.bits << " " << c.mode;
        EXPECT_EQ(lines, c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{}) << c.bits << " " << c.mode;
    }
    g_traceFlags = 0;
    plat::setDebugOutputSink({});
}

TEST_F(StreamTest, WaitTimesOutWhenNoFrameComes)
{
    open();
    sim_->stream().faults().stall = true;
    EventLog log;
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    std::vector<uint8_t> buf(size_t(w_) * h_ * 3);
    FrameInfo info{};
    EXPECT_EQ(cam_->WaitImage(0, buf.data(), 24, 0, &info), ZC_E_PENDING);
    std::atomic<bool> done{false};
    std::thread tick([&] {
        while (!done) {
            clock_->advance(5);
            std::this_thread::yield();
        }
    });
    const uint64_t t0 = plat::nowMs();
    EXPECT_EQ(cam_->WaitImage(100, buf.data(), 24, 0, &info), ZC_E_TIMEOUT);
    EXPECT_GE(plat::nowMs() - t0, 100u);
    done = true;
    tick.join();
    cam_->stop();
}

} // namespace
} // namespace zedra::test

namespace zedra::test {
namespace {

// Waits for a still as an application does, pulling the video frames that
// come meanwhile: with every back buffer holding an unpulled frame the
// pipeline waits, and the frame it holds then is no still.
HRESULT waitStill(ICam* cam, void* buf, int32_t bits, FrameInfo* info, std::vector<uint8_t>& video)
{
    for (;;) {
        const HRESULT hr = cam->WaitStillImage(0, buf, bits, 0, info);
        if (hr != ZC_E_PENDING) return hr;
        FrameInfo seen{};
        const HRESULT hv = cam->WaitImage(kWaitMs, video.data(), 24, 0, &seen);
        if (hv < 0) return hv;
    }
}

TEST_F(StreamTest, StillsFromTheVideoStream)
{
    open();
    EventLog log;
    const auto stopFirst = stopOnExit();
    EXPECT_EQ(cam_->snap(0xFFFFFFFFu, 1, 0), ZC_E_UNEXPECTED) << "not started";
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    uint32_t res = 0;
    ASSERT_GE(cam_->get_eSize(&res), 0);
    ASSERT_EQ(cam_->snap(res, 2, 0), ZC_S_OK);
    std::vector<uint8_t> buf(size_t(w_) * h_ * 3), video(buf.size());
    for (int i = 0; i < 2; ++i) {
        FrameInfo info{};
        ASSERT_EQ(waitStill(cam_, buf.data(), 24, &info, video), ZC_S_OK) << i;
        EXPECT_EQ(info.flag & 0x8000u, 0x8000u);
        EXPECT_EQ(info.width, w_);
    }
    EXPECT_TRUE(log.has(5));
    // A still's bit depth is checked when it is taken: a refusal consumes it.
    ASSERT_EQ(cam_->snap(res, 1, 0), ZC_S_OK);
    FrameInfo peek{};
    ASSERT_EQ(waitStill(cam_, nullptr, 24, &peek, video), ZC_S_OK);
    EXPECT_EQ(cam_->WaitStillImage(0, buf.data(), 16, 0, &peek), ZC_E_INVALIDARG);
    EXPECT_EQ(cam_->WaitStillImage(0, buf.data(), 24, 0, &peek), ZC_E_PENDING);
    cam_->stop();
}

// A restart in place renews threads and buffers; a failing change is
// reported, and so is a restart that cannot bring the threads back.
TEST_F(StreamTest, RestartInPlace)
{
    open();
    EventLog log;
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    EXPECT_EQ(obj_->RestartInPlace([] { return ZC_S_OK; }), ZC_S_OK);
    std::vector<uint8_t> buf(size_t(w_) * h_ * 3);
    FrameInfo info{};
    EXPECT_EQ(cam_->WaitImage(kWaitMs, buf.data(), 24, 0, &info), ZC_S_OK);
    EXPECT_EQ(obj_->RestartInPlace([] { return ZC_E_INVALIDARG; }), ZC_E_INVALIDARG);
    EXPECT_EQ(cam_->WaitImage(kWaitMs, buf.data(), 24, 0, &info), ZC_S_OK) << "still streaming";
    cam_->stop();
}

} // namespace
} // namespace zedra::test

namespace zedra::test {
namespace {

TEST_F(StreamTest, RawOutputPullsTheSensorSamples)
{
    open();
    obj_->BaseImpl::store()->rawOutput = true;
    EventLog log;
    const auto stopFirst = stopOnExit();
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    std::vector<uint8_t> buf(size_t(w_ + 8) * h_);
    for (int32_t pitch : {0, int32_t(w_ + 8)}) {
        FrameInfo info{};
        ASSERT_EQ(cam_->WaitImage(kWaitMs, buf.data(), 0, pitch, &info), ZC_S_OK);
        const uint32_t p = pitch ? uint32_t(pitch) : w_;
        for (uint32_t y = 0; y < h_; y += 37)
            for (uint32_t x = 0; x < w_; x += 13)
                ASSERT_EQ(buf[size_t(y) * p + x], sim::simPatternByte(info.seq, y * w_ + x)) << x << "," << y;
    }
    FrameInfo info{};
    EXPECT_EQ(cam_->WaitImage(kWaitMs, buf.data(), 0, int32_t(w_ - 1), &info), ZC_E_OUTOFMEMORY);
    cam_->stop();
}

} // namespace
} // namespace zedra::test

namespace zedra::test {
namespace {

TEST_F(StreamTest, SoftwareAndSynchronousTrigger)
{
    open();
    EventLog log;
    const auto stopFirst = stopOnExit();
    std::vector<uint8_t> buf(size_t(w_) * h_ * 3);
    FrameInfo info{};
    EXPECT_EQ(cam_->trigger(1), ZC_E_UNEXPECTED) << "not started";
    EXPECT_EQ(cam_->triggersync(100, nullptr, 24, 0, &info), ZC_E_POINTER);
    obj_->triggerMode = 1;
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    EXPECT_EQ(cam_->snap(0xFFFFFFFFu, 1, 0), ZC_E_UNEXPECTED) << "no snap in trigger mode";
    EXPECT_EQ(cam_->WaitImage(0, buf.data(), 24, 0, &info), ZC_E_PENDING);
    // One trigger, one frame.
    ASSERT_EQ(cam_->trigger(1), ZC_S_OK);
    ASSERT_EQ(cam_->WaitImage(kWaitMs, buf.data(), 24, 0, &info), ZC_S_OK);
    EXPECT_EQ(cam_->WaitImage(0, buf.data(), 24, 0, &info), ZC_E_PENDING);
    // The synchronous form fires and waits for its own frame.
    FrameInfo sync{};
    ASSERT_EQ(cam_->triggersync(kWaitMs, buf.data(), 24, 0, &sync), ZC_S_OK);
    EXPECT_GT(sync.seq, info.seq);
    // 0xFFFF lets frames through until the next trigger call.
    ASSERT_EQ(cam_->trigger(0xFFFF), ZC_S_OK);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(cam_->WaitImage(kWaitMs, buf.data(), 24, 0, &info), ZC_S_OK) << i;
    cam_->stop();
    obj_->triggerMode = 0;
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    EXPECT_EQ(cam_->trigger(1), ZC_E_UNEXPECTED) << "not in trigger mode";
    EXPECT_EQ(cam_->snap(0xFFFFFFFFu, 0, 0), ZC_E_INVALIDARG);
    cam_->stop();
}

} // namespace
} // namespace zedra::test
