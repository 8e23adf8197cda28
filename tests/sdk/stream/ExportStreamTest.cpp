// The flat interface's streaming calls on a simulated camera: start with an
// event callback, event 4, pulls in every form, stop and close.
#include "StreamTestSupport.h"
#include <zedracam.h>
#include <map>
#include <string>

namespace zedra::test {
namespace {

TEST_F(StreamTest, PullModeThroughTheExports)
{
    sim::SimUsbCamera::Options o;
    o.folderBase = dir_.string();
    sim_ = std::make_shared<sim::SimUsbCamera>(kSmallRow, o);
    sim::plugUsb(sim_);
    HZedracam h = Zedracam_Open(nullptr);
    ASSERT_NE(h, nullptr);
    const int32_t n = Zedracam_get_ResolutionNumber(h);
    ASSERT_GE(Zedracam_put_eSize(h, uint32_t(n - 1)), 0);
    int32_t w = 0, hh = 0;
    ASSERT_GE(Zedracam_get_Size(h, &w, &hh), 0);
    sim_->stream().setGeometry(uint32_t(w), uint32_t(hh), 1);

    EventLog log;
    // Closed before the log goes, also when an assertion ends the test early.
    const AtExit closeFirst{[&h] {
        if (h) Zedracam_Close(h);
    }};
    EXPECT_EQ(Zedracam_StartPushMode(h, nullptr, nullptr), ZC_E_INVALIDARG);
    ASSERT_EQ(Zedracam_StartPullModeWithCallback(h, &EventLog::fn, &log), ZC_S_OK);
    std::vector<uint8_t> buf(size_t(w) * size_t(hh) * 4);
    FrameInfoV4 v4{};
    ASSERT_EQ(Zedracam_WaitImageV4(h, kWaitMs, buf.data(), 0, 24, 0, &v4), ZC_S_OK);
    EXPECT_EQ(int32_t(v4.width), w);
    EXPECT_EQ(v4.flag & 3u, 3u);
    FrameInfoV3 v3{};
    ASSERT_EQ(Zedracam_WaitImageV3(h, kWaitMs, buf.data(), 0, 32, 0, &v3), ZC_S_OK);
    EXPECT_GT(v3.seq, v4.seq);
    EXPECT_TRUE(log.has(4));
    // Plain pull: E_PENDING when nothing is ready, else the frame's size.
    int32_t pw = 0, ph = 0;
    HRESULT hr = ZC_E_PENDING;
    while (hr == ZC_E_PENDING) {
        hr = Zedracam_PullImage(h, buf.data(), 24, &pw, &ph);
        if (hr == ZC_E_PENDING) Zedracam_WaitImageV4(h, kWaitMs, nullptr, 0, 24, 0, &v4);
    }
    EXPECT_EQ(hr, ZC_S_OK);
    EXPECT_EQ(pw, w);
    EXPECT_EQ(ph, hh);
    EXPECT_EQ(Zedracam_Pause(h, 1), ZC_S_OK);
    EXPECT_EQ(Zedracam_Pause(h, 1), ZC_S_FALSE);
    EXPECT_EQ(Zedracam_Stop(h), ZC_S_OK);
    EXPECT_EQ(Zedracam_PullImage(h, buf.data(), 24, &pw, &ph), ZC_E_UNEXPECTED);
    Zedracam_Close(h);
    h = nullptr;
}

} // namespace
} // namespace zedra::test

namespace zedra::test {
namespace {

// What a host's processing hook saw, from the pipeline thread.
struct HookLog {
    std::mutex m;
    std::map<uint32_t, int> stages; // calls by stage code
    std::vector<std::string> faults;
    int32_t w = 0, h = 0;
    int calls() {
        std::lock_guard lock(m);
        int n = 0;
        for (const auto& [stage, count] : stages) n += count;
        return n;
    }
    static void fn(uint32_t stage, int32_t flag, uint32_t fourCC, int32_t width, int32_t height, void* data, uint8_t,
                   void* ctx)
    {
        auto* self = static_cast<HookLog*>(ctx);
        std::lock_guard lock(self->m);
        ++self->stages[stage];
        if (fourCC != 0x59595959u) self->faults.push_back("fourCC");
        if (flag != 0) self->faults.push_back("still flag on a video frame");
        if (width != self->w || height != self->h) self->faults.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
        if (!data) self->faults.push_back("no samples");
    }
};

TEST_F(StreamTest, ProcessingHookSeesEveryFrameUntilRemoved)
{
    sim::SimUsbCamera::Options o;
    o.folderBase = dir_.string();
    sim_ = std::make_shared<sim::SimUsbCamera>(5, o); // ZX300A, a colour RAW8 camera
    sim::plugUsb(sim_);
    HZedracam h = Zedracam_Open(nullptr);
    ASSERT_NE(h, nullptr);
    const int32_t n = Zedracam_get_ResolutionNumber(h);
    ASSERT_GE(Zedracam_put_eSize(h, uint32_t(n - 1)), 0);
    int32_t w = 0, hh = 0;
    ASSERT_GE(Zedracam_get_Size(h, &w, &hh), 0);
    sim_->stream().setGeometry(uint32_t(w), uint32_t(hh), 1);

    HookLog hook;
    hook.w = w;
    hook.h = hh;
    EventLog log;
    const AtExit closeFirst{[&h] {
        if (h) Zedracam_Close(h);
    }};
    std::vector<uint8_t> buf(size_t(w) * size_t(hh) * 3 + 4 * size_t(hh));
    FrameInfoV4 info{};
    auto pull = [&](int frames) {
        for (int i = 0; i < frames; ++i) ASSERT_EQ(Zedracam_WaitImageV4(h, kWaitMs, buf.data(), 0, 24, 0, &info), ZC_S_OK);
    };

    EXPECT_EQ(Zedracam_put_Process(h, &HookLog::fn, &hook), ZC_S_OK);
    ASSERT_EQ(Zedracam_StartPullModeWithCallback(h, &EventLog::fn, &log), ZC_S_OK);
    pull(5);
    EXPECT_EQ(Zedracam_Stop(h), ZC_S_OK);
    {
        std::lock_guard lock(hook.m);
        // Before the corrections, after them and at the demosaic, once each a frame.
        EXPECT_GE(hook.stages['F'], 5);
        EXPECT_EQ(hook.stages['B'], hook.stages['F']);
        EXPECT_EQ(hook.stages['D'], hook.stages['F']);
        EXPECT_EQ(hook.stages.size(), 3u);
        EXPECT_TRUE(hook.faults.empty()) << hook.faults.front();
    }

    // Removed while frames flow: once the call returns the hook is never called again.
    ASSERT_EQ(Zedracam_StartPullModeWithCallback(h, &EventLog::fn, &log), ZC_S_OK);
    const int before = hook.calls();
    pull(1);
    EXPECT_GT(hook.calls(), before);
    EXPECT_EQ(Zedracam_put_Process(h, nullptr, nullptr), ZC_S_OK);
    const int removed = hook.calls();
    pull(3);
    EXPECT_EQ(hook.calls(), removed);
    EXPECT_EQ(Zedracam_Stop(h), ZC_S_OK);
}

} // namespace
} // namespace zedra::test
