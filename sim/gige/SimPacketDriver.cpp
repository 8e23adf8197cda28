/*
 * Answers a device file's control requests by tapping a simulated network and assembling the
 * stream's packets into frames, straight in memory the caller bound. The host's adapter has to be
 * selected before the bind, which records the stream layout, buffers, shared block and endpoints
 * and then installs the tap. From there packets arrive on the sender's thread and fill a buffer
 * from the free list. A full frame becomes a queued event, which the caller fetches with one
 * request, giving the buffer back with another. One mutex per handle serialises packets against
 * those requests, while the options and the frame counter are shared by all handles.
 */
#include "sim/gige/SimPacketDriver.h"
#include "platform/devio/DeviceFile.h"
#include "platform/net/UdpSocket.h"
#include "platform/sync/Event.h"
#include "sdk/net/GigeProtocol.h"
#include "sim/gige/SimGigeNetwork.h"
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace zedra::sim {

using namespace gige;

namespace {

std::mutex g_optMutex;
SimPacketDriverOptions g_options;
// Atomic because each handle raises it under its own mutex, which excludes no other handle.
std::atomic<uint32_t> g_frames{0};

// Returns a copy, so one request works with one consistent set of options even if they are
// replaced meanwhile.
SimPacketDriverOptions options()
{
    std::lock_guard lock(g_optMutex);
    return g_options;
}

// What one open handle of the driver holds: the adapter chosen and, once
// bound, one stream. The network's tap reaches it through a weak reference,
// so a closed handle is never called.
class DriverState : public std::enable_shared_from_this<DriverState> {
public:
    ~DriverState()
    {
        if (bound_) SimGigeNetwork::instance().clearTap(local_);
    }

    uint32_t ioControl(uint32_t code, const void* in, uint32_t inLen, void* out, uint32_t outLen, uint32_t* returned)
    {
        if (returned) *returned = 0;
        // Taken afresh for each request, so options installed later also reach handles that are
        // already open.
        const SimPacketDriverOptions o = options();
        switch (code) {
        case kDrvSelect: {
            if (!in || inLen < 6) return plat::kErrorInvalidParameter;
            if (o.busy) return plat::kErrorBusy;
            if (o.notBound || std::memcmp(in, SimGigeNetwork::instance().hostMac(), 6) != 0) return plat::kErrorNotFound;
            selected_ = true;
            return 0;
        }
        case kDrvVersion: {
            if (!out || outLen < 12) return plat::kErrorInvalidParameter;
            auto* v = static_cast<uint8_t*>(out);
            wr32(v, o.apiLevel);
            wr32(v + 4, 2);
            wr32(v + 8, 7);
            if (returned) *returned = 12;
            return 0;
        }
        case kDrvBind:
            if (o.bindError) return o.bindError;
            return bind(static_cast<const uint8_t*>(in), inLen);
        case kDrvPut:
            return in && inLen >= 8 ? 0 : plat::kErrorInvalidParameter;
        case kDrvStats: {
            if (!out || outLen < kDriverStatsBytes) return plat::kErrorInvalidParameter;
            std::lock_guard lock(m_);
            auto* s = static_cast<uint8_t*>(out);
            std::memset(s, 0, kDriverStatsBytes);
            wr64(s, recv_);
            wr32(s + 16, total_);
            wr32(s + 24, acks_);
            return 0;
        }
        case kDrvTiming:
            if (out && outLen >= 32) std::memset(out, 0, 32);
            return 0;
        case kDrvNextEvent:
            return nextEvent(o);
        case kDrvRequeue:
            return requeue();
        default:
            return plat::kErrorInvalidParameter;
        }
    }

private:
    // One frame being collected. buffer is an index into buffers_, have marks the packets by
    // number and count is how many distinct ones came. length stays 0 until the highest packet
    // number arrives, since only that packet shows where the frame ends.
    struct Assembly {
        uint32_t buffer = 0, total = 0, count = 0, length = 0;
        std::vector<bool> have;
    };

    // The addresses in the request are kept as raw pointers and not owned, so the caller must keep
    // the buffers, the shared block and the wake event alive while the handle is bound.
    uint32_t bind(const uint8_t* r, uint32_t n)
    {
        if (!selected_ || !r || n < kBindFixedBytes) return plat::kErrorInvalidParameter;
        const uint32_t count = rd32(r + kBindCount);
        if (n < kBindFixedBytes + kBindPerBuffer * count) return plat::kErrorInvalidParameter;
        std::lock_guard lock(m_);
        hsize_ = rd32(r + kBrHsize);
        dsize_ = rd32(r + kBrDsize);
        // Header kind 1 puts two extra bytes before each stream header; onPacket skips them before
        // it reads the header.
        lead_ = rd32(r + kBrHeaderKind) == 1 ? 2 : 0;
        open_ = r[kBrOpenNumber];
        frameBytes_ = rd32(r + kBindFrameBytes);
        std::memcpy(&local_.addr, r + kBrLocalIp, 4);
        uint16_t port;
        std::memcpy(&port, r + kBrLocalPort, 2);
        local_.port = ntohs(port);
        std::memcpy(&camera_.addr, r + kBrCameraIp, 4);
        std::memcpy(&port, r + kBrCameraPort, 2);
        camera_.port = ntohs(port);
        shared_ = reinterpret_cast<uint8_t*>(uintptr_t(rd64(r + kBindSharedBlock)));
        wake_ = reinterpret_cast<plat::Event*>(uintptr_t(rd64(r + kBrWakeEvent)));
        buffers_.clear();
        free_.clear();
        for (uint32_t i = 0; i < count; ++i) {
            buffers_.push_back(reinterpret_cast<uint8_t*>(uintptr_t(rd64(r + kBindBufferData + kBindPerBuffer * i))));
            // All buffers start free. The index doubles as the tag that nextEvent reports and
            // requeue expects back.
            free_.push_back(i);
        }
        socket_.open(false);
        socket_.bind({SimGigeNetwork::instance().hostAddr(), 0});
        bound_ = true;
        std::weak_ptr<DriverState> self = weak_from_this();
        SimGigeNetwork::instance().setTap(local_, [self](const uint8_t* d, size_t len, const plat::Ipv4Endpoint&) {
            // The locked pointer also keeps the state alive until onPacket returns, should the
            // handle close during the call.
            if (auto s = self.lock()) s->onPacket(d, len);
        });
        return 0;
    }

    void send(uint8_t kind, uint32_t a, uint32_t b = 0, uint32_t c = 0)
    {
        uint8_t p[kMinDatagram] = {kMagic0, kMagic1, open_, kind};
        wr32(p + 4, a);
        wr32(p + 8, b);
        wr32(p + 12, c);
        socket_.sendTo(p, sizeof p, camera_);
    }

    // Joins neighbouring gaps into one request with both ends inclusive. With 6 packets of which 0
    // and 3 arrived, it asks for 1 to 2 and then for 4 to 5.
    void askMissing(uint32_t fno, const Assembly& a)
    {
        for (uint32_t i = 0; i < a.total;) {
            if (a.have[i]) {
                ++i;
                continue;
            }
            uint32_t last = i;
            while (last + 1 < a.total && !a.have[last + 1]) ++last;
            send(kStreamLostReq, fno, i, last);
            i = last + 1;
        }
    }

    // On the camera's sending thread.
    void onPacket(const uint8_t* d, size_t n)
    {
        std::lock_guard lock(m_);
        ++recv_;
        // An acknowledge from the camera is told from picture data by its length: it is too short
        // for a header plus one payload byte. With the default 16-byte header and no lead, that
        // means 8 to 16 bytes.
        if (n >= 8 && d[0] == kMagic0 && d[1] == kMagic1 && d[3] == kStreamAck && n < lead_ + hsize_ + 1) {
            ++acks_;
            const uint32_t fno = rd32(d + 4);
            // Only frames with at least one packet received have an entry, so nothing is asked for
            // a frame that was lost whole.
            for (auto& [f, a] : frames_)
                if (f <= fno) askMissing(f, a);
            return;
        }
        if (n <= lead_ + hsize_) return;
        const uint8_t* h = d + lead_;
        if (h[0] != kMagic0 || h[1] != kMagic1) return;
        const uint32_t fno = rd32(h + 4), pno = rd32(h + 8), total = rd32(h + 12);
        // done_ starts at 0, so frame numbers must start at 1 and rise. Late packets of finished
        // or given-up frames end here and cannot start a new assembly.
        if (fno <= done_ || pno >= total) return;
        auto it = frames_.find(fno);
        if (it == frames_.end()) {
            if (free_.empty()) return; // no buffer: the frame is lost
            Assembly a;
            a.buffer = free_.front();
            free_.pop_front();
            a.total = total;
            a.have.assign(total, false);
            it = frames_.emplace(fno, std::move(a)).first;
        }
        Assembly& a = it->second;
        // A packet resent after it had arrived must not count twice, or the frame would complete
        // with a hole in it.
        if (a.have[pno]) return;
        const size_t len = n - lead_ - hsize_;
        // The place follows from the packet number, so packets may come in any order. With 1408
        // bytes a packet, number 2 starts at 2816, and if it is the last and carries 500 bytes,
        // the length is 3316.
        const size_t at = size_t(pno) * dsize_;
        if (at + len <= frameBytes_) std::memcpy(buffers_[a.buffer] + at, h + hsize_, len);
        a.have[pno] = true;
        ++a.count;
        if (pno == total - 1) a.length = uint32_t(at + len);
        if (a.count < a.total) return;
        done_ = fno;
        // The event takes its values before the erase below, which destroys the entry that a
        // refers to.
        events_.push_back({fno, a.length, a.buffer});
        frames_.erase(it);
        // Older frames still in assembly are given up.
        for (auto o = frames_.begin(); o != frames_.end();) {
            if (o->first < fno) {
                // Without this the buffer of each given-up frame would stay out of use.
                free_.push_back(o->second.buffer);
                o = frames_.erase(o);
            } else {
                ++o;
            }
        }
        ++total_;
        ++g_frames;
        send(kStreamAck, fno);
        // Set after the event is queued, so a host that wakes finds the frame in nextEvent.
        if (wake_) wake_->set();
    }

    uint32_t nextEvent(const SimPacketDriverOptions& o)
    {
        std::lock_guard lock(m_);
        if (!shared_) return plat::kErrorInvalidParameter;
        std::memset(shared_, 0, 32);
        // The status goes where a frame event has its number, and frames already queued stay in
        // the queue.
        if (o.fatalStatus) {
            wr32(shared_ + 8, o.fatalStatus);
            return 0;
        }
        if (events_.empty()) return 0; // status 0: nothing happened
        const Event e = events_.front();
        events_.pop_front();
        wr32(shared_, kDrvEventFrame);
        wr32(shared_ + 8, e.fno);
        wr32(shared_ + 12, e.length);
        wr64(shared_ + 16, uint64_t(reinterpret_cast<uintptr_t>(buffers_[e.buffer])));
        // With tagOffset 100, buffer 3 of 4 is reported as 103 beside its true address, and
        // requeue refuses that tag.
        wr64(shared_ + 24, e.buffer + o.tagOffset);
        return 0;
    }

    // Reads the pointer and tag from offset 32 on, just past the 32 bytes that nextEvent clears.
    // Both have to name the same buffer before it is free again.
    uint32_t requeue()
    {
        std::lock_guard lock(m_);
        if (!shared_) return plat::kErrorInvalidParameter;
        const uint64_t ptr = rd64(shared_ + 32), tag = rd64(shared_ + 40);
        if (tag >= buffers_.size() || uint64_t(reinterpret_cast<uintptr_t>(buffers_[size_t(tag)])) != ptr)
            return plat::kErrorInvalidParameter;
        free_.push_back(uint32_t(tag));
        return 0;
    }

    struct Event {
        uint32_t fno, length, buffer;
    };
    std::mutex m_;
    bool selected_ = false, bound_ = false;
    uint32_t hsize_ = 16, dsize_ = 1408, lead_ = 0, frameBytes_ = 0;
    uint8_t open_ = 0;
    plat::Ipv4Endpoint local_, camera_;
    plat::UdpSocket socket_;
    uint8_t* shared_ = nullptr;
    plat::Event* wake_ = nullptr;
    std::vector<uint8_t*> buffers_;
    std::deque<uint32_t> free_;
    std::map<uint32_t, Assembly> frames_;
    std::deque<Event> events_;
    uint32_t done_ = 0;
    uint64_t recv_ = 0;
    uint32_t total_ = 0, acks_ = 0;
};

class DriverHandle final : public plat::DeviceFile {
public:
    uint32_t ioControl(uint32_t code, const void* in, uint32_t inLen, void* out, uint32_t outLen,
                       uint32_t* returned) override
    {
        return state_->ioControl(code, in, inLen, out, outLen, returned);
    }

private:
    // Must be owned by a shared_ptr: bind calls weak_from_this, which gives an empty pointer
    // otherwise, and the tap would then drop all packets.
    std::shared_ptr<DriverState> state_ = std::make_shared<DriverState>();
};

} // namespace

// The options are stored before the device is registered, so the first request on a new handle
// already sees them.
void installPacketDriver(const SimPacketDriverOptions& o)
{
    {
        std::lock_guard lock(g_optMutex);
        g_options = o;
    }
    plat::registerDevice(kDriverName, [](uint32_t& error) -> std::unique_ptr<plat::DeviceFile> {
        error = 0;
        return std::make_unique<DriverHandle>();
    });
}

void removePacketDriver() { plat::unregisterDevice(kDriverName); }

uint32_t packetDriverFrames() { return g_frames.load(); }

} // namespace zedra::sim
