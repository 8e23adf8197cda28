// The stream engine's construction, the receive thread and its socket path:
// reassembly in four baskets, lost-packet requests (a gap at once, the tail
// of a frame on the camera's status packets), frame ordering by the wait
// percent, and the hand-on of complete frames.
#include "sdk/net/GEng.h"
#include "platform/time/Clock.h"
#include "sdk/core/PixelFormats.h"
#include "sdk/net/GNic.h"
#include "sdk/net/GSock.h"
#include "sdk/net/GigeProtocol.h"
#include "sdk/runtime/ProcessConfig.h"
#include "sdk/runtime/Trace.h"
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace zedra {

using namespace gige;

namespace {

constexpr uint64_t bit(int n) { return uint64_t(1) << n; }

// Formats 12 and 19 are tested before the general depth rule and round up to a multiple of 16
// bytes. For 10 x 10 pixels, format 12 gives 150, rounded to 160, and format 19 gives 125, rounded
// to 128. The product is formed in 64 bits so that it cannot overflow on the way.
uint32_t imageBytes(uint32_t width, uint32_t height, uint8_t fmt)
{
    const uint64_t c = uint64_t(width) * height;
    uint64_t b;
    if (fmt == 7 || fmt == 8) b = 3 * c;
    else if (fmt == 12) b = (3 * c / 2 + 15) & ~uint64_t(15);
    else if (fmt == 19) b = (10 * c / 8 + 15) & ~uint64_t(15);
    else if (pixelFormatInfo(fmt).bits > 8 || fmt == 6 || fmt == 11) b = 2 * c;
    else b = c;
    return uint32_t(b);
}

// The first set flag of 46, 47 and 48 decides, and the ranges include their lower end only: with
// bit 46 set, 2500 gives 12 and 5000 gives 16. Without any of the three the speed is not looked
// at.
uint32_t receiveBufferMiB(uint64_t flags, uint32_t mbps)
{
    if (flags & bit(46)) {
        if (mbps >= 1000 && mbps < 2000) return 8;
        if (mbps >= 2000 && mbps < 5000) return 12;
        if (mbps >= 5000 && mbps < 10000) return 16;
        return 24;
    }
    if (flags & bit(47)) {
        if (mbps >= 1000 && mbps < 2000) return 8;
        if (mbps >= 2000 && mbps < 5000) return 12;
        return 16;
    }
    if (flags & bit(48)) return (mbps >= 1000 && mbps < 2000) ? 8 : 12;
    return 8;
}

void realSleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

const char* stateName(int32_t s)
{
    switch (s) {
    case GEng::kStop: return "stop";
    case GEng::kInterrupting: return "interrupting";
    case GEng::kInterrupted: return "interrupted";
    case GEng::kRun: return "run";
    default: return "na";
    }
}

} // namespace

// Order matters here: sizes come first, then the driver check that chooses the path, then sockets,
// then packet memory or the driver's buffers, and the thread last. A negative result_ skips the
// steps after it, and no thread is started.
GEng::GEng(GCam& cam, const GStreamSetup& s)
    : cam_(cam), res_(s.resolution), fmt_(s.pixelFormat), waitPercent_(std::min<uint32_t>(s.waitPercent, 100))
{
    const GDesc& d = cam.desc();
    hsize_ = uint32_t(cam.hsize());
    dsize_ = uint32_t(cam.dsize());
    headerOffset_ = d.headerKind == 1 ? 2 : 0;
    nodeSize_ = hsize_ + dsize_ + 64;
    const GResolution* r = res_ < d.resolutions.size() ? &d.resolutions[res_] : nullptr;
    // A resolution index outside the list adds no image bytes, which leaves just the extra part of
    // at least 8192.
    frameBytes_ = (r ? imageBytes(r->width, r->height, fmt_) : 0) + std::max<uint32_t>(d.extrabytes, 8192);
    const ProcessConfig& pc = processConfig();

    uint32_t err = 0;
    drv_ = plat::openDevice(std::string("\\\\.\\") + kDriverName, err);
    loss_ = pc.gvspLost.load();
    lossThreshold_ = uint32_t(loss_.load()) * 65535u;
    ZTRACE_DEBUG("%s: sid = %s, res = %hhu, format = %hhu, wait percent = %u", "GEng", cam.info().sid.c_str(), res_,
                 fmt_, waitPercent_.load());

    // The start packet: stream parameters and the sensor window.
    const uint8_t open = cam.openNumber();
    startPkt_.assign(kStartPacketFixed, 0);
    startPkt_[0] = kMagic0;
    startPkt_[1] = kMagic1;
    startPkt_[2] = open;
    startPkt_[3] = kStreamStart;
    startPkt_[4] = res_;
    startPkt_[5] = pixelFormatInfo(fmt_).bits > 8 ? 1 : 0;
    startPkt_[6] = packetSizeCode(dsize_);
    startPkt_[7] = fmt_;
    wr16(&startPkt_[8], uint16_t(s.left));
    wr16(&startPkt_[10], uint16_t(s.top));
    wr16(&startPkt_[12], uint16_t(s.right - s.left));
    wr16(&startPkt_[14], uint16_t(s.bottom - s.top));
    // Windows beyond what fits in 1500 bytes are left out. At 8 bytes each there can be at most
    // 187, so the count fits its single byte.
    const size_t nwin = std::min<size_t>(s.windows.size(), (1500 - kStartPacketFixed) / 8);
    startPkt_[17] = uint8_t(nwin);
    ZTRACE_DEBUG("%s: mtu = %hhu, res = %hhu, bitdepth = %hhu", "startpkt", startPkt_[6], res_, startPkt_[5]);
    ZTRACE_DEBUG("%s: roi, left = %hu, top = %hu, width = %hu, height = %hu", "startpkt", uint16_t(s.left),
                 uint16_t(s.top), uint16_t(s.right - s.left), uint16_t(s.bottom - s.top));
    for (size_t i = 0; i < nwin; ++i) {
        const auto& w = s.windows[i];
        uint8_t rect[8];
        for (int k = 0; k < 4; ++k) wr16(rect + 2 * k, uint16_t(w[size_t(k)]));
        startPkt_.insert(startPkt_.end(), rect, rect + 8);
        ZTRACE_DEBUG("%s: roiN, left = %hu, top = %hu, right = %hu, bottom = %hu", "startpkt", uint16_t(w[0]),
                     uint16_t(w[1]), uint16_t(w[2]), uint16_t(w[3]));
    }

    if (drv_) checkdrv();
    else ZTRACE_ERROR("%s: open nflowdrv failed, errno = %u", "GEng", err);

    const GNic& nic = *cam.nic();
    uint32_t camAddr = 0;
    if (result_ >= 0 && plat::parseIpv4(cam.info().ip, camAddr)) {
        const plat::Ipv4Endpoint camera{camAddr, d.streamPort};
        data_ = socknew(nic.address, false);
        // Each failed step closes the socket, so valid() afterwards means created, with a known
        // local address and connected to the camera.
        if (data_.valid() && data_.localAddress(local_) != 0) data_.close();
        if (data_.valid() && sockconn(data_, camera) != 0) data_.close();
        if (data_.valid()) {
            ZTRACE_DEBUG("%s: host = %s:%hu, camera = %s:%hu", "GEng", plat::ipv4Text(local_.addr).c_str(), local_.port,
                         cam.info().ip.c_str(), d.streamPort);
            // Acknowledgements and lost-packet requests go to the adapter's own broadcast.
            if (nic.broadcast.addr) {
                bcast_ = socknew(nic.address, true);
                if (bcast_.valid()) sockconn(bcast_, {nic.broadcast.addr, d.streamPort});
            }
        }
    }
    if (result_ >= 0) {
        // Rounds up to a multiple of 32 with at least 4 packets to spare over the whole quotient.
        // A frame of 2081792 bytes at 1408 per packet gives 1478, plus 35 is 1513, and the result
        // is 1504.
        capacity_ = (frameBytes_ / dsize_ + 35) / 32 * 32;
        const int32_t n = pc.gvspForwardLostNum;
        // A negative setting is a packet count, zero means one percent of the capacity and a
        // positive one divides the capacity. For 1504 packets, -20 gives 20, 0 gives 15 and 4
        // gives 376. The result can be 0 for a small capacity, which datapkt tests before using it
        // as a divisor.
        forwardLostNum_ = n < 0 ? uint32_t(-n) : n == 0 ? capacity_ / 100 : capacity_ / uint32_t(n);
        ZTRACE_DEBUG("%s: gsize = %u, maxnum = %u, mem = %u, forwadlostnum = %u", "GEng", nodeSize_, capacity_,
                     uint32_t(uint64_t(4) * capacity_ * nodeSize_), forwardLostNum_);
    }
    if (result_ >= 0 && !driverPath()) {
        const uint32_t mib = receiveBufferMiB(cam.model() ? cam.model()->flag : 0, nic.speed);
        ZTRACE_DEBUG("%s: recvBufSize = %dM", "GEng", int(mib));
        if (data_.valid())
            if (const int e = data_.setReceiveBuffer(int(mib << 20))) ZTRACE_ERROR("%s: errno = %u", "socksetopt", uint32_t(e));
        // Four baskets of capacity_ packets each. The nodes are one block cut into equal pieces,
        // and pkts_ is never resized after this, because the free list and the slots hold pointers
        // into it.
        const size_t nodes = size_t(4) * capacity_;
        nodes_.reset(new (std::nothrow) uint8_t[nodes * nodeSize_]);
        if (!nodes_) {
            ZTRACE_ERROR("%s: out of memory, size = %u", "GEng", uint32_t(nodes * nodeSize_));
            result_ = ZC_E_OUTOFMEMORY;
        } else {
            pkts_.resize(nodes);
            for (size_t i = 0; i < nodes; ++i) {
                GPkt& p = pkts_[i];
                p.datagram = nodes_.get() + i * nodeSize_;
                p.header = p.datagram + headerOffset_;
                p.payload = p.datagram + hsize_;
                p.next = free_;
                free_ = &p;
            }
            // Slots are sized once to the full capacity; datapkt refuses larger packet numbers, so
            // they are indexed without a further check.
            for (Basket& b : baskets_) b.slots.assign(capacity_, nullptr);
        }
    }
    if (result_ >= 0 && driverPath()) result_ = binddrv(s.buffers, s.count);
    if (result_ >= 0) {
        rng_.seed(uint32_t(plat::perfCounter()));
        // Started in the body and as the last step, since loop() at once uses the start packet,
        // the sockets, the free list and members declared after thread_.
        thread_ = std::thread([this] { loop(); }); // throws std::system_error when no thread can start
    }
}

GEng::~GEng()
{
    ZTRACE_DEBUG("%s: %s", "~GEng", cam_.id().c_str());
    // The socket loop tests state_ on each turn, so this is what lets the join below come to an
    // end.
    state_ = kStop;
    if (thread_.joinable()) {
        if (std::this_thread::get_id() == thread_.get_id()) thread_.detach();
        else thread_.join();
    }
    ZTRACE_DEBUG("%s: %s, totalframe = %u, recv = %llu, backwardlost = %llu, forwardlost = %llu, ack = %u, drop = %u, "
                 "discard = %u, duplicated = %llu, beind = %llu",
                 "~GEng", cam_.info().ip.c_str(), stats_.totalFrames.load(), (unsigned long long)stats_.recv.load(),
                 (unsigned long long)stats_.backwardLost.load(), (unsigned long long)stats_.forwardLost.load(),
                 stats_.ack.load(), stats_.drop.load(), stats_.discard.load(),
                 (unsigned long long)stats_.duplicated.load(), (unsigned long long)stats_.behind.load());
}

uint32_t GEng::now100us() const
{
    // Packet timing is network timing: the real monotonic clock, in 100 us units.
    using namespace std::chrono;
    // The 32-bit count wraps after about five days. Times are therefore compared only by unsigned
    // difference, which stays right across the wrap: from 4294967290 to 5 is 11 units.
    return uint32_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count() / 100);
}

