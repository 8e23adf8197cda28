// Windows-style events: manual or automatic reset, set and reset, and waits on
// one event or on the first of several with a time-out in milliseconds. Time
// is the clock of platform/time, so tests can run long time-outs instantly.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace zedra::plat {

inline constexpr int kWaitTimeout = -1;

class Event {
public:
    explicit Event(bool manualReset = false, bool initialState = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    bool isSet() const;
    // true when signalled within the time-out (kInfinite waits for ever).
    bool wait(uint32_t timeoutMs);

private:
    friend int waitAny(Event* const* events, size_t count, uint32_t timeoutMs);
    bool manual_;
    bool signalled_;
};

// Index of the first signalled event (lowest index wins when several are),
// consuming an automatic-reset event; kWaitTimeout when the time ran out.
int waitAny(Event* const* events, size_t count, uint32_t timeoutMs);
inline int waitAny(std::initializer_list<Event*> events, uint32_t timeoutMs) {
    return waitAny(events.begin(), events.size(), timeoutMs);
}

} // namespace zedra::plat
