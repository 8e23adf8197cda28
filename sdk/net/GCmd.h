// Requests of the Ethernet transport: one request (GCmd), the result a caller
// waits on (GRes) and the queue with one request in flight (GQueue) that the
// manager and every command channel are built on.
#pragma once
#include "platform/sync/Event.h"
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace zedra {

// Finished once, by the manager thread (or a cancel); waited on by a caller.
// Waits run on the platform clock, so tests can hold time still.
class GRes {
public:
    void finish(int32_t code);
    // true when finished within timeoutMs.
    bool wait(uint32_t timeoutMs) { return done_.wait(timeoutMs); }
    int32_t result() const { return result_.load(); }

private:
    std::atomic<int32_t> result_{0};
    plat::Event done_{true, false};
};

struct GCmd {
    uint32_t id = 0;
    int32_t val[4] = {};
    uint8_t kind = 'P';
    uint8_t openNumber = 0;
    // Cleared by a waiter that gave up, so the request is not sent again.
    std::atomic<bool> waits{false};
    uint16_t timeout = 15;
    uint16_t retry = 0;
    uint16_t sendsPerTry = 1;
    uint16_t expected = 0xFFFF;
    uint64_t lastSend = 0, firstSend = 0;
    uint32_t seq = 0;
    std::vector<uint8_t> data; // written by the manager thread until the result is finished
    std::shared_ptr<GRes> result;
    // Manager requests: the adapter to send through, and the addresses a
    // reply may come from (the camera's, and for an IP change its new one).
    uint8_t nicMac[6] = {};
    uint32_t peer = 0, peerAlt = 0;
};
using GCmdPtr = std::shared_ptr<GCmd>;

class GQueue {
public:
    GQueue();
    virtual ~GQueue();
    GQueue(const GQueue&) = delete;
    GQueue& operator=(const GQueue&) = delete;

    virtual void onStatus(const uint8_t* /*datagram*/, size_t /*length*/) {}

    uint16_t timeoutMs() const { return timeout_.load(); }
    uint16_t retryLimit() const { return retry_; }

protected:
    std::deque<GCmdPtr> queue_; // guarded by the owner's mutex
    GCmdPtr current_;           // the manager thread's alone
    uint32_t seq_ = 0;          // guarded by the owner's mutex
    std::atomic<uint16_t> timeout_; // a local request may change it
    uint16_t retry_;
};

// Tries and time-outs are doubled while the maintenance trace flag is set.
uint32_t gigeFactor();

} // namespace zedra