// May be called from other threads, so it only sets atomics that the receive thread picks up. An
// unknown code changes nothing here but is still passed to the driver, and the driver gets the
// value as given, not the clamped one.
void GEng::put(uint32_t code, uint32_t value)
{
    switch (code) {
    case kStreamWaitPercent:
        waitPercent_ = std::min<uint32_t>(value, 100);
        ZTRACE_DEBUG("%s: wait percent = %d", "put", int(value));
        break;
    case kStreamFlush:
        // Only a flag: the baskets and the free list have no lock and belong to the receive
        // thread, which does the dropping itself.
        flush_ = true;
        ZTRACE_DEBUG("%s: flush", "put");
        break;
    case kStreamPause:
        pause_ = value != 0;
        ZTRACE_DEBUG("%s: pause = %d", "put", int(value != 0));
        break;
    case kStreamLost:
        loss_ = uint16_t(std::min<uint32_t>(value, 10000));
        // The loss is in parts per 10000. The product is formed here once, so that the receive
        // loop needs no division for each packet.
        lossThreshold_ = uint32_t(loss_.load()) * 65535u;
        ZTRACE_DEBUG("%s: lost = %d", "put", int(value));
        break;
    default:
        break;
    }
    // The flush reaches the driver from the receive thread.
    if (drv_ && driverPath() && code != kStreamFlush) putDriver(code, value);
}

