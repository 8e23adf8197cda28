// The simulated Ethernet camera's stream: the start and stop packets, frames
// cut into packets behind their header, the frame trailer, status packets,
// resends of the packets the host asks for, paced sending and the loss knob.
#include "platform/time/Clock.h"
#include "sdk/net/GigeProtocol.h"
#include "sim/gige/SimGigeCamera.h"
#include "sim/gige/SimGigeScene.h"
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <cstring>
#include <functional>
#include <string>

namespace zedra::sim {

using namespace gige;

namespace {

using Clock = std::chrono::steady_clock;

// Bits per sample of the pixel format codes, as the camera stores them.
constexpr uint8_t kBits[20] = {8, 10, 12, 14, 16, 8, 8, 8, 8, 8, 12, 8, 12, 11, 16, 16, 16, 16, 16, 10};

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
        for (size_t i = 0; i < d[17] && kStartPacketFixed + 8 * i + 8 <= n; ++i)
            for (int k = 0; k < 4; ++k) window_.push_back(rd16(d + kStartPacketFixed + 8 * i + 2 * k));
        history_.clear();
        resendQueue_.clear();
        shots_.clear();
        if (stream_thread_.joinable()) stream_thread_.join(); // a stream that ended on its own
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
        t.swap(stream_thread_);
    }
    if (t.joinable()) {
        if (t.get_id() == std::this_thread::get_id()) t.detach();
        else t.join();
    }
}

void SimGigeCamera::setPattern(bool on) { pattern_ = on; }

std::vector<uint8_t> SimGigeCamera::frameFor(uint32_t fno)
{
    std::vector<uint8_t> out;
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
    const SimGigeResolution& r = model_.resolutions[res < model_.resolutions.size() ? res : 0];
    const uint64_t image = imageBytes(r.width, r.height, format);
    const uint32_t bits = bitsOf(format);
    const bool pattern = pattern_.load() && image == uint64_t(r.width) * r.height * (bits > 8 ? 2 : 1);
    if (pattern) {
        // The pattern writes every image byte; only the trailer starts from zero.
        out.resize(size_t(image + model_.extrabytes));
        std::fill(out.begin() + ptrdiff_t(image), out.end(), uint8_t(0));
        simGigeFrame(fno, r.width, r.height, bits, out.data());
    } else if (pattern_.load()) {
        out.assign(size_t(image + model_.extrabytes), 0);
    } else {
        out.assign(size_t(image + model_.extrabytes), 0);
        SimGigeShot shot;
        shot.sensorWidth = model_.resolutions[0].width;
        shot.sensorHeight = model_.resolutions[0].height;
        shot.width = r.width;
        shot.height = r.height;
        shot.bin = r.value3 ? std::max<uint32_t>(r.value2 / r.value3, 1) : 1;
        shot.cfa = model_.bayer == 4 ? -1 : model_.bayer;
        shot.format = format;
        shot.bits = bits;
        shot.exposureUs = std::max(exposure, 1);
        shot.gain = std::max(gain, 100) / 100.0;
        shot.seed = std::hash<std::string>()(model_.sn);
        shot.frame = fno;
        simGigeScene(shot, out.data());
    }
    uint8_t* end = out.data() + out.size();
    for (const auto& t : model_.trailer) {
        if (t.offset <= 0 || uint32_t(t.offset) > model_.extrabytes) continue;
        uint8_t* p = end - t.offset;
        if (t.kind == 0) wr32(p, fno);
        else if (t.kind == 1) wr64(p, uint64_t(fno) * 1000);
        else if (t.kind == kTrailerGps && t.offset >= 60) gpsRecord(fno, p);
    }
}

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

// Datagrams that leave together: each its own header, the payload straight
// from the frame, and one call to send them all.
struct SimGigeCamera::Batch {
    static constexpr size_t kMax = 64;
    uint8_t head[kMax][2 + kStreamHeader] = {};
    iovec iov[kMax][3] = {};
    mmsghdr msg[kMax] = {};
    size_t count = 0;
    size_t bytes = 0; // paced, lost ones included
};

