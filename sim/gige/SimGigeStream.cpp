// The simulated Ethernet camera's stream: the start and stop packets, frames
// cut into packets behind their header, the frame trailer, status packets,
// resends of the packets the host asks for, paced sending and the loss knob.
#include "platform/time/Clock.h"
#include "sdk/net/GigeProtocol.h"
#include "sim/gige/SimGigeCamera.h"
#include "sim/gige/SimGigeScene.h"
#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>

namespace zedra::sim {

using namespace gige;

namespace {

using Clock = std::chrono::steady_clock;

// Bits per sample of the pixel format codes, as the camera stores them.
constexpr uint8_t kBits[20] = {8, 10, 12, 14, 16, 8, 8, 8, 8, 8, 12, 8, 12, 11, 16, 16, 16, 16, 16, 10};

// Bytes of one image without the trailer. The packed formats 12 and 19 round up to 16 bytes: 30
// samples take 45, so 48, in format 12, and 37, so 48, in format 19. They must be tested before
// the general rule, which would count two bytes per sample from kBits. Formats 6 and 11 take two
// bytes although their table entry is 8.
uint64_t imageBytes(uint32_t w, uint32_t h, uint8_t f)
{
    const uint64_t c = uint64_t(w) * h;
    if (f == 7 || f == 8) return 3 * c;
    if (f == 12) return (3 * c / 2 + 15) & ~uint64_t(15);
    if (f == 19) return (10 * c / 8 + 15) & ~uint64_t(15);
    if ((f < 20 && kBits[f] > 8) || f == 6 || f == 11) return 2 * c;
    return c;
}

// The camera's GPS and UTC record: two time blocks, satellites, position, altitude.
void gpsRecord(uint32_t fno, uint8_t* r)
{
    // Bytes not set below, such as the last four of each 15-byte time block, stay zero.
    std::memset(r, 0, 60);
    for (int k = 0; k < 2; ++k) {
        uint8_t* t = r + 15 * k;
        t[0] = 2, t[1] = 5, t[2] = 0, t[3] = 5, t[4] = 2, t[5] = 9; // 2025-05-29
        t[6] = 12, t[7] = 30, t[8] = uint8_t(fno % 60);
        wr16(t + 9, uint16_t(k)); // milliseconds
    }
    r[30] = 0, r[31] = 8;
    const uint8_t lon[10] = {1, 2, 1, 2, 8, 4, 2, 2, 0, 0}, lat[9] = {3, 1, 1, 3, 9, 2, 0, 0, 0};
    std::memcpy(r + 32, lon, 10);
    r[42] = 'E';
    std::memcpy(r + 43, lat, 9);
    r[52] = 'N';
    r[53] = 1;
    const uint8_t alt[6] = {0, 0, 1, 2, '.', 5};
    std::memcpy(r + 54, alt, 6);
}

} // namespace

uint32_t SimGigeCamera::bitsOf(uint8_t f) const { return f < 20 ? kBits[f] : 8; }

void SimGigeCamera::handleStream(const uint8_t* d, size_t n, const plat::Ipv4Endpoint& from)
{
    if (n < 4 || d[0] != kMagic0 || d[1] != kMagic1) return;
    const uint8_t open = open_.load();
    // An open code of 0 means closed; otherwise a packet must carry the current code.
    if (open == 0 || d[2] != open) return;
    switch (d[3]) {
    case kStreamStart: {
        ++startPackets_;
        if (streaming_.load() || n < kStartPacketFixed) return; // repeated until the first packet arrives
        std::lock_guard lock(m_);
        host_ = from;
        res_ = d[4];
        payload_ = payloadOfCode(d[6]);
        format_ = d[7];
        window_ = {rd16(d + 8), rd16(d + 10), rd16(d + 12), rd16(d + 14)};
        // d[17] counts further groups of four values; the length test stops at the end of the
        // datagram if the count promises more than it holds.
        for (size_t i = 0; i < d[17] && kStartPacketFixed + 8 * i + 8 <= n; ++i)
            for (int k = 0; k < 4; ++k) window_.push_back(rd16(d + kStartPacketFixed + 8 * i + 2 * k));
        // Frame numbers restart at 1 with each stream, so old frames, requests and recorded
        // settings would be mistaken for new ones.
        history_.clear();
        resendQueue_.clear();
        shots_.clear();
        // Assigning to a std::thread that is still joinable would terminate the process.
        if (stream_thread_.joinable()) stream_thread_.detach(); // a stream that ended on its own
        // Must be set before the thread starts, as streamLoop() ends as soon as it reads false.
        streaming_ = true;
        stream_thread_ = std::thread([this] { streamLoop(); });
        break;
    }
    case kStreamStop:
        stopStream();
        break;
    case kStreamAck: {
        ++hostAcks_;
        std::lock_guard lock(m_);
        if (acked_.size() < 100000) acked_.push_back(rd32(d + 4));
        break;
    }
    case kStreamLostReq:
        if (n >= kLostRequestBytes) {
            ++lostRequests_;
            std::lock_guard lock(m_);
            resendQueue_.push_back({rd32(d + 4), rd32(d + 8), rd32(d + 12)});
            if (lostRanges_.size() < 100000) lostRanges_.push_back(resendQueue_.back());
            // Cuts short the wait in idle(), so the resend goes out without waiting for the next 2
            // ms tick.
            streamCv_.notify_all();
        }
        break;
    default:
        break;
    }
}

void SimGigeCamera::stopStream()
{
    std::thread t;
    {
        std::lock_guard lock(m_);
        streaming_ = false;
        streamCv_.notify_all();
        // Taken out under the lock but joined outside it, because the stream thread needs m_ to
        // finish. A second call finds an empty thread and does nothing.
        t.swap(stream_thread_);
    }
    if (t.joinable()) {
        // A tap runs on the stream thread and may lead here; a thread cannot join itself.
        if (t.get_id() == std::this_thread::get_id()) t.detach();
        else t.join();
    }
}

void SimGigeCamera::setPattern(bool on) { pattern_ = on; }

std::vector<uint8_t> SimGigeCamera::frameFor(uint32_t fno)
{
    std::vector<uint8_t> out;
    // Rebuilds a frame with the exposure and gain recorded when it was first built, or the current
    // ones if there is no record. Resolution and format are the current ones.
    buildFrame(fno, out, true);
    return out;
}

void SimGigeCamera::buildFrame(uint32_t fno, std::vector<uint8_t>& out, bool again)
{
    uint8_t res, format;
    int32_t exposure, gain;
    {
        std::lock_guard lock(m_);
        res = res_;
        format = format_;
        auto it = shots_.find(fno);
        if (again && it != shots_.end()) {
            exposure = it->second.first;
            gain = it->second.second;
        } else {
            exposure = paras_[11];
            gain = paras_[12];
            if (!again) {
                shots_[fno] = {exposure, gain};
                while (shots_.size() > 4096) shots_.erase(shots_.begin());
            }
        }
    }
    // An index beyond the list falls back to the first resolution.
    const SimGigeResolution& r = model_.resolutions[res < model_.resolutions.size() ? res : 0];
    const uint64_t image = imageBytes(r.width, r.height, format);
    out.assign(size_t(image + model_.extrabytes), 0);
    const uint32_t bits = bitsOf(format);
    if (pattern_.load()) {
        // The pattern is written just for plain one- or two-byte layouts; others stay zero. In
        // packed format 12 the buffer has 1.5 bytes per sample, while simGigeFrame() would write 2
        // and run past its end.
        if (image == uint64_t(r.width) * r.height * (bits > 8 ? 2 : 1)) simGigeFrame(fno, r.width, r.height, bits, out.data());
    } else {
        SimGigeShot shot;
        shot.sensorWidth = model_.resolutions[0].width;
        shot.sensorHeight = model_.resolutions[0].height;
        shot.width = r.width;
        shot.height = r.height;
        // value2 = 2 with value3 = 1 gives bin 2; a quotient of 0 or a zero value3 gives 1.
        shot.bin = r.value3 ? std::max<uint32_t>(r.value2 / r.value3, 1) : 1;
        shot.cfa = model_.bayer == 4 ? -1 : model_.bayer;
        shot.format = format;
        shot.bits = bits;
        shot.exposureUs = std::max(exposure, 1);
        // Gain is in percent: 250 becomes 2.5, and values under 100 count as 100.
        shot.gain = std::max(gain, 100) / 100.0;
        shot.seed = std::hash<std::string>()(model_.sn);
        shot.frame = fno;
        simGigeScene(shot, out.data());
    }
    uint8_t* end = out.data() + out.size();
    for (const auto& t : model_.trailer) {
        // Offsets count back from the end of the buffer: 12 means the last 12 bytes. One larger
        // than extrabytes would start inside the image, so it is skipped.
        if (t.offset <= 0 || uint32_t(t.offset) > model_.extrabytes) continue;
        uint8_t* p = end - t.offset;
        if (t.kind == 0) wr32(p, fno);
        else if (t.kind == 1) wr64(p, uint64_t(fno) * 1000);
        else if (t.kind == kTrailerGps && t.offset >= 60) gpsRecord(fno, p);
    }
}

// A token bucket in bytes. At 100,000,000 bytes/s the balance is capped at 200,000, and a debt of
// 50,000 sleeps 0.5 ms. The debt stays on the books, so time overslept is credited at the next
// call. The balance has no lock, so calls must stay on one thread.
void SimGigeCamera::pace(size_t bytes)
{
    const uint64_t rate = rate_.load();
    if (rate == 0) return;
    const uint64_t now = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
    if (tokensAt_ == 0) tokensAt_ = now;
    tokens_ = std::min(tokens_ + double(now - tokensAt_) * 1e-9 * double(rate), double(rate) / 500); // at most 2 ms of burst
    tokensAt_ = now;
    tokens_ -= double(bytes);
    if (tokens_ < 0) std::this_thread::sleep_for(std::chrono::nanoseconds(uint64_t(-tokens_ / double(rate) * 1e9)));
}

// Takes m_ itself, so callers must not hold it. The lock is released before the tap is called,
// which leaves the tap free to call back into the camera.
void SimGigeCamera::sendPacket(const uint8_t* d, size_t n)
{
    if (silent_.load()) return; // unplugged: nothing reaches the host
    ++packetsSent_;
    plat::Ipv4Endpoint host, self;
    {
        std::lock_guard lock(m_);
        host = host_;
        self = {addr_, model_.streamPort};
    }
    if (auto tap = SimGigeNetwork::instance().tap(host)) {
        tap(d, n, self);
        return;
    }
    std::lock_guard lock(m_);
    stream_.sendTo(d, n, host);
}

void SimGigeCamera::sendAckStatus(uint8_t kind, uint32_t fno)
{
    uint8_t a[8] = {kMagic0, kMagic1, open_.load(), kind};
    wr32(a + 4, fno);
    sendPacket(a, sizeof a);
}

void SimGigeCamera::sendFramePacket(uint32_t fno, uint32_t pno, bool resend)
{
    std::vector<uint8_t> pkt;
    {
        std::lock_guard lock(m_);
        const std::vector<uint8_t>* frame = nullptr;
        for (const auto& h : history_)
            if (h.first == fno) frame = &h.second;
        if (!frame) return;
        // Rounded up: 307,200 bytes at a payload of 1400 make 220 packets, the last one with 600
        // bytes.
        const uint32_t total = uint32_t((frame->size() + payload_ - 1) / payload_);
        if (pno >= total) return;
        // Packets in lost_ are withheld on resends too; those in dropOnce_ miss their first
        // sending, and a resend then delivers them.
        for (const auto& l : lost_)
            if (l.first == fno && l.second == pno) return;
        for (auto it = dropOnce_.begin(); it != dropOnce_.end(); ++it)
            if (!resend && it->first == fno && it->second == pno) {
                dropOnce_.erase(it);
                return;
            }
        // Header kind 1 puts two zero bytes ahead of the header, so all header offsets count from
        // h.
        const size_t lead = model_.headerKind == 1 ? 2 : 0;
        const size_t off = size_t(pno) * payload_, len = std::min<size_t>(payload_, frame->size() - off);
        pkt.assign(lead + kStreamHeader + len + oversize_.load(), 0);
        uint8_t* h = pkt.data() + lead;
        h[0] = kMagic0;
        h[1] = kMagic1;
        h[2] = open_.load();
        h[3] = 1;
        wr32(h + 4, fno);
        wr32(h + 8, pno);
        wr32(h + 12, total);
        std::memcpy(h + kStreamHeader, frame->data() + off, len);
    }
    if (resend) ++resent_;
    // Steps the generator once per packet. A state of zero would stay zero.
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 7;
    rng_ ^= rng_ << 17;
    // Paced before the loss test, so a lost packet still uses up its share of the rate. It may
    // sleep, hence outside m_.
    pace(pkt.size());
    // loss_ is in ten-thousandths: 50 drops about 0.5 percent, resends included.
    if (rng_ % 10000 < loss_.load()) return; // lost on the way
    sendPacket(pkt.data(), pkt.size());
}

// Body of the stream thread. Each round waits out a stall, pause or missing trigger, builds a
// frame, files it in history_, sends its packets and a status packet, then idles until the next
// frame is due.
void SimGigeCamera::streamLoop()
{
    uint32_t fno = 0;
    auto serveResends = [&] {
        for (;;) {
            std::array<uint32_t, 3> r;
            {
                std::lock_guard lock(m_);
                if (resendQueue_.empty()) return;
                r = resendQueue_.front();
                resendQueue_.pop_front();
            }
            // The range is inclusive: {5, 10, 12} resends packets 10 to 12 of frame 5. The cap of
            // 65536 ends a request whose last number is huge, and stopping the stream ends it
            // early.
            for (uint32_t p = r[1]; p <= r[2] && p - r[1] < 65536 && streaming_.load(); ++p) sendFramePacket(r[0], p, true);
        }
    };
    // Waits between frames: resends and a status packet every 2 ms meanwhile.
    auto idle = [&](Clock::time_point until) {
        while (streaming_.load() && Clock::now() < until) {
            serveResends();
            if (!stall_.load()) sendAckStatus(kStreamAck, fno);
            std::unique_lock lock(m_);
            // No predicate is needed: the loop tests the time and streaming_ again after any
            // wake-up.
            streamCv_.wait_until(lock, std::min(until, Clock::now() + std::chrono::milliseconds(2)));
        }
    };
    while (streaming_.load()) {
        if (stall_.load() || parameter(kParaPause) != 0) {
            stalled_ = stall_.load();
            std::unique_lock lock(m_);
            streamCv_.wait_for(lock, std::chrono::milliseconds(1));
            continue;
        }
        stalled_ = false;
        if (parameter(8232) != 0) { // trigger mode: one frame per trigger
            std::unique_lock lock(m_);
            if (triggers_ == 0) {
                // idle() locks m_ itself, so it must be released first.
                lock.unlock();
                idle(Clock::now() + std::chrono::milliseconds(2));
                continue;
            }
            --triggers_;
        }
        // Taken before the frame is built, so building and sending count towards the interval. A
        // frame that overruns it is followed at once by the next, with no catching up.
        const Clock::time_point next = Clock::now() + std::chrono::microseconds(intervalUs_.load());
        ++fno;
        std::vector<uint8_t> frame;
        buildFrame(fno, frame);
        uint32_t total;
        {
            std::lock_guard lock(m_);
            total = uint32_t((frame.size() + payload_ - 1) / payload_);
            // Filed before sending, because sendFramePacket() reads from history_. Eight frames
            // are kept: once frame 20 is in, requests for 13 to 20 can be served and older ones
            // are ignored.
            history_.emplace_back(fno, std::move(frame));
            while (history_.size() > 8) history_.pop_front();
        }
        for (uint32_t p = 0; p < total && streaming_.load(); ++p) {
            sendFramePacket(fno, p, false);
            // Serves requests after each 64 packets, so that a large frame does not hold them up
            // until its end.
            if (p % 64 == 63) serveResends();
        }
        ++framesSent_;
        sendAckStatus(kStreamAck, fno);
        idle(next);
    }
}

} // namespace zedra::sim