// A handshake with the receive thread: entering asks for kInterrupting and waits until the loop
// has answered with kInterrupted. A stop during the wait also ends it, with false. Entering
// succeeds only from kRun, so a second enter returns false; leaving returns true whatever the
// state was.
bool GEng::interrupt_grab(bool enter)
{
    // The receive thread is the one that must answer, so waiting here on that thread would never
    // end.
    if (std::this_thread::get_id() == threadId_) {
        ZTRACE_DEBUG("%s: ignore, wrong thread", "interrupt_grab");
        return false;
    }
    ZTRACE_DEBUG("%s: enter = %d, eloop = %s", "interrupt_grab", int(enter), stateName(state_.load()));
    bool ok = false;
    if (!enter) {
        int32_t s = kInterrupted;
        state_.compare_exchange_strong(s, kRun);
        ok = true;
    } else {
        int32_t s = kRun;
        if (state_.compare_exchange_strong(s, kInterrupting)) {
            while (state_.load() == kInterrupting) realSleepMs(2);
            ok = state_.load() == kInterrupted;
        }
    }
    ZTRACE_DEBUG(ok ? "%s: <--, true, eloop = %s" : "%s: <--, false, eloop = %s", "interrupt_grab",
                 stateName(state_.load()));
    return ok;
}

