// Bulk frame reads: several block reads stay queued on the stream endpoint,
// completed in issue order, checked for length and copied into the frame.
#include "sdk/runtime/Trace.h"
#include "sdk/usb/SensorFamilies.h"
#include "platform/time/Clock.h"
#include <cstring>
#include <deque>

namespace zedra {

// Accepts the next block in sequence. Its place in the frame comes from the count of blocks
// received so far, so completions must be passed in issue order. A refused block leaves the count
// unchanged.
bool CUsb::OnGrabPacket(GrabState& g, uint32_t slot)
{
    const uint32_t k = g.received.load() + 1;
    if (k > g.blockCount) return false; // more blocks than the frame holds: never past its end
    const uint32_t expected = k == g.blockCount ? g.lastBytes : g.blockSize;
    const uint32_t got = g.slotBytes[slot];
    if (got != expected) {
        ZTRACE_DEBUG("%s: bad, read = %u, length = %u, return = %u", "OnGrabPacket", got, expected, 1u);
        return false;
    }
    if (expected) std::memcpy(g.destination + size_t(k - 1) * g.blockSize, buffers_[slot], expected);
    g.received.fetch_add(1);
    ZTRACE_VERBOSE("%s: ok, read = %u, length = %u, return = %u", "OnGrabPacket", got, expected, 1u);
    return true;
}

namespace {

// While a frame is being read, a slot is busy from submission until its completion is handled, and
// its buffer belongs to the transfer for that time.
struct SlotSet {
    std::array<std::shared_ptr<plat::UsbTransfer>, CUsb::kMaxSlots> t{};
    std::array<bool, CUsb::kMaxSlots> busy{};
    std::deque<uint32_t> order; // issue order of the slots in flight
};

} // namespace

// Returns 1 for a whole frame, 0 when stopped, given up after retries or drained after an abort,
// timeout or transfer error, -1 on failure, -2 when the device is gone and -3 when the no-packet
// timeout expires. The destination must hold frameSize bytes.
int32_t CUsb::UsbGrabFrame(uint8_t* destination, plat::Event* stop, uint32_t frameSize, uint32_t timeoutMs)
{
    if (!dev_ || !slots_ || !blockSize_ || !destination) return -1;
    const ModelEntry* e = entry();
    // A bridge triples the allowance: a fieldcount of 2 permits 6 restarts. A missing or zero
    // fieldcount counts as 1.
    const int32_t retryLimit = int32_t(e && e->fieldcount ? e->fieldcount : 1) * (bridge_ ? 3 : 1);
    int32_t retries = 0;
    bool noPacket = false;
    uint32_t timeout = timeoutMs;
    if (noPacketTimeoutMs && !triggerMode) {
        noPacket = true;
        timeout = std::min(noPacketTimeoutMs, timeoutMs);
    }
    std::array<uint32_t, kMaxSlots> bytes{};
    GrabState g;
    g.destination = destination;
    g.frameSize = frameSize;
    g.blockSize = blockSize_;
    if (bridge_) {
        C2630::Calc2630(g);
    } else {
        g.lastBytes = frameSize % blockSize_;
        // With 1024-byte blocks, a 2500-byte frame takes 3 blocks, the last of 452 bytes; a
        // 2048-byte frame also takes 3, the last of 0 bytes.
        g.blockCount = frameSize / blockSize_ + 1; // a whole number of blocks ends with an empty one
    }
    g.slotBytes = bytes.data();
    ZTRACE_VERBOSE("%s: blocksize = %u, framesize = %u, timeout = %u, blocknum = %u, lastbytes = %u", "UsbGrabFrame",
                   blockSize_, frameSize, timeout, g.blockCount, g.lastBytes);

    const uint8_t ep = uint8_t(bulkEndpoint_ | 0x80);
    SlotSet s;
    uint32_t issued = 0;

    auto finalDrain = [&]() -> int32_t {
        // Reads left queued are cancelled so that nothing lands in the slot
        // buffers after we return.
        AbortPipe();
        int32_t r = 0;
        for (uint32_t i = 0; i < slots_; ++i) {
            if (!s.busy[i]) continue;
            // A cancelled read gets 5 seconds to finish. One that does not turns the result into
            // -1, but the others are still waited for.
            if (!s.t[i]->completion().wait(5000)) r = -1;
            s.busy[i] = false;
        }
        s.order.clear();
        return r;
    };
    // Waits for the queued reads in whatever order they finish and discards their data. A stop or
    // timeout on the way falls back to cancelling them.
    auto drain = [&]() -> int32_t {
        bool first = true;
        for (;;) {
            std::vector<plat::Event*> evs{stop};
            std::vector<uint32_t> ids;
            for (uint32_t i = 0; i < slots_; ++i)
                if (s.busy[i]) {
                    evs.push_back(&s.t[i]->completion());
                    ids.push_back(i);
                }
            if (ids.empty()) return 0;
            // With a long timeout the reads are cancelled at once, since waiting for them to end
            // by themselves could hold up the caller for that long.
            if (first && timeout > 5000) AbortPipe();
            first = false;
            const int w = plat::waitAny(evs.data(), evs.size(), timeout);
            if (w == 0) return finalDrain();
            if (w > 0) {
                // Event 0 is the stop event, so completions start at 1 and ids is one position
                // behind.
                s.busy[ids[size_t(w - 1)]] = false;
                continue;
            }
            const int32_t r = finalDrain();
            (void)r;
            return -1;
        }
    };
    auto transferError = [&](uint32_t err, int line) -> int32_t {
        ZTRACE_ERROR("%s: errno = %u, line = %d, blocksize = %u, framesize = %u, timeout = %u, blocknum = %u",
                     "UsbGrabFrame", err, line, blockSize_, frameSize, timeout, g.blockCount);
        if (err == plat::kErrOperationAborted) return drain();
        if (IsDeviceGone(err)) {
            finalDrain();
            return -2;
        }
        // The budget is kept across calls and refilled by a successful transfer, so it limits
        // failures in a row: with 4 slots, 5 recoveries are allowed before the call gives up.
        if (recoveryBudget_ <= 0) {
            finalDrain();
            return -1;
        }
        --recoveryBudget_;
        AbortPipe();
        plat::sleepMs(20);
        ResetPipe();
        plat::sleepMs(50);
        if (IsDeviceGone(plat::kErrGenFailure)) {
            finalDrain();
            return -2;
        }
        return drain();
    };

    while (g.received.load() < g.blockCount) {
        // Reads are queued only up to the frame's block count, so none is issued for the following
        // frame.
        for (uint32_t i = 0; i < slots_ && issued < g.blockCount; ++i) {
            if (s.busy[i]) continue;
            s.t[i] = dev_->submitBulkIn(ep, buffers_[i], blockSize_);
            s.busy[i] = true;
            s.order.push_back(i);
            ++issued;
        }
        if (s.order.empty()) return -1;
        // Only the oldest read is waited for, even if a later one finishes first, because
        // OnGrabPacket places blocks by their count.
        const uint32_t slot = s.order.front();
        const int w = plat::waitAny({stop, &s.t[slot]->completion()}, timeout);
        if (w == 0) {
            finalDrain();
            return 0;
        }
        if (w == plat::kWaitTimeout) {
            AbortPipe();
            plat::sleepMs(20);
            ZTRACE_DEBUG("%s", "ResetPipe");
            ResetPipe();
            plat::sleepMs(30);
            if (noPacket) {
                finalDrain();
                return -3;
            }
            return drain();
        }
        if (w != 1) {
            finalDrain();
            return -1;
        }
        s.order.pop_front();
        s.busy[slot] = false;
        const plat::UsbResult r = s.t[slot]->result();
        if (!r.ok) return transferError(r.error, __LINE__);
        recoveryBudget_ = int32_t(slots_) + 1;
        // The empty block that can end a frame is not counted as a good packet.
        if (r.transferred) ++goodPackets_;
        bytes[slot] = r.transferred;
        if (OnGrabPacket(g, slot)) continue;
        ++badPackets_;
        if (retries >= retryLimit) {
            ZTRACE_DEBUG("%s: retry give up, %d >= %d", "UsbGrabFrame", retries, retryLimit);
            drain();
            return 0;
        }
        ++frameRetries_;
        ++retries;
        ZTRACE_DEBUG("%s: retry = %d", "UsbGrabFrame", retries);
        // The reads still queued become the first blocks of the next frame.
        g.received = 0;
        // If 3 reads are still queued, they count as issued, so the loop submits just blockCount -
        // 3 more. Starting from 0 would request more blocks than the frame has.
        issued = uint32_t(s.order.size());
        if (bridge_) C2630::Calc2630(g);
    }
    return 1;
}

} // namespace zedra