bool SimGigeCamera::dropped(uint32_t fno, uint32_t pno, bool resend)
{
    if (!faults_.load()) return false;
    std::lock_guard lock(m_);
    for (const auto& l : lost_)
        if (l.first == fno && l.second == pno) return true;
    for (auto it = dropOnce_.begin(); it != dropOnce_.end(); ++it)
        if (!resend && it->first == fno && it->second == pno) {
            dropOnce_.erase(it);
            return true;
        }
    return false;
}

void SimGigeCamera::sendFramePackets(uint32_t fno, uint32_t first, uint32_t last, bool resend, Batch& b)
{
    std::shared_ptr<const std::vector<uint8_t>> frame;
    uint32_t payload;
    {
        std::lock_guard lock(m_);
        for (const auto& h : history_)
            if (h.first == fno) frame = h.second;
        payload = payload_;
    }
    if (!frame || frame->empty()) return;
    const uint32_t total = uint32_t((frame->size() + payload - 1) / payload);
    const size_t lead = model_.headerKind == 1 ? 2 : 0;
    const uint32_t oversize = oversize_.load();
    static const uint8_t zeros[9100] = {};
    for (uint32_t p = first; p <= last && p < total && streaming_.load(); ++p) {
        if (dropped(fno, p, resend)) continue;
        if (resend) ++resent_;
        const size_t off = size_t(p) * payload, len = std::min<size_t>(payload, frame->size() - off);
        b.bytes += lead + kStreamHeader + len + oversize;
        rng_ ^= rng_ << 13;
        rng_ ^= rng_ >> 7;
        rng_ ^= rng_ << 17;
        if (rng_ % 10000 < loss_.load()) continue; // lost on the way
        uint8_t* h = b.head[b.count];
        h[lead + 0] = kMagic0;
        h[lead + 1] = kMagic1;
        h[lead + 2] = open_.load();
        h[lead + 3] = 1;
        wr32(h + lead + 4, fno);
        wr32(h + lead + 8, p);
        wr32(h + lead + 12, total);
        iovec* v = b.iov[b.count];
        v[0] = {h, lead + kStreamHeader};
        v[1] = {const_cast<uint8_t*>(frame->data() + off), len};
        v[2] = {const_cast<uint8_t*>(zeros), std::min<size_t>(oversize, sizeof zeros)};
        b.msg[b.count].msg_hdr.msg_iov = v;
        b.msg[b.count].msg_hdr.msg_iovlen = oversize ? 3 : 2;
        if (++b.count == Batch::kMax) flush(b);
    }
    flush(b); // the frame's buffer is held only as long as this call
}