// On the driver path the counters come from the driver's reply and the local ones are not used. If
// the request fails, out keeps what the caller had in it.
void GEng::statistics(StreamStats& out)
{
    if (driverPath()) {
        uint8_t raw[kDriverStatsBytes] = {};
        uint32_t got = 0;
        const uint32_t err = drv_ ? drv_->ioControl(kDrvStats, nullptr, 0, raw, sizeof raw, &got) : plat::kErrorNotFound;
        if (err) {
            ZTRACE_ERROR("%s: errno = %u", "statdrv", err);
            return;
        }
        out.recv = rd64(raw);
        out.forwardLost = rd64(raw + 8);
        out.totalFrames = rd32(raw + 16);
        out.discard = rd32(raw + 20);
        out.ack = rd32(raw + 24);
        out.drop = rd32(raw + 28);
        out.duplicated = rd64(raw + 32);
        out.behind = rd64(raw + 40);
        out.backwardLost = rd64(raw + 48);
        return;
    }
    out.recv = stats_.recv.load();
    out.forwardLost = stats_.forwardLost.load();
    out.backwardLost = stats_.backwardLost.load();
    out.totalFrames = stats_.totalFrames.load();
    out.discard = stats_.discard.load();
    out.ack = stats_.ack.load();
    out.drop = stats_.drop.load();
    out.duplicated = stats_.duplicated.load();
    out.behind = stats_.behind.load();
}

uint64_t GEng::traffic()
{
    if (driverPath()) {
        // The watchdog's form of the request: zeros with 1 at byte 24.
        uint8_t in[kDriverStatsBytes] = {}, raw[kDriverStatsBytes] = {};
        // The 1 belongs to the request buffer; in the reply the same offset holds the status
        // packet count, which is added to the datagram count below.
        wr32(in + 24, 1);
        uint32_t got = 0;
        if (drv_ && drv_->ioControl(kDrvStats, in, sizeof in, raw, sizeof raw, &got) == 0)
            return rd64(raw) + rd32(raw + 24);
        return 0;
    }
    return stats_.recv.load();
}

// ---- Receive thread --------------------------------------------------------

void GEng::loop()
{
    // Set before anything else, so that interrupt_grab can recognise a call made from within this
    // thread.
    threadId_ = std::this_thread::get_id();
    ZTRACE_DEBUG("%s: send start pkt", "loop");
    sendStart();
    if (driverPath()) loopdrv();
    else loopsock();
    ZTRACE_DEBUG("%s: send stop pkt", "loop");
    // Sent on the same socket as the start packet, after either loop has ended, so a stop by
    // fatal() also tells the camera.
    uint8_t stop[kMinDatagram] = {kMagic0, kMagic1, cam_.openNumber(), kStreamStop};
    socksend(data_, stop, sizeof stop);
}

