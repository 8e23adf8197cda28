// The command channel's requests: queueing and waiting on the callers' side,
// sending, resending, replies, events, status values, the heartbeat and the
// watchdog on the manager thread.
#include "sdk/net/GCam.h"
#include "platform/time/Clock.h"
#include "sdk/net/GEng.h"
#include "sdk/net/GMngr.h"
#include "sdk/net/GNic.h"
#include "sdk/net/GSock.h"
#include "sdk/net/GigeProtocol.h"
#include "sdk/runtime/ProcessConfig.h"
#include "sdk/runtime/Trace.h"
#include "platform/text/TextCodec.h"
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sched.h>

namespace zedra {

using namespace gige;

namespace {

// Negative as an int32_t, so callers that test for < 0 take it as a failure.
constexpr int32_t kRpcTimeout = int32_t(0x8001011F);
// In order: the silence after which an unopened camera without an engine is dropped, the gap that
// counts as a stall once packets have flowed, and the spacing of heartbeats.
constexpr uint64_t kSilentMs = 3000, kStallMs = 1500, kHeartbeatMs = 500;
constexpr uint64_t kFirstTrafficMs = 10000; // from a start to the stream's first packet
constexpr uint32_t kWaitedRounds = 3;

// The command socket's port follows from the camera's MAC, outside the
// range the system hands out by default: a host that restarts comes back on
// the same endpoint, which the camera takes as the holder of its session.
uint16_t commandPortOf(const uint8_t* mac)
{
    uint32_t h = 2166136261u; // FNV-1a
    for (int i = 0; i < 6; ++i) h = (h ^ mac[i]) * 16777619u;
    // The remainder is at most 4499, so the port lies in 61000..65499 and fits 16 bits.
    return uint16_t(61000 + h % 4500);
}

// A socket on the adapter at the camera's own port, or at one the system
// picks when that one is taken (another process holds this camera's
// channel, or some other socket the port).
plat::UdpSocket commandSocket(const plat::Ipv4Endpoint& adapter, const uint8_t* mac)
{
    // A failure comes back as a socket that is not valid; the constructor tests that before it
    // connects, and req() and heartbeat() then fall back to the broadcast socket.
    plat::UdpSocket s;
    if (const int err = s.open(false)) {
        ZTRACE_ERROR("%s: errno = %u", "socknew", uint32_t(err));
        return s;
    }
    if (s.bind({adapter.addr, commandPortOf(mac)}) == 0) return s;
    if (const int err = s.bind({adapter.addr, 0})) {
        ZTRACE_ERROR("%s: errno = %u", "socknew", uint32_t(err));
        // Closing marks the failure for the caller, who sees only valid().
        s.close();
    }
    return s;
}

// Ids for which a newer queued value may replace an older one that nobody waits for. An id sent in
// pieces by putBlock must not be listed, or put() would drop the earlier pieces.
bool coalescible(uint32_t id)
{
    static constexpr uint32_t kIds[] = {9,  10, 11, 12, 15, 0x1010, 0x1011, 18, 19, 20, 21, 22, 23, 24, 25,
                                        26, 27, 0x101C, 0x101D, 0x101E, 32, 33, 38, 43, 44, 45, 46, 47, 48,
                                        49, 50, 53, 54, 55, 56, 60, 63, 67, 71, 72, 81, 83, 85, 86};
    return std::find(std::begin(kIds), std::end(kIds), id) != std::end(kIds);
}

// Cuts the text to cap - 1 units and always ends it with a zero, so cap must be at least 1; a cap
// of 64 leaves room for 63 units.
void copyWide(zwchar* dst, size_t cap, const std::string& text)
{
    const std::u16string w = plat::utf8ToUtf16(text);
    const size_t n = std::min(w.size(), cap - 1);
    std::copy(w.begin(), w.begin() + ptrdiff_t(n), dst);
    dst[n] = 0;
}

} // namespace

GCam::GCam(GMngr& manager, std::shared_ptr<GNic> nic, int hsize, int dsize, const GInfo& info,
           const ModelInfoV2* model)
    : mngr_(manager), nic_(std::move(nic)), hsize_(hsize), dsize_(dsize), info_(info), name_(info.name), model_(model)
{
    // Silence is counted from construction, so a new camera gets the full kSilentMs before
    // timeout() can drop it.
    lastHeard_ = plat::nowMs();
    const uint16_t loss = processConfig().gvcpLost.load();
    loss_ = loss;
    // Scaled once here so that readCommands() compares integers only; a loss of 0 gives 0, which
    // switches the simulation off.
    lossThreshold_ = uint32_t(loss) * 65535u;
    ZTRACE_DEBUG("%s: sid = %s, model = %s, ip = %s, hsize = %d, dsize = %d", "GCam", info_.sid.c_str(),
                 info_.desc.model.c_str(), info_.ip.c_str(), hsize_, dsize_);
    buildRecord();
    uint32_t addr;
    // An address that does not parse leaves both sockets unopened.
    if (plat::parseIpv4(info_.ip, addr)) {
        cmdPeer_ = {addr, info_.desc.commandPort};
        cmd_ = commandSocket(nic_->address, info_.mac);
        if (cmd_.valid()) {
            const int err = sockconn(cmd_, cmdPeer_);
            if (err == ENETUNREACH) {
                unreachable_ = true;
                ZTRACE_DEBUG("%s: unreach", "GCam");
            }
        }
        if (nic_->broadcast.addr) {
            bcast_ = socknew(nic_->address, true);
            if (bcast_.valid()) sockconn(bcast_, {nic_->broadcast.addr, info_.desc.commandPort});
        }
    }
    rng_.seed(uint32_t(plat::perfCounter()));
}

GCam::~GCam()
{
    ZTRACE_DEBUG("%s: sid = %s", "~GCam", info_.sid.c_str());
}

void GCam::buildRecord()
{
    record_ = DeviceRecordV2{};
    copyWide(record_.id, 64, id());
    // The shown name is the first that is not empty: the user's name, the OEM text, then the
    // model.
    const std::string& shown = !name_.empty() ? name_ : !info_.desc.oem.empty() ? info_.desc.oem : info_.desc.model;
    copyWide(record_.displayname, 64, shown);
    record_.model = model_;
}

void GCam::setName(const std::string& name)
{
    name_ = name;
    // The record holds its own copy of the text, so a new name shows only after a rebuild.
    buildRecord();
}

void GCam::markDisconnectReported() { disconnectReported_ = true; }

void GCam::heard() { lastHeard_ = plat::nowMs(); }

void GCam::wake() { mngr_.wake(); }

// A waited request is tried three rounds of the retry limit, all under its
// one sequence number: the camera answers a repeat without doing it twice,
// so the tries only cost time, and a link that loses replies (three in ten)
// still gets its commands through; a camera that is gone fails a waiting
// caller after three times the retry limit's time-outs.
uint32_t GCam::tries() const { return kWaitedRounds * uint32_t(retry_) * gigeFactor(); }

// ---- Callers' side ---------------------------------------------------------

int32_t GCam::waitFor(const GCmdPtr& c, uint32_t waitMs)
{
    // Positive results are folded to 0, so a caller sees either 0 or a negative error.
    if (c->result->wait(waitMs)) {
        const int32_t r = c->result->result();
        return r < 0 ? r : 0;
    }
    // The command may still be queued or in flight. With the flag cleared, timeout() stops
    // repeating it and put() may replace it; the shared pointer keeps it alive until the manager
    // thread lets go.
    c->waits = false;
    return kRpcTimeout;
}

// Packs up to four values, ignoring more, and an optional copy of the data into a command, so the
// caller's buffer is free on return even without waiting.
int32_t GCam::put(uint32_t id, std::initializer_list<int32_t> values, bool wait, uint32_t extraMs,
                  const uint8_t* data, size_t length)
{
    auto c = std::make_shared<GCmd>();
    c->id = id;
    size_t i = 0;
    for (int32_t v : values)
        if (i < 4) c->val[i++] = v;
    if (data && length) c->data.assign(data, data + length);
    return put(c, wait, extraMs);
}

// Stamps and queues the command, wakes the manager thread and, if asked, blocks for the reply.
// Without waiting, 0 means only that it was queued.
int32_t GCam::put(const GCmdPtr& c, bool wait, uint32_t extraMs)
{
    const bool merge = coalescible(c->id);
    const uint32_t factor = gigeFactor();
    c->expected = 0;
    // Kept in 16 bits, so the scaled sum must stay within 65535 ms.
    c->timeout = uint16_t((extraMs + timeout_.load()) * factor);
    // Only the trigger command is sent several times per try, and only with a configured count of
    // 2 or more; the copies share one sequence number.
    const uint16_t resend = processConfig().gvcpResendTrigger;
    c->sendsPerTry = (resend >= 2 && cmdSeq_ && c->id == kParaTrigger) ? resend : 1;
    if (c->kind != kKindOpen && c->kind != kKindClose) c->kind = kKindPut;
    // Taken when the command is queued, not when it is sent, so it belongs to the session the
    // caller saw.
    c->openNumber = openNumber_.load();
    {
        std::lock_guard lock(cmdM_);
        // Only the tail is merged, which keeps the order against other ids. A new 9 replaces the 9
        // in [12, 9], but is appended to [9, 12]. A waited entry stays, as its caller needs an
        // answer.
        if (merge)
            while (!queue_.empty() && queue_.back()->id == c->id && !queue_.back()->waits) queue_.pop_back();
        // Numbered under the lock, so queue order and sequence order agree.
        c->seq = ++seq_;
        // The result object must exist before the push: the manager thread may take the command as
        // soon as the lock is released.
        if (wait) {
            c->waits = true;
            c->result = std::make_shared<GRes>();
        }
        queue_.push_back(c);
    }
    // Covers every try plus 15 ms of slack: a retry limit of 3, a factor of 1 and a time-out of
    // 200 ms give 9 * 200 + 15 = 1815 ms.
    const uint32_t waitMs = tries() * c->timeout + 15;
    ZTRACE_VERBOSE("%s: seq = 0x%08x, para = 0x%08x, val = [%d, %d], timeout = %hu, retry = %hu, sendtime = %hu, "
                   "waittime = %u",
                   "put", c->seq, c->id, c->val[0], c->val[1], c->timeout, retry_, c->sendsPerTry, waitMs);
    wake();
    if (!wait) return 0;
    return waitFor(c, waitMs);
}

// Queues a read that is never merged into another and blocks for its reply. `out` is written only
// on success.
int32_t GCam::get(uint32_t id, std::initializer_list<int32_t> values, std::vector<uint8_t>& out, uint16_t expected,
                  uint32_t extraMs)
{
    auto c = std::make_shared<GCmd>();
    c->id = id;
    size_t i = 0;
    for (int32_t v : values)
        if (i < 4) c->val[i++] = v;
    c->kind = kKindGet;
    c->expected = expected;
    const uint32_t factor = gigeFactor();
    c->timeout = uint16_t((extraMs + timeout_.load()) * factor);
    c->openNumber = openNumber_.load();
    c->waits = true;
    c->result = std::make_shared<GRes>();
    {
        std::lock_guard lock(cmdM_);
        c->seq = ++seq_;
        queue_.push_back(c);
    }
    const uint32_t waitMs = tries() * c->timeout + 15;
    ZTRACE_VERBOSE("%s: seq = 0x%08x, para = 0x%08x, val = [%d, %d], timeout = %hu, retry = %hu, resend = %hu, "
                   "waittime = %u",
                   "get", c->seq, c->id, c->val[0], c->val[1], c->timeout, retry_, c->sendsPerTry, waitMs);
    wake();
    const int32_t hr = waitFor(c, waitMs);
    if (hr < 0) return hr;
    // Safe to read without the lock: finishReply() fills the data before it finishes the result
    // that ended the wait.
    const std::vector<uint8_t>& d = c->data;
    // Block replies have a fixed size and a layout of their own; one that
    // breaks it leaves the output as it was.
    if (id == kParaName || id == kParaOem || id == kParaProductDate) {
        // Byte 8 holds the text length and the text starts at byte 9.
        if (d.size() == kTextReply && d[8] > 0) out.assign(d.begin() + 9, d.begin() + 9 + d[8]);
    } else if (id == kParaFlashRead) {
        if (d.size() == kFlashReply) out.assign(d.begin() + 4, d.end());
    } else if (id == kParaEnum) {
        if (d.size() == kTextReply) out.assign(d.begin() + 8, d.begin() + 8 + 1280);
    } else if (id == kParaEepromRead) {
        if (d.size() == kTextReply) {
            const int32_t n = int32_t(rd32(d.data()));
            // The length comes from the reply, so it is checked against both the count asked for
            // and the room behind the 8 leading bytes.
            if (n >= 1 && n <= c->val[0] && size_t(n) + 8 <= kTextReply) out.assign(d.begin() + 8, d.begin() + 8 + n);
        }
    } else if (isZoneRead(id)) {
        if (d.size() == kZoneReply) out.assign(d.begin() + 8, d.end());
    } else {
        out = d;
    }
    return 0;
}

// Takes one of three ways: address changes go through the manager, long blocks are cut into
// pieces, and the rest is one waited put.
int32_t GCam::putBlock(uint32_t id, const uint8_t* data, uint32_t length, uint32_t extraMs)
{
    if (id == kParaSetMac || id == kParaSetIp) {
        auto c = std::make_shared<GCmd>();
        c->id = id;
        c->timeout = uint16_t((extraMs + timeout_.load()) * gigeFactor());
        uint32_t self = 0;
        plat::parseIpv4(info_.ip, self);
        // The camera's current address; for an IP change peerAlt below takes the new one.
        c->peer = self;
        if (id == kParaSetMac) {
            if (length < 6) return ZC_E_INVALIDARG;
            // Twelve bytes in all: the new MAC, then the current one.
            c->data.assign(data, data + 6);
            c->data.insert(c->data.end(), info_.mac, info_.mac + 6);
        } else {
            // The input is a mode byte followed by three 16-byte fields at 1, 17 and 33, of which
            // the first four bytes are used: 1 + 3 * 16 = 49.
            if (length < 49) return ZC_E_INVALIDARG;
            // Address, the camera's MAC, gateway and mode as the camera
            // expects them; the subnet mask follows, so it is not lost.
            auto net = [&](size_t off) {
                const uint32_t host = rd32(data + off);
                // Written with the most significant byte first.
                const uint8_t b[4] = {uint8_t(host >> 24), uint8_t(host >> 16), uint8_t(host >> 8), uint8_t(host)};
                c->data.insert(c->data.end(), b, b + 4);
            };
            net(1);
            c->data.insert(c->data.end(), info_.mac, info_.mac + 6);
            net(33);
            c->data.push_back(data[0]);
            net(17);
            // The first four bytes appended above are the new address, already in wire order.
            std::memcpy(&c->peerAlt, c->data.data(), 4);
        }
        return mngrPut(c);
    }
    if (length > kPiece && id != kParaEnumWrite) {
        // Rounds up: 2 * kPiece + 1 bytes make three pieces, the last holding one byte.
        const uint32_t pieces = (length + uint32_t(kPiece) - 1) / uint32_t(kPiece);
        for (uint32_t i = 0; i < pieces; ++i) {
            const uint32_t off = i * uint32_t(kPiece), n = std::min<uint32_t>(uint32_t(kPiece), length - off);
            // The pieces are queued without waiting, so a return of 0 does not say that the camera
            // took them. Index and count travel as the first two values.
            const int32_t hr = put(id, {int32_t(i), int32_t(pieces)}, false, extraMs, data + off, n);
            if (hr < 0) return hr;
        }
        return 0;
    }
    return put(id, {}, true, extraMs, data, length);
}

// Bypasses this camera's queue: the command carries the adapter's MAC, both raw and split over the
// first two values (four bytes, then two), and the manager sends it.
int32_t GCam::mngrPut(const GCmdPtr& c)
{
    std::memcpy(c->nicMac, nic_->mac, 6);
    c->val[0] = int32_t(rd32(nic_->mac));
    c->val[1] = int32_t(rd16(nic_->mac + 4));
    c->waits = true;
    c->result = std::make_shared<GRes>();
    return mngr_.managerRequest(c, *nic_);
}

// Returns the last value the camera reported; before the first report it gives false and leaves
// `value` alone.
bool GCam::statusValue(uint32_t id, int32_t& value)
{
    std::lock_guard lock(cmdM_);
    auto it = status_.find(id);
    if (it == status_.end()) return false;
    value = it->second;
    return true;
}

// Null data or a zero length drops the copy, after which defectCopy() returns false.
void GCam::setDefectCopy(const uint8_t* data, uint32_t length)
{
    std::lock_guard lock(cmdM_);
    if (data && length) {
        defects_.assign(data, data + length);
        hasDefects_ = true;
    } else {
        defects_.clear();
        hasDefects_ = false;
    }
}

bool GCam::defectCopy(std::vector<uint8_t>& out)
{
    std::lock_guard lock(cmdM_);
    if (!hasDefects_) return false;
    out = defects_;
    return true;
}

// Adds a call only while the count is above zero, so once it has reached zero no new call gets in.
// A failed exchange reloads v, and the loop tests it again. Each true needs one leaveCall().
bool GCam::enterCall()
{
    int32_t v = busy_.load();
    while (v > 0)
        if (busy_.compare_exchange_weak(v, v + 1)) return true;
    return false;
}

void GCam::deliverEvent(uint32_t id, int32_t length, const uint8_t* data)
{
    // Holding a call count around the callback lets the event be skipped once calls are closed.
    if (!enterCall()) return;
    if (event_) event_(id, length, data);
    leaveCall();
}

std::shared_ptr<GEng> GCam::engine() const
{
    // The returned copy of the pointer keeps the engine alive after the lock is gone, even if it
    // is replaced meanwhile.
    std::lock_guard lock(engM_);
    return eng_;
}

// ---- Manager thread --------------------------------------------------------

void GCam::heartbeat(uint64_t now)
{
    const uint8_t hb = hbByte_.load();
    // Sent only while a session is open and the heartbeat byte is set, and at least 501 ms after
    // the last one.
    if (openNumber_.load() == 0 || hb == 0 || now - hbTime_ <= kHeartbeatMs) return;
    hbTime_ = now;
    uint8_t d[kHeartbeatBytes] = {kMagic0, kMagic1, hb, kKindPut};
    // Carries sequence number 0 and never becomes current_, so no reply is waited for and nothing
    // is repeated.
    wr32(d + 4, 0);
    wr32(d + 8, kParaHeartbeat);
    // Once the camera's address is known the heartbeat goes there alone.
    socksend(cmd_.valid() ? cmd_ : bcast_, d, sizeof d);
}

void GCam::sendNext()
{
    const uint64_t now = plat::nowMs();
    heartbeat(now);
    // One command is in flight at a time; a reply must match current_, so the next one waits until
    // it is answered or given up.
    if (current_) return;
    GCmdPtr c;
    {
        std::lock_guard lock(cmdM_);
        if (queue_.empty()) return;
        c = queue_.front();
        queue_.pop_front();
        // Skips to the newest of a run of like commands that nobody waits for.
        if (coalescible(c->id) && !c->waits)
            while (!queue_.empty() && queue_.front()->id == c->id && !queue_.front()->waits) {
                c = queue_.front();
                queue_.pop_front();
            }
    }
    c->firstSend = c->lastSend = now;
    // Must be set before req(), which clears it for a local command; set afterwards, a finished
    // command would block the queue until its time-out.
    current_ = c;
    req(c);
}

// Carries out commands for this side of the channel; nothing is sent. Unknown local ids do
// nothing, and req() still finishes them with 0.
void GCam::local(const GCmdPtr& c)
{
    switch (c->id) {
    case kParaCancel: {
        std::deque<GCmdPtr> gone;
        {
            std::lock_guard lock(cmdM_);
            // The queue is emptied under the lock but the waiting callers are woken outside it, so
            // they can queue again at once. Entries added after the cancel but before it runs are
            // dropped as well.
            gone.swap(queue_);
        }
        for (const GCmdPtr& q : gone)
            if (q->waits && q->result) q->result->finish(kRpcTimeout);
        break;
    }
    case kParaGvcpTimeout:
        // Applies to commands queued from now on; those already queued keep the time-out they were
        // stamped with.
        timeout_ = uint16_t(c->val[0]);
        ZTRACE_DEBUG("%s: gvcptimeout = %hu", "req", uint16_t(c->val[0]));
        break;
    case kParaGvcpRetry:
        processConfig().gvcpRetry = uint16_t(c->val[0]);
        ZTRACE_DEBUG("%s: gvcpretry = %hu", "req", uint16_t(c->val[0]));
        break;
    case kParaGvcpLost:
        loss_ = uint16_t(c->val[0]);
        // Same scaling as in the constructor, as readCommands() reads only the threshold.
        lossThreshold_ = uint32_t(uint16_t(c->val[0])) * 65535u;
        ZTRACE_DEBUG("%s: gvcplost = %hu", "req", uint16_t(c->val[0]));
        break;
    default:
        break;
    }
}

// Builds the datagram for a command and sends it; timeout() calls it again for each repeat, which
// gives the same bytes under the same sequence number.
void GCam::req(const GCmdPtr& c)
{
    // Local commands complete here, and current_ is cleared because no reply will come.
    if (c->id >= kLocalIds) {
        local(c);
        if (c->result) c->result->finish(0);
        current_.reset();
        return;
    }
    ZTRACE_VERBOSE("%s: seq = 0x%08x, para = 0x%08x, retry = %hu", "req", c->seq, c->id, c->retry);
    std::vector<uint8_t> d(kHeaderBytes, 0);
    d[0] = kMagic0;
    d[1] = kMagic1;
    d[2] = c->openNumber;
    d[3] = c->kind;
    wr32(d.data() + 4, c->seq);
    wr32(d.data() + 8, c->id);
    const size_t n = c->data.size();
    auto vals = [&](size_t count) {
        for (size_t i = 0; i < count; ++i) {
            uint8_t w[4];
            wr32(w, uint32_t(c->val[i]));
            d.insert(d.end(), w, w + 4);
        }
    };
    if (c->id == kParaOpen || c->id == kParaClose) {
        // Open and close are just the first four bytes, without sequence number or id; onread()
        // therefore matches their answers by kind.
        d.resize(4);
        d[3] = c->id == kParaOpen ? kKindOpen : kKindClose;
        ZTRACE_DEBUG(c->id == kParaOpen ? "%s: open, sid = %s" : "%s: close, sid = %s", "req", info_.sid.c_str());
    } else if (c->kind == kKindPut && (c->id == kParaName || c->id == kParaOem || c->id == kParaProductDate)) {
        vals(2);
        d.push_back(uint8_t(n));
        // 21 is the 12-byte header, two values and the length byte. Longer text is cut, and the
        // resize fills the rest with zeros.
        d.insert(d.end(), c->data.begin(), c->data.begin() + ptrdiff_t(std::min<size_t>(n, kTextCommand - 21)));
        d.resize(kTextCommand, 0);
    } else if (c->kind == kKindPut && (c->id == kParaEnumWrite || c->id == kParaEepromWrite)) {
        vals(2);
        // No length byte here, so the data starts at 20.
        d.insert(d.end(), c->data.begin(), c->data.begin() + ptrdiff_t(std::min<size_t>(n, kTextCommand - 20)));
        d.resize(kTextCommand, 0);
    } else if (c->id == kParaFlashWrite) {
        d[3] = kKindPut;
        vals(1);
        d.insert(d.end(), c->data.begin(), c->data.begin() + ptrdiff_t(std::min(n, kPiece)));
        d.resize(kFlashCommand, 0);
    } else if (isZoneWrite(c->id)) {
        d[3] = kKindPut;
        vals(2);
        d.insert(d.end(), c->data.begin(), c->data.begin() + ptrdiff_t(std::min(n, kPiece)));
        d.resize(kZoneCommand, 0);
    } else if (n == 0) {
        // Without data all four values are sent, set or not.
        vals(4);
    } else if (c->val[1] == 0) {
        // A second value of 0 means a block sent whole, so the data follows the header directly.
        d.insert(d.end(), c->data.begin(), c->data.end());
    } else {
        // Piece index and count take one byte each, so a block sent this way can have at most 255
        // pieces.
        d.push_back(uint8_t(c->val[0]));
        d.push_back(uint8_t(c->val[1]));
        d.insert(d.end(), c->data.begin(), c->data.end());
    }
    // Commands go to the camera's own address once it is known; the
    // adapter's broadcast only while it is not.
    plat::UdpSocket& s = cmd_.valid() ? cmd_ : bcast_;
    for (uint16_t i = 0; i < c->sendsPerTry; ++i) {
        if (i) sched_yield();
        if (socksend(s, d.data(), d.size()) < 0) ZTRACE_ERROR("%s: send failed", "req");
    }
}

void GCam::readCommands()
{
    uint8_t buf[1500];
    for (;;) {
        const int n = cmd_.recv(buf, sizeof buf);
        // An error, an empty read or a datagram under four bytes ends the pass; onread() reads
        // d[3] without a check of its own.
        if (n < 4) return;
        const uint32_t threshold = lossThreshold_.load();
        if (threshold && dist_(rng_) * 10000u < threshold) return; // simulated loss: the rest waits for the next pass
        onread(buf, size_t(n));
    }
}

// Echoes the header with only the kind changed, so sequence number and id tell the camera what is
// acknowledged.
void GCam::ack(const uint8_t* d)
{
    uint8_t a[kHeaderBytes];
    std::memcpy(a, d, kHeaderBytes);
    a[3] = kKindAck;
    socksend(cmd_, a, sizeof a);
}

void GCam::onread(const uint8_t* d, size_t n)
{
    // Counts as a sign of life before the magic bytes are checked.
    lastHeard_ = plat::nowMs();
    if (d[0] != kMagic0 || d[1] != kMagic1) return;
    const uint8_t kind = d[3];
    if (kind == kKindOpen || kind == kKindClose) {
        ZTRACE_DEBUG("%s: %s res, sid = %s", "onread", kind == kKindOpen ? "open" : "close", info_.sid.c_str());
        // These answers carry no sequence number, so the current command's id decides what they
        // complete; one that arrives at another time completes nothing.
        if (current_ && current_->id == kParaClose) {
            if (current_->result) current_->result->finish(0);
            current_.reset();
        } else if (current_ && current_->id == kParaOpen) {
            // The byte after the header is kept only when it is not 0; it reaches the waiting
            // caller through the command's data.
            if (current_->result && n > 4 && d[4] != 0) current_->data.assign(1, d[4]);
            if (current_->result) current_->result->finish(0);
            current_.reset();
        }
        sendNext();
        return;
    }
    if (n < kHeaderBytes) return;
    if (kind == kKindEvent) {
        // Acknowledged before the duplicate test, so a repeated event is answered again though it
        // is delivered once.
        ack(d);
        const uint32_t seq = rd32(d + 4), evt = rd32(d + 8);
        // Only newer events pass: after 9 has been delivered, a late 8 or a second 9 is dropped.
        if (seq > evtSeq_) {
            ZTRACE_DEBUG("%s: evt, sid = %s, seq = 0x%08x, evt = 0x%x", "onread", info_.sid.c_str(), seq, evt);
            evtSeq_ = seq;
            deliverEvent(evt, int32_t(n - kHeaderBytes), d + kHeaderBytes);
        } else {
            ZTRACE_DEBUG("%s: evt seq lag, sid = %s, seq = 0x%08x (<= 0x%08x), evt = 0x%x", "onread",
                         info_.sid.c_str(), seq, evtSeq_, evt);
        }
        return;
    }
    if (kind == kKindNotify) {
        if (n >= kNotifyMin) {
            ack(d);
            onStatus(d, n);
        }
        return;
    }
    // The status form needs 16 bytes because finishReply() reads its code at offset 12.
    if (kind == kKindReply || (kind == kKindReplyStatus && n >= 16)) {
        // A late reply to an earlier command has another number and is ignored; sendNext() then
        // returns at once while current_ is set.
        if (current_ && rd32(d + 4) == current_->seq) res(d, n);
        sendNext();
    }
}

void GCam::finishReply(GCmd& c, const uint8_t* d, size_t n)
{
    if (!c.result) return;
    int32_t code = 0;
    if (d[3] == kKindReply) {
        // With no size expected, the command's own data is left as it was.
        if (c.expected != 0 && n > kHeaderBytes)
            c.data.assign(d + kHeaderBytes, d + kHeaderBytes + std::min<size_t>(c.expected, n - kHeaderBytes));
    } else {
        if (n > 16) {
            size_t take = n - 16;
            // Here an expected size of 0 means no limit, unlike in the plain reply above.
            if (c.expected != 0) take = std::min<size_t>(take, c.expected);
            c.data.assign(d + 16, d + 16 + take);
        }
        code = int32_t(rd32(d + 12));
    }
    // Must come last: it wakes the caller, who then reads the data.
    c.result->finish(code);
}

void GCam::res(const uint8_t* d, size_t n)
{
    // A second reference, so the command outlives the reset of current_.
    GCmdPtr c = current_;
    if (isStatusId(rd32(d + 8)) && n >= kNotifyMin) {
        onStatus(d, n);
        current_.reset();
        return;
    }
    ZTRACE_DEBUG("%s: seq = 0x%08x, para = 0x%08x, delta = %u, length = %d", "res", c->seq, c->id,
                 uint32_t(plat::nowMs() - c->firstSend), int(n));
    finishReply(*c, d, n);
    current_.reset();
}

void GCam::onStatus(const uint8_t* d, size_t n)
{
    // The value sits at offset 12, so 16 bytes are needed.
    if (n < 16) return;
    const uint32_t id = rd32(d + 8);
    if (!isStatusId(id)) return;
    // Guards status_ against statusValue(), which reads it on the callers' side.
    std::lock_guard lock(cmdM_);
    status_[id] = int32_t(rd32(d + 12));
}

// The stream's watchdog counts from the stream's own traffic, not from the
// start: a camera may take long for its first frame (a long exposure, a busy
// host), and a false report there used up the one report a stream gets.
// Once packets flowed, 1.5 s without any is a lost camera; a camera that
// sends nothing at all after a start is reported after a longer wait.
void GCam::watchStream(GEng& eng, uint64_t now)
{
    const uint32_t gen = engGen_.load();
    // A new generation is a new start: all counters begin again, and the stream may report one
    // disconnect of its own.
    if (gen != watchedGen_) {
        watchedGen_ = gen;
        engTraffic_ = 0;
        engTrafficTime_ = engStart_ = now;
        engHeard_ = false;
        disconnectReported_ = false;
    }
    // Lost packets count once the stream is past its start.
    if (now - engStart_ > kStallMs) eng.countLost();
    const uint64_t traffic = eng.traffic();
    if (traffic != engTraffic_) {
        engTraffic_ = traffic;
        engTrafficTime_ = now;
        engHeard_ = true;
        return;
    }
    const uint64_t limit = engHeard_ ? kStallMs : kFirstTrafficMs;
    // The exchange tests and sets the flag in one step, and runs only when the limit has passed,
    // so a stream reports once. With the last packet seen at 5000 ms, the report comes after 6500
    // ms.
    if (now - engTrafficTime_ <= limit || disconnectReported_.exchange(true)) return;
    ZTRACE_ERROR("%s: disconnect, newtick = %u, engtick = %u, delta = %u, traffic = %llu, heard = %d", "timeout",
                 uint32_t(now), uint32_t(engTrafficTime_), uint32_t(now - engTrafficTime_),
                 (unsigned long long)traffic, int(engHeard_));
    deliverEvent(0x81, 0, nullptr);
}

// Returns true only when the camera counts as gone: no open session, no engine and more than 3 s
// of silence. Otherwise it watches the stream and repeats or gives up the current command.
bool GCam::timeout()
{
    const uint64_t now = plat::nowMs();
    const std::shared_ptr<GEng> eng = engine();
    if (openNumber_.load() == 0 && !eng && now - lastHeard_ > kSilentMs) {
        ZTRACE_ERROR("%s: disconnect, sid = %s", "timeout", info_.sid.c_str());
        return true;
    }
    if (eng) watchStream(*eng, now);
    if (!current_ || now - current_->lastSend < current_->timeout) {
        heartbeat(now);
        return false;
    }
    // The first send counts as a try: with 9 tries the retry runs from 1 to 8 and the ninth
    // time-out gives up, which matches the wait in put() and get(). A command without a waiting
    // caller is dropped after one time-out.
    if (current_->waits && ++current_->retry < tries()) {
        ZTRACE_DEBUG("%s: retry = %u, seq = 0x%08x, para = 0x%08x, delta = %u", "timeout", current_->retry,
                     current_->seq, current_->id, uint32_t(now - current_->firstSend));
        // firstSend stays as it was, so the traced delta covers all tries.
        current_->lastSend = now;
        req(current_);
    } else {
        ZTRACE_ERROR("%s: give up, seq = 0x%08x, para = 0x%08x, delta = %u", "timeout", current_->seq, current_->id,
                     uint32_t(now - current_->firstSend));
        // The result is not finished here; a caller still waiting ends through its own time-out in
        // waitFor().
        current_.reset();
        sendNext();
    }
    return false;
}

} // namespace zedra