void SimGigeCamera::flush(Batch& b)
{
    if (b.bytes) pace(b.bytes);
    b.bytes = 0;
    if (!b.count) return;
    const size_t n = b.count;
    b.count = 0;
    if (silent_.load()) return; // unplugged: nothing reaches the host
    plat::Ipv4Endpoint host, self;
    int fd;
    {
        std::lock_guard lock(m_);
        host = host_;
        self = {addr_, model_.streamPort};
        fd = stream_.fd();
    }
    if (auto tap = SimGigeNetwork::instance().tap(host)) {
        std::vector<uint8_t> d;
        for (size_t i = 0; i < n; ++i) {
            d.clear();
            for (size_t k = 0; k < b.msg[i].msg_hdr.msg_iovlen; ++k) {
                const auto* p = static_cast<const uint8_t*>(b.iov[i][k].iov_base);
                d.insert(d.end(), p, p + b.iov[i][k].iov_len);
            }
            ++packetsSent_;
            tap(d.data(), d.size(), self);
        }
        return;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = host.addr;
    to.sin_port = htons(host.port);
    for (size_t i = 0; i < n; ++i) {
        b.msg[i].msg_hdr.msg_name = &to;
        b.msg[i].msg_hdr.msg_namelen = sizeof to;
    }
    // A full send buffer is waited out as a network interface would; what
    // the host's socket cannot take is lost there.
    for (size_t at = 0; at < n;) {
        const int sent = ::sendmmsg(fd, b.msg + at, unsigned(n - at), 0);
        if (sent > 0) {
            at += size_t(sent);
            packetsSent_ += uint64_t(sent);
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
        pollfd w{fd, POLLOUT, 0};
        ::poll(&w, 1, 1);
    }
}

// The camera's sensor: reads frames out on a thread of its own, so the next
// frame is ready when the last packet of this one has left (as a camera's
// sensor works while its network port sends). It ends with the stream.
class SimGigeCamera::Sensor {
public:
    explicit Sensor(SimGigeCamera& cam) : cam_(cam), thread_([this] { run(); }) {}
    ~Sensor()
    {
        {
            std::lock_guard lock(m_);
            quit_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    bool pending() const { return pending_; }
    // Starts reading the next frame out into memory (reused when no one else holds it).
    void readOut(std::shared_ptr<std::vector<uint8_t>>& memory)
    {
        if (!memory || memory.use_count() > 1) memory = std::make_shared<std::vector<uint8_t>>();
        {
            std::lock_guard lock(m_);
            buf_ = std::move(memory);
            fno_ = ++last_;
            asked_ = true;
            done_ = false;
        }
        memory.reset();
        pending_ = true;
        cv_.notify_all();
    }
    // Waits for the frame read out; its number.
    uint32_t take(std::shared_ptr<std::vector<uint8_t>>& frame)
    {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return done_; });
        pending_ = false;
        frame = std::move(buf_);
        return fno_;
    }

private:
    void run()
    {
        std::unique_lock lock(m_);
        for (;;) {
            cv_.wait(lock, [&] { return asked_ || quit_; });
            if (quit_) return;
            asked_ = false;
            const uint32_t fno = fno_;
            std::vector<uint8_t>& out = *buf_;
            lock.unlock();
            cam_.buildFrame(fno, out);
            lock.lock();
            done_ = true;
            cv_.notify_all();
        }
    }

    SimGigeCamera& cam_;
    std::mutex m_;
    std::condition_variable cv_;
    std::shared_ptr<std::vector<uint8_t>> buf_;
    uint32_t fno_ = 0, last_ = 0;
    bool asked_ = false, done_ = false, quit_ = false;
    bool pending_ = false; // the stream thread's alone
    std::thread thread_;
};

void SimGigeCamera::streamLoop()
{
    std::shared_ptr<std::vector<uint8_t>> spare;
    Sensor sensor(*this);
    uint32_t fno = 0;
    Batch batch;
    auto serveResends = [&] {
        for (;;) {
            std::array<uint32_t, 3> r;
            {
                std::lock_guard lock(m_);
                if (resendQueue_.empty()) return;
                r = resendQueue_.front();
                resendQueue_.pop_front();
            }
            if (r[2] >= r[1]) sendFramePackets(r[0], r[1], std::min(r[2], r[1] + 65535), true, batch);
        }
    };
    // Waits between frames: resends and a status packet every 2 ms meanwhile.
    auto idle = [&](Clock::time_point until) {
        while (streaming_.load() && Clock::now() < until) {
            serveResends();
            if (!stall_.load()) sendAckStatus(kStreamAck, fno);
            std::unique_lock lock(m_);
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
                lock.unlock();
                idle(Clock::now() + std::chrono::milliseconds(2));
                continue;
            }
            --triggers_;
        }
        const Clock::time_point next = Clock::now() + std::chrono::microseconds(intervalUs_.load());
        if (!sensor.pending()) sensor.readOut(spare);
        std::shared_ptr<std::vector<uint8_t>> frame;
        fno = sensor.take(frame);
        uint32_t total;
        {
            std::lock_guard lock(m_);
            total = uint32_t((frame->size() + payload_ - 1) / payload_);
            history_.emplace_back(fno, std::move(frame));
            // The oldest frame's memory takes a new one once nothing sends from it.
            while (history_.size() > 8) {
                spare = std::const_pointer_cast<std::vector<uint8_t>>(history_.front().second);
                history_.pop_front();
            }
        }
        // Free running, the next frame is read out while this one goes out.
        if (parameter(8232) == 0) sensor.readOut(spare);
        for (uint32_t p = 0; p < total && streaming_.load(); p += uint32_t(Batch::kMax)) {
            sendFramePackets(fno, p, std::min(p + uint32_t(Batch::kMax) - 1, total - 1), false, batch);
            serveResends();
        }
        ++framesSent_;
        sendAckStatus(kStreamAck, fno);
        idle(next);
    }
}

} // namespace zedra::sim