void GEng::sendStart() { socksend(data_, startPkt_.data(), startPkt_.size()); }

void GEng::sendAck()
{
    uint8_t a[kMinDatagram] = {kMagic0, kMagic1, cam_.openNumber(), kStreamAck};
    // Names the last frame handed on, or 0 after a flush. It is repeated in answer to each status
    // packet, even when no new frame has been completed.
    wr32(a + 4, ackFno_);
    socksend(bcast_, a, sizeof a);
}

// Both ends are included: first = 5 and last = 7 ask for three packets.
void GEng::sendLost(uint32_t fno, uint32_t first, uint32_t last)
{
    uint8_t l[kLostRequestBytes] = {kMagic0, kMagic1, cam_.openNumber(), kStreamLostReq};
    wr32(l + 4, fno);
    wr32(l + 8, first);
    wr32(l + 12, last);
    socksend(bcast_, l, sizeof l);
}

// The free list is a plain stack without a lock: the constructor fills it before the thread
// starts, and after that only the receive thread uses it. Null means that all nodes are held.
GPkt* GEng::takeFree()
{
    GPkt* p = free_;
    if (p) free_ = p->next;
    return p;
}

void GEng::giveBack(GPkt* p)
{
    p->next = free_;
    free_ = p;
}

// Reports once: fatal_ suppresses further events. state_ is set to stop before the event function
// runs, so the callback already sees a stopping engine. Reason 1 arrives as 0x80000001.
void GEng::fatal(uint32_t reason)
{
    if (fatal_) return;
    fatal_ = true;
    ZTRACE_DEBUG("%s: %u", "fatal", reason);
    state_ = kStop;
    if (cam_.openNumber() != 0 && cam_.enterCall()) {
        if (cam_.eventFn()) cam_.eventFn()(0x80000000u | reason, 0, nullptr);
        cam_.leaveCall();
    }
}

void GEng::loopsock()
{
    ZTRACE_DEBUG("%s: <--", "loopsock");
    while (state_.load() != kStop) {
        // exchange clears the flag in the same step as it reads it, so a flush requested during
        // the work below is kept for the next turn. lastFrame_ stays, so frames up to the last one
        // handed on are still refused.
        if (flush_.exchange(false)) {
            ZTRACE_DEBUG("%s: flush", "loopsock");
            dropAll();
            ackFno_ = 0;
            sendAck();
        }
        int32_t s = kInterrupting;
        // Only kInterrupting is turned into kInterrupted. A plain store could overwrite a stop set
        // by another thread in between.
        state_.compare_exchange_strong(s, kInterrupted);
        if (state_.load() == kInterrupted) {
            realSleepMs(2);
            continue;
        }
        if (pause_) dropAll();
        // The node is taken before the receive, so that the datagram lands directly where it stays
        // until its frame is handed on, without a copy.
        GPkt* p = takeFree();
        if (!p) {
            realSleepMs(2);
            continue;
        }
        const int n = data_.recv(p->datagram, hsize_ + dsize_);
        ++recvCalls_;
        if (n < 0) {
            // Saved at once, because later calls may change errno.
            const int err = errno;
            giveBack(p);
            nopkt(err);
        } else {
            everReceived_ = true;
            ++stats_.recv;
            // With a loss of 100 the threshold is 6553500, so draws from 0 to 655 are thrown away,
            // about one percent. Zero switches the simulation off.
            const uint32_t threshold = lossThreshold_.load();
            if (threshold && uint32_t(draw()) * 10000u < threshold) {
                ++stats_.discard; // simulated loss
                // datapkt and ackpkt take over the node when they return true, whether they store
                // it or give it back. After false from both it is still owned here and must be
                // returned exactly once.
                giveBack(p);
            } else if (!datapkt(p, n) && !ackpkt(p, n)) {
                ++stats_.discard;
                giveBack(p);
            }
        }
        if (fatal_) break;
    }
    const unsigned long long pkts = stats_.recv.load();
    if (recvCalls_)
        ZTRACE_DEBUG("%s: -->, recvnum = %llu, recvpkt = %llu, %.2f", "loopsock", (unsigned long long)recvCalls_, pkts,
                     double(pkts) / double(recvCalls_));
    else
        ZTRACE_DEBUG("%s: -->, recvnum = %llu, recvpkt = %llu", "loopsock", (unsigned long long)recvCalls_, pkts);
}

