// Fixture of the thread and run-state tests: the streaming fixture, a way into
// the camera's run-time state, and a camera row with the hardware-event pipe.
#pragma once
#include "tests/sdk/stream/StreamTestSupport.h"
#include "sdk/core/BaseImpl.h"
#include "sdk/core/StreamState.h"
#include "sdk/usb/ModelIds.h"
#include "sdk/usb/ModelTable.h"
#include "sdk/usb/UsbProtocol.h"
#include <chrono>
#include <thread>

namespace zedra {

struct BaseImplTestAccess {
    static StreamState& state(BaseImpl& b) { return *b.st_; }
    static bool& hwEvents(BaseImpl& b) { return b.hwEvents_; }
    static uint32_t& noFrameTimeout(BaseImpl& b) { return b.noFrameTimeout_; }
    static int32_t& threadPriority(BaseImpl& b) { return b.threadPriority_; }
    static bool& saveOnStop(BaseImpl& b) { return b.saveOnStop_; }
    static uint32_t noFrameTimeoutMs(BaseImpl& b) { return b.noFrameTimeoutMs(); }
    static void checkGoodFrame(BaseImpl& b, const FrontBuffer& fb) { b.checkGoodFrame(fb); }
};

namespace test {

using Access = BaseImplTestAccess;

// No registered row has the hardware-event pipe (model flag bit 42): the test
// program adds a copy of row 9, opening as the generic camera, under a product id of its own.
inline constexpr uint16_t kHwEventPid = 0x30F0;
inline void registerHwEventRow()
{
    static const bool done = [] {
        const ModelEntry* base = findModelByPid(usbproto::kVendorId, usbproto::kRowPids[9][0]);
        ModelEntry e = *base;
        e.pid[0] = kHwEventPid;
        e.pid[1] = e.pid[2] = 0;
        e.info.flag |= mflag::kHwEvent;
        e.factory = &GenericCamera::create;
        registerModelRow(e);
        return true;
    }();
    (void)done;
}

// Waits (in real time, bounded) until cond holds.
template <class F> bool eventually(F cond)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class ThreadsTest : public StreamTest {
protected:
    // Like open(), on the hardware-event row, through WinUSB or the kernel driver.
    void openHw(bool kernel = false)
    {
        registerHwEventRow();
        sim_ = makeSim(9, "ZS0004242", kHwEventPid);
        openPlugged(kernel);
        ASSERT_TRUE(obj_->query_Model()->flag & mflag::kHwEvent);
    }
    StreamState& state() { return Access::state(*obj_); }
};

// Event codes with the thread and clock time they came at.
struct TimedEvents {
    struct Entry {
        uint32_t code;
        uint64_t ms;
        std::thread::id thread;
    };
    std::mutex m;
    std::vector<Entry> seen;
    std::function<void(uint32_t)> onEvent_; // runs on the raising thread
    void onEvent(std::function<void(uint32_t)> f)
    {
        std::lock_guard lock(m);
        onEvent_ = std::move(f);
    }
    static void ext(uint32_t code, const void*, uint32_t, void* ctx)
    {
        auto* self = static_cast<TimedEvents*>(ctx);
        std::function<void(uint32_t)> f;
        {
            std::lock_guard lock(self->m);
            self->seen.push_back({code, plat::nowMs(), std::this_thread::get_id()});
            f = self->onEvent_;
        }
        if (f) f(code);
    }
    size_t count(uint32_t code)
    {
        std::lock_guard lock(m);
        size_t n = 0;
        for (auto& e : seen) n += e.code == code;
        return n;
    }
    std::vector<Entry> of(uint32_t code)
    {
        std::lock_guard lock(m);
        std::vector<Entry> r;
        for (auto& e : seen)
            if (e.code == code) r.push_back(e);
        return r;
    }
};

} // namespace test
} // namespace zedra