void GEng::nopkt(int err)
{
    if (err == EAGAIN || err == EWOULDBLOCK) {
        // The wait comes first in the test, so it also paces the loop once the stream runs. Until
        // the first datagram has arrived, each wait that ends empty repeats the start packet, in
        // case the earlier one was lost.
        if (data_.waitReadable(5) || everReceived_) return;
        ZTRACE_DEBUG("%s: send start pkt", "nopkt");
        sendStart();
        return;
    }
    // With payloads of 1408 or less this error is not tolerated and falls through to the fatal
    // case at the end.
    if (err == EMSGSIZE && dsize_ > 1408) {
        ++oversize_;
        const uint64_t recv = stats_.recv.load();
        if (oversize_ % 100 == 1) {
            ZTRACE_DEBUG("%s: errcode = %u, maybe jumbo frame, emsgsize = %llu, packet = %llu", "nopkt", uint32_t(err),
                         (unsigned long long)oversize_, (unsigned long long)recv);
            return;
        }
        // Gives up only after more than 100 datagrams, with the whole-number share above 10
        // percent. With 95 received, 10 oversized give 9 and the stream goes on, while 12 give 11
        // and it ends.
        if (recv + oversize_ > 100 && oversize_ * 100 / (recv + oversize_) > 10) {
            ZTRACE_ERROR("%s: errcode = %u, maybe jumbo frame, emsgsize = %llu, packet = %llu", "nopkt", uint32_t(err),
                         (unsigned long long)oversize_, (unsigned long long)recv);
            fatal(2);
        }
        return;
    }
    ZTRACE_ERROR("%s: errno = %u", "nopkt", uint32_t(err));
    fatal(1);
}

// Frame number 0 marks an empty basket, so it is never a match.
GEng::Basket* GEng::basketOf(uint32_t fno)
{
    for (Basket& b : baskets_)
        if (b.fno == fno && fno != 0) return &b;
    return nullptr;
}

GEng::Basket* GEng::freeBasket()
{
    for (Basket& b : baskets_)
        if (b.fno == 0) return &b;
    return nullptr;
}

// The caller has checked pno against total and total against the capacity. Packets missing before
// this first one are not asked for here; forwardPass finds them later. An activity of 0 makes the
// basket normally count as idle until datapkt sets a time.
void GEng::takeBasket(Basket& b, uint32_t fno, GPkt* p, uint32_t pno, uint32_t total)
{
    ZTRACE_VERBOSE("%s: first packet, fno = %u, pno = %u", "datapkt", fno, pno);
    b.fno = fno;
    b.slots[pno] = p;
    b.received = 1;
    b.total = total;
    b.backwardLost = 0;
    b.activity = 0;
}

bool GEng::datapkt(GPkt* p, int length)
{
    const uint8_t* h = p->header;
    if (length <= int(hsize_) || h[0] != kMagic0 || h[1] != kMagic1) return false;
    const uint32_t fno = rd32(h + 4), pno = rd32(h + 8), total = rd32(h + 12);
    // Keeps each later slot index in range, and also refuses a total of 0, as no pno is below it.
    if (total > capacity_ || pno >= total) return false;
    if (pause_) {
        ++stats_.discard;
        giveBack(p);
        return true;
    }
    // Late resends of frames already handed on or passed over end here. Frame 0 does too, since
    // lastFrame_ starts at 0, which keeps that number free to mark empty baskets.
    if (fno <= lastFrame_) {
        ++stats_.behind;
        giveBack(p);
        return true;
    }
    p->payloadLength = uint32_t(length) - hsize_;
    // A packet of a newer frame: the camera has sent all of the older ones,
    // so what they still lack was lost (or its resend is on the way). Their
    // tails are asked for now rather than at the camera's next status
    // packet, which comes only after the whole new frame; with loss a
    // frame then needs several rounds of requests before the next one ends.
    if (fno > newest_) {
        newest_ = fno;
        forwardPass(fno - 1);
    } else if ((++sinceForward_ & 31) == 0) {
        // Reached on every 32nd packet that is not of a newer frame, so requests are repeated even
        // while no new frame begins. The newest frame is left out because its tail may simply not
        // have been sent yet.
        forwardPass(newest_ - 1);
    }
    Basket* b = basketOf(fno);
    if (!b) {
        b = freeBasket();
        if (!b) {
            // Guards the unsigned fno - 4 below. With baskets 7 to 10 taken, a packet of frame 11
            // drops 7, and one of frame 12 drops 7 and 8. A late packet of an old frame may free
            // nothing and is then discarded.
            if (fno > 4) {
                ZTRACE_DEBUG("%s: overflow packet, fno = %u, pno = %u", "datapkt", fno, pno);
                bool dropped = false;
                for (Basket& o : baskets_)
                    if (o.fno && o.fno <= fno - 4) {
                        dropBasket(o);
                        dropped = true;
                    }
                // A complete frame that waited for the ones dropped goes out now.
                if (dropped) handOnReady();
                b = freeBasket();
            }
            if (!b) {
                ZTRACE_DEBUG("%s: basket full, fno = %u, pno = %u", "datapkt", fno, pno);
                ++stats_.discard;
                giveBack(p);
                return true;
            }
        }
        takeBasket(*b, fno, p, pno, total);
        // A frame of one packet is complete with its first.
        if (b->received >= b->total) handOnReady();
        return true;
    }
    if (b->slots[pno]) {
        ++stats_.duplicated;
        giveBack(p);
        return true;
    }
    if (processConfig().checkPacket && fmt_ == 0) checkPacket(*b, p, fno, pno);
    b->slots[pno] = p;
    ++b->received;
    if (b->received < b->total) {
        if (pno > 1 && !b->slots[pno - 1]) {
            // Walks down to the start of the gap. With 0 to 4 present and 8 arriving, first
            // becomes 5, the request covers 5 to 7 and 3 packets are counted. A resend that
            // arrives with its predecessor still missing asks for that gap again.
            uint32_t first = pno - 1;
            while (first > 0 && !b->slots[first - 1]) --first;
            sendLost(fno, first, pno - 1);
            if (countLost_) {
                stats_.backwardLost += pno - first;
                b->backwardLost += pno - first;
            }
        }
        // The time is refreshed only on every forwardLostNum_-th packet, not on each one;
        // forwardPass reads it to tell whether the frame still moves.
        if (forwardLostNum_ && b->received % forwardLostNum_ == 0) b->activity = now100us();
        return true;
    }
    // The oldest complete frame goes first: an older complete one that waited
    // is handed on before this one.
    handOnReady();
    return true;
}

// Purely diagnostic: the payload is compared with that of packet 0 over the shorter of the two
// lengths, and a difference is traced while the packet is kept.
void GEng::checkPacket(const Basket& b, const GPkt* p, uint32_t fno, uint32_t pno)
{
    const GPkt* first = b.slots[0];
    if (!first || pno + 1 >= fno) return;
    const int ret = std::memcmp(p->payload, first->payload, std::min(p->payloadLength, first->payloadLength));
    if (ret != 0)
        ZTRACE_DEBUG("%s: ret = %d, type = %02hhx, fno = %u, pno = %u", "check_packet", ret, p->header[3], fno, pno);
}

// False is returned only for datagrams under 8 bytes, before the node is touched. Anything else is
// consumed and acknowledged, including one with a wrong magic, which is counted as discarded here
// and so not again by the loop.
bool GEng::ackpkt(GPkt* p, int length)
{
    if (length < 8) return false;
    const uint8_t* d = p->datagram;
    if (d[0] == kMagic0 && d[1] == kMagic1) {
        const uint32_t fno = rd32(d + 4);
        if (d[3] == kStreamAck) {
            ++stats_.ack;
            forwardPass(fno);
        } else if (d[3] == kStreamDrop) {
            ++stats_.drop;
            ZTRACE_DEBUG("%s: drop packet, fno = %u", "ackpkt", fno);
            // Includes fno itself. A newer complete frame may have been waiting for one of these,
            // so the ready check must follow.
            dropLess(fno);
            handOnReady();
        }
    } else {
        ++stats_.discard;
    }
    giveBack(p);
    sendAck();
    return true;
}

// The tails of the frames up to fno, once the camera is past them: asked
// for at most once per "GvspForwardLost", each frame only when it has not
// moved on for 1 ms (its resends may still be on the way).
void GEng::forwardPass(uint32_t fno)
{
    const uint32_t now = now100us();
    if (now - lastForward_ < processConfig().gvspForwardLost) return;
    uint32_t asked = 0;
    for (Basket& b : baskets_)
        if (b.fno && b.fno <= fno && b.received < b.total && now - b.activity > 10) asked += forwardLost(b);
    // The interval restarts only when something was asked for, so a pass that finds nothing does
    // not delay the next one.
    if (asked) lastForward_ = now;
}

// Sends one request per run of empty slots. With 8 packets of which 0, 1 and 4 are present, it
// asks for 2 to 3 and 5 to 7 and returns 5.
uint32_t GEng::forwardLost(Basket& b)
{
    uint32_t asked = 0;
    for (uint32_t i = 0; i < b.total;) {
        if (b.slots[i]) {
            ++i;
            continue;
        }
        uint32_t last = i;
        while (last + 1 < b.total && !b.slots[last + 1]) ++last;
        sendLost(b.fno, i, last);
        asked += last - i + 1;
        i = last + 1;
    }
    if (countLost_) stats_.forwardLost += asked;
    if (asked) ZTRACE_DEBUG("%s: fno = %u, lost = %u", "forward_lost", b.fno, asked);
    return asked;
}

bool GEng::ready(const Basket& b)
{
    if (b.received < b.total) return false;
    ZTRACE_DEBUG("%s: full, fno = %u, num = %u, tot = %u, backwardlost = %u", "check_frame", b.fno, b.received, b.total,
                 b.backwardLost);
    const uint32_t w = waitPercent_.load();
    // At 0 a complete frame goes out at once, and handOn then drops the older ones. Otherwise it
    // waits for an older frame that lacks no more than w percent: with 1000 packets and w = 10,
    // one with 900 is waited for and one with 899 is not.
    if (w == 0) return true;
    for (const Basket& o : baskets_)
        if (o.fno && o.fno < b.fno && o.received + o.total * w / 100 >= o.total) {
            ZTRACE_DEBUG("%s: wait frame, fno = %u, wait = %u", "check_frame", b.fno, o.fno);
            return false;
        }
    return true;
}

void GEng::handOn(Basket& b)
{
    // Set before the frame function runs and before the older baskets are dropped below; from now
    // on datapkt refuses packets up to this number.
    lastFrame_ = b.fno;
    ++stats_.totalFrames;
    ZTRACE_DEBUG("%s: fno = %u, num = %u, total = %u", "scan_frame", b.fno, b.received, b.total);
    if (cam_.enterCall()) {
        // The slots are only lent: the nodes return to the free list right after the call and are
        // overwritten by later datagrams, so whatever is needed longer must be copied during it.
        if (cam_.socketFrame()) cam_.socketFrame()(b.slots.data(), b.received);
        cam_.leaveCall();
    }
    for (uint32_t i = 0; i < b.total; ++i)
        if (b.slots[i]) {
            giveBack(b.slots[i]);
            b.slots[i] = nullptr;
        }
    ackFno_ = b.fno;
    sendAck();
    // This is what makes the basket free again, so it comes after the slots are emptied and the
    // number has been saved for the acknowledgement.
    b.fno = 0;
    b.received = b.total = 0;
    for (Basket& o : baskets_)
        if (o.fno && o.fno < lastFrame_) dropBasket(o);
}

// Repeats because handing one frame on, or dropping the older ones, can release the next. If the
// oldest complete frame has to wait, newer ones would wait for the same older basket, so looking
// no further is enough. Each round empties a basket, so the loop ends.
void GEng::handOnReady()
{
    for (;;) {
        Basket* best = nullptr;
        for (Basket& b : baskets_)
            if (b.fno && b.received >= b.total && (!best || b.fno < best->fno)) best = &b;
        if (!best || !ready(*best)) return;
        handOn(*best);
    }
}

// Returns the nodes before clearing the number; without that they would be lost to the free list.
// lastFrame_ is not changed, so a later packet of the same frame can open a basket for it again.
void GEng::dropBasket(Basket& b)
{
    ZTRACE_DEBUG("%s: fno = %u, num = %u, tot = %u, backwardlost = %u", "drop_basket", b.fno, b.received, b.total,
                 b.backwardLost);
    for (GPkt*& p : b.slots)
        if (p) {
            giveBack(p);
            p = nullptr;
        }
    b.fno = 0;
    b.received = b.total = 0;
}

void GEng::dropLess(uint32_t fno)
{
    ZTRACE_DEBUG("%s: fno = %u", "drop_less", fno);
    for (Basket& b : baskets_)
        if (b.fno && b.fno <= fno) dropBasket(b);
}

// Used for flush and pause. Complete frames that were still waiting are dropped as well, and
// nothing is handed on.
void GEng::dropAll()
{
    for (Basket& b : baskets_)
        if (b.fno) dropBasket(b);
}

} // namespace zedra
