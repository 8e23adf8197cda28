// The simulated Ethernet camera's control side: its sockets on the simulated
// network, discovery replies, manager requests, the command channel with its
// parameters and memories, events and status notifications.
#include "sim/gige/SimGigeCamera.h"
#include "platform/time/Clock.h"
#include "sdk/net/GigeProtocol.h"
#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace zedra::sim {

using namespace gige;

namespace {
// Status of the reply to a put or get that arrives with no session open or under another session's
// number.
constexpr int32_t kAccessDenied = int32_t(0x80070005);
constexpr uint32_t kOwnFlash = 65536;
} // namespace

// Parameters start at the model's defaults, and the memories start as 0xFF, the way erased flash
// reads. No thread or socket exists yet: start() needs weak_from_this(), which yields an empty
// pointer until a shared_ptr owns the object.
SimGigeCamera::SimGigeCamera(SimGigeModel model, uint32_t slot) : model_(std::move(model)), slot_(slot)
{
    for (const SimGigePara& p : model_.paras) paras_[p.id] = p.def;
    eeprom_.assign(model_.eepromSize, 0xFF);
    // The camera's own area goes in last, behind the model's zones. Preset 2 lists three zones, so
    // its own area has index 3. handleCommand relies on this order and on zones_ never being
    // empty.
    for (uint32_t z : model_.flashZones) zones_.emplace_back(z, 0xFF);
    zones_.emplace_back(kOwnFlash, 0xFF); // zones 255 and 3: the camera's own area
    // Non-blocking, so control() cannot hang when it reads the counter back. Several writes before
    // one read add up to a single wake, which is enough because control() empties the whole inbox.
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

// control_ is joined first because that thread calls stopStream() itself and polls wake_. Only
// then can the stream be ended here and the descriptor closed. The join waits for the pass in
// progress, whose poll lasts 5 ms at most.
SimGigeCamera::~SimGigeCamera()
{
    running_ = false;
    if (control_.joinable()) control_.join();
    stopStream();
    if (wake_ >= 0) ::close(wake_);
}

void SimGigeCamera::start()
{
    SimGigeNetwork& net = SimGigeNetwork::instance();
    {
        std::lock_guard lock(m_);
        bindAll(net.cameraAddr(slot_));
        lastHeard_ = plat::nowMs();
    }
    // Broadcasts come through the network's switch into the inbox.
    std::weak_ptr<SimGigeCamera> self = weak_from_this();
    // The listener holds a weak pointer, so a registration does not keep the camera alive and a
    // late broadcast finds nothing to do. The number it carries (0 discovery, 1 command, 2 stream)
    // matches the socket order in control(), which handles both sources alike.
    auto listener = [self](int port) {
        return [self, port](const uint8_t* d, size_t n, const plat::Ipv4Endpoint& from) {
            if (auto c = self.lock()) {
                {
                    std::lock_guard lock(c->m_);
                    // The datagram is copied and handled later on the control thread, so the
                    // handlers do not run on the sender's thread.
                    c->inbox_.emplace_back(port, std::vector<uint8_t>(d, d + n), from);
                }
                const uint64_t one = 1;
                (void)!::write(c->wake_, &one, sizeof one);
            }
        };
    };
    lDisc_ = net.listen(kDiscoveryPort, listener(0));
    lCmd_ = net.listen(model_.commandPort, listener(1));
    lStream_ = net.listen(model_.streamPort, listener(2));
    // Must be set before the thread starts, or control() could see false and return at once.
    // Broadcasts that came in since the listeners were registered wait in inbox_.
    running_ = true;
    control_ = std::thread([this] { control(); });
}

// Moves all three sockets to addr and needs m_ held, since control() takes the descriptors under
// that lock. The old sockets are closed first so that the same address can be bound again. The
// first failure skips the remaining steps and returns false with addr_ already changed;
// changeAddress() then binds the slot's address instead.
bool SimGigeCamera::bindAll(uint32_t addr)
{
    addr_ = addr;
    disc_.close();
    cmd_.close();
    stream_.close();
    bool ok = disc_.open(false) == 0 && disc_.bind({addr, kDiscoveryPort}) == 0;
    ok = ok && cmd_.open(false) == 0 && cmd_.bind({addr, model_.commandPort}) == 0;
    ok = ok && stream_.open(false) == 0 && stream_.bind({addr, model_.streamPort}) == 0;
    if (ok) {
        // A 4 MiB send buffer gives bursts of frame packets room. The result is ignored, so a
        // smaller buffer granted by the system is accepted.
        const int big = 4 << 20;
        ::setsockopt(stream_.fd(), SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    }
    return ok;
}

std::string SimGigeCamera::ip() const
{
    std::lock_guard lock(m_);
    return plat::ipv4Text(addr_);
}

std::string SimGigeCamera::sn() const { return model_.sn; }

// Locked because a manager request can replace the address while the camera runs.
void SimGigeCamera::mac(uint8_t out[6]) const
{
    std::lock_guard lock(m_);
    std::memcpy(out, model_.mac, 6);
}

// Capped at 10000, which stands for every packet: 12000 is stored as 10000.
void SimGigeCamera::setLoss(uint32_t v) { loss_ = std::min<uint32_t>(v, 10000); }
void SimGigeCamera::setFrameIntervalUs(uint32_t us) { intervalUs_ = us; }
void SimGigeCamera::setRate(uint64_t b) { rate_ = b; }
void SimGigeCamera::setSilent(bool on) { silent_ = on; }
void SimGigeCamera::setStall(bool on) { stall_ = on; }

// Holds until the host writes kParaHeartbeatTimeout, which replaces it with 5000 or 60000.
void SimGigeCamera::setHeartbeatTimeout(uint32_t ms)
{
    std::lock_guard lock(m_);
    hbTimeout_ = ms;
}

void SimGigeCamera::setName(const std::string& name)
{
    std::lock_guard lock(m_);
    model_.name = name;
}

// Refuses every open while on, even one resent by the host that holds the session. A session
// already open goes on working.
void SimGigeCamera::setBusy(bool on)
{
    std::lock_guard lock(m_);
    busy_ = on;
}

void SimGigeCamera::setOversize(uint32_t bytes) { oversize_ = bytes; }

std::vector<std::array<uint32_t, 3>> SimGigeCamera::lostRanges() const
{
    std::lock_guard lock(m_);
    return lostRanges_;
}

std::vector<uint32_t> SimGigeCamera::ackedFrames() const
{
    std::lock_guard lock(m_);
    return acked_;
}

void SimGigeCamera::losePacket(uint32_t fno, uint32_t pno)
{
    std::lock_guard lock(m_);
    lost_.emplace_back(fno, pno);
}

void SimGigeCamera::dropPacketOnce(uint32_t fno, uint32_t pno)
{
    std::lock_guard lock(m_);
    dropOnce_.emplace_back(fno, pno);
}

std::vector<SimGigeCamera::Command> SimGigeCamera::commands() const
{
    std::lock_guard lock(m_);
    return commands_;
}

void SimGigeCamera::clearCommands()
{
    std::lock_guard lock(m_);
    commands_.clear();
}

// An id that has no entry gives 0, the same answer a host gets when it reads it.
int32_t SimGigeCamera::parameter(uint32_t id) const
{
    std::lock_guard lock(m_);
    auto it = paras_.find(id);
    return it == paras_.end() ? 0 : it->second;
}

std::vector<uint8_t> SimGigeCamera::eeprom() const
{
    std::lock_guard lock(m_);
    return eeprom_;
}

// An index past the end gives an empty vector here, while a host command with such an index lands
// in the camera's own area.
std::vector<uint8_t> SimGigeCamera::zone(uint32_t z) const
{
    std::lock_guard lock(m_);
    return z < zones_.size() ? zones_[z] : std::vector<uint8_t>();
}

// The full record of what the host wrote. The same bytes also go to uart_, which serial reads use
// up, so this copy stays complete.
std::vector<uint8_t> SimGigeCamera::uartWritten() const
{
    std::lock_guard lock(m_);
    return uartWritten_;
}

std::vector<uint16_t> SimGigeCamera::startWindow() const
{
    std::lock_guard lock(m_);
    return window_;
}

// Does nothing without an open session. The datagram goes straight to cmd_, so loseAnswers() does
// not count it.
void SimGigeCamera::sendEvent(uint32_t id, const std::vector<uint8_t>& data, int64_t seq)
{
    std::lock_guard lock(m_);
    if (!open_.load()) return;
    std::vector<uint8_t> d(kHeaderBytes);
    d[0] = kMagic0;
    d[1] = kMagic1;
    d[2] = open_.load();
    d[3] = kKindEvent;
    // Only an automatic number advances the counter. Two default calls on a new camera send 1 and
    // 2; a call with seq 1 then repeats 1, and the next default call sends 3.
    wr32(&d[4], seq >= 0 ? uint32_t(seq) : ++eventSeq_);
    wr32(&d[8], id);
    d.insert(d.end(), data.begin(), data.end());
    cmd_.sendTo(d.data(), d.size(), session_);
}

void SimGigeCamera::sendStatus(uint32_t id, int32_t value)
{
    std::lock_guard lock(m_);
    if (!open_.load()) return;
    // The rest of the array is zero, so the sequence field at byte 4 goes out as 0.
    uint8_t d[kNotifyMin] = {kMagic0, kMagic1, open_.load(), kKindNotify};
    wr32(d + 8, id);
    wr32(d + 12, uint32_t(value));
    cmd_.sendTo(d, sizeof d, session_);
}

// One thread receives everything and runs every handler, so handlers do not race each other; m_
// protects against the public methods and the stream thread. Each pass polls, drains the sockets,
// drains the broadcasts and then checks whether the session has expired. Handlers lock m_
// themselves, so it must be free when they are called.
void SimGigeCamera::control()
{
    uint8_t buf[9100];
    while (running_.load()) {
        pollfd p[4];
        {
            // The descriptors are fetched anew on each pass because an address change replaces the
            // sockets.
            std::lock_guard lock(m_);
            p[0] = {disc_.fd(), POLLIN, 0};
            p[1] = {cmd_.fd(), POLLIN, 0};
            p[2] = {stream_.fd(), POLLIN, 0};
        }
        // Wakes the poll as soon as a broadcast is queued. Without traffic the poll ends after 5
        // ms, so running_ and the session timeout are still looked at.
        p[3] = {wake_, POLLIN, 0};
        ::poll(p, 4, 5);
        if (p[3].revents & POLLIN) {
            // Reading resets the counter; otherwise every later poll would return at once.
            uint64_t v;
            (void)!::read(wake_, &v, sizeof v);
        }
        for (int i = 0; i < 3; ++i) {
            if (!(p[i].revents & POLLIN)) continue;
            for (;;) {
                plat::Ipv4Endpoint from;
                int n;
                {
                    std::lock_guard lock(m_);
                    plat::UdpSocket& s = i == 0 ? disc_ : i == 1 ? cmd_ : stream_;
                    n = s.recvFrom(buf, sizeof buf, from);
                }
                // Reads until the socket has nothing left. A silent camera still takes discovery
                // and stream datagrams out and discards them, so they are not answered late when
                // the silence ends.
                if (n < 0) break;
                if (i == 1) handleCommand(buf, size_t(n), from, false); // records even while silent
                else if (silent_.load()) continue;
                else if (i == 0) handleDiscoveryPort(buf, size_t(n), from);
                else handleStream(buf, size_t(n), from);
            }
        }
        for (;;) {
            std::tuple<int, std::vector<uint8_t>, plat::Ipv4Endpoint> item;
            {
                std::lock_guard lock(m_);
                if (inbox_.empty()) break;
                // Moved out under the lock and handled after it is released, so listeners can
                // queue more in the meantime.
                item = std::move(inbox_.front());
                inbox_.pop_front();
            }
            const auto& [port, data, from] = item;
            if (port == 1) handleCommand(data.data(), data.size(), from, true);
            else if (silent_.load()) continue;
            else if (port == 0) handleDiscoveryPort(data.data(), data.size(), from);
            else handleStream(data.data(), data.size(), from);
        }
        // A session whose host stopped sending heartbeats ends.
        bool expired;
        {
            std::lock_guard lock(m_);
            // A timeout of 0 turns expiry off. With 5000 and a last command at 10000, the session
            // still stands at 15000 and ends at 15001. Other commands renew lastHeard_ as well as
            // heartbeats, but acks do not.
            expired = open_.load() && hbTimeout_ && plat::nowMs() - lastHeard_ > hbTimeout_;
            if (expired) open_ = 0;
        }
        if (expired) stopStream();
    }
}

// Builds the header, an optional status word at byte 12, then the data. It locks m_ itself, so
// callers must have released it: the mutex is not recursive and would deadlock.
void SimGigeCamera::reply(const plat::Ipv4Endpoint& to, uint8_t kind, uint32_t seq, uint32_t id,
                          const std::vector<uint8_t>& data, int32_t status, bool withStatus)
{
    std::vector<uint8_t> d(withStatus ? 16 : kHeaderBytes, 0);
    d[0] = kMagic0;
    d[1] = kMagic1;
    d[2] = open_.load();
    d[3] = kind;
    wr32(&d[4], seq);
    wr32(&d[8], id);
    if (withStatus) wr32(&d[12], uint32_t(status));
    d.insert(d.end(), data.begin(), data.end());
    std::lock_guard lock(m_);
    answer(d.data(), d.size(), to);
}

// The one exit for command answers, which is what lets loseAnswers() count them. Discovery and
// manager replies leave through disc_ and are not counted.
void SimGigeCamera::answer(const uint8_t* d, size_t n, const plat::Ipv4Endpoint& to)
{
    if (lostAnswers_ > 0) {
        --lostAnswers_; // lost on the way to the host
        return;
    }
    cmd_.sendTo(d, n, to);
}

void SimGigeCamera::loseAnswers(uint32_t n)
{
    std::lock_guard lock(m_);
    lostAnswers_ = n;
}

void SimGigeCamera::handleDiscoveryPort(const uint8_t* d, size_t n, const plat::Ipv4Endpoint& from)
{
    if (n < 4 || d[0] != kMagic0 || d[1] != kMagic1) return;
    if (d[3] == kKindDiscovery) {
        std::vector<uint8_t> r = {kMagic0, kMagic1, 0, kKindDiscovery};
        std::lock_guard lock(m_);
        // Encoded anew for each request, so a changed name, MAC or IP setting shows in the next
        // reply.
        const std::vector<uint8_t> desc = encodeDescription(model_);
        r.insert(r.end(), desc.begin(), desc.end());
        disc_.sendTo(r.data(), r.size(), from);
        ++discoveryReplies_;
        return;
    }
    // Manager requests name their target by its current MAC address. A request whose MAC does not
    // match gets no answer, since a broadcast reaches other cameras too.
    if (d[3] != kKindManagerRequest || n < kHeaderBytes) return;
    const uint32_t seq = rd32(d + 4), id = rd32(d + 8);
    const uint8_t* body = d + kHeaderBytes;
    const size_t len = n - kHeaderBytes;
    uint8_t r[kHeaderBytes] = {kMagic0, kMagic1, 0, kKindManagerReply};
    wr32(r + 4, seq);
    wr32(r + 8, id);
    std::unique_lock lock(m_);
    // The body holds the new MAC in bytes 0 to 5 and the current one in 6 to 11.
    if (id == kParaSetMac && len >= 12 && std::memcmp(body + 6, model_.mac, 6) == 0) {
        disc_.sendTo(r, sizeof r, from);
        std::memcpy(model_.mac, body, 6);
    } else if (id == kParaSetIp && len >= 15 && std::memcmp(body + 4, model_.mac, 6) == 0) {
        disc_.sendTo(r, sizeof r, from); // the answer comes from the old address
        // Body layout: address 0 to 3, current MAC 4 to 9, gateway 10 to 13, mode 14, then an
        // optional mask 15 to 18. A 15-byte body keeps the present mask. Addresses are copied
        // without byte swapping.
        uint32_t addr, gw, mask = model_.mask;
        std::memcpy(&addr, body, 4);
        std::memcpy(&gw, body + 10, 4);
        if (len >= 19) std::memcpy(&mask, body + 15, 4);
        const uint8_t mode = body[14];
        // changeAddress() takes m_ itself, so it must be released first.
        lock.unlock();
        changeAddress(addr, mask, gw, mode);
    }
}

// Ends the stream and the session, so the host has to open again at the new address. If binding
// that address fails, the camera returns to the one its slot gives it. Call without m_ held.
void SimGigeCamera::changeAddress(uint32_t addr, uint32_t mask, uint32_t gateway, uint8_t mode)
{
    stopStream();
    std::lock_guard lock(m_);
    model_.mask = mask;
    model_.gateway = gateway;
    model_.ipMode = mode;
    open_ = 0;
    // Only addresses of the simulated network can be taken; others are kept
    // as settings while the camera stays where it is.
    if (SimGigeNetwork::instance().inNetwork(addr) && !bindAll(addr)) bindAll(SimGigeNetwork::instance().cameraAddr(slot_));
}

// Takes a datagram through these steps: record it, drop acks, serve open and close, count
// heartbeats, check the session number, filter repeated puts, then carry out the put or get.
// Changes are made under m_, which is released before each reply().
void SimGigeCamera::handleCommand(const uint8_t* d, size_t n, const plat::Ipv4Endpoint& from, bool broadcast)
{
    if (n < 4 || d[0] != kMagic0 || d[1] != kMagic1) return;
    const uint8_t kind = d[3];
    Command c;
    c.kind = kind;
    c.open = d[2];
    c.length = n;
    if (n >= kHeaderBytes) {
        c.seq = rd32(d + 4);
        c.id = rd32(d + 8);
    }
    // Takes only values that arrived whole; the others stay 0. A 20-byte datagram fills val[0] and
    // val[1].
    for (int i = 0; i < 4 && n >= kHeaderBytes + 4 * size_t(i) + 4; ++i) c.val[i] = int32_t(rd32(d + 12 + 4 * i));
    c.broadcast = broadcast;
    c.datagram.assign(d, d + n);
    std::unique_lock lock(m_);
    commands_.push_back(c);
    // Keeps the record bounded: the 8193rd entry pushes out the oldest 4096 and leaves 4097.
    if (commands_.size() > 8192) commands_.erase(commands_.begin(), commands_.begin() + 4096);
    // Returning before lastHeard_ is renewed is what lets a silent camera's session run out.
    if (kind == kKindAck || silent_.load()) return;
    lastHeard_ = plat::nowMs();
    const uint8_t open = open_.load();
    if (kind == kKindOpen) {
        // The session belongs to the host's command endpoint (address and
        // port): an open from there is that host again, whether it resends an
        // open whose answer it missed (same number: the same session) or
        // opens anew after a close that never arrived or a restart on the
        // same endpoint (a new number: a new session, the old stream ends).
        // Any other endpoint finds the camera busy until the session ends.
        uint8_t r[5] = {kMagic0, kMagic1, d[2], kKindOpen, 0};
        const bool sameHost = open != 0 && from == session_;
        // With session 5 open, another open 5 from the same endpoint is just answered again, while
        // open 6 takes over and ends the old stream. Either one from a different port gets the
        // busy answer.
        const bool renewed = sameHost && d[2] != open;
        if (busy_ || (open != 0 && !sameHost)) {
            r[4] = kOpenBusy;
        } else {
            open_ = d[2];
            session_ = from;
        }
        answer(r, sizeof r, from);
        lock.unlock();
        if (renewed) stopStream();
        return;
    }
    if (kind == kKindClose) {
        // The close is answered even when the number does not match, so a host that missed the
        // first answer gets one on resending. Only the matching number ends the session.
        const bool mine = open != 0 && d[2] == open;
        if (mine) open_ = 0;
        uint8_t r[4] = {kMagic0, kMagic1, d[2], kKindClose};
        answer(r, sizeof r, from);
        lock.unlock();
        if (mine) stopStream();
        return;
    }
    if (n < kHeaderBytes || (kind != kKindPut && kind != kKindGet)) return;
    // A heartbeat is a put with sequence number 0 and gets no answer. It is handled ahead of the
    // repeat check, so it leaves lastSeq_ alone.
    if (kind == kKindPut && c.id == kParaHeartbeat && c.seq == 0) {
        if (open && d[2] == open) ++heartbeats_;
        return;
    }
    lock.unlock();
    if (open == 0 || d[2] != open) {
        reply(from, kKindReplyStatus, c.seq, c.id, {}, kAccessDenied, true);
        return;
    }
    lock.lock();
    const uint32_t id = c.id;
    // Zone commands carry the zone number in bits 16 to 23 of the id. Masking them out gives the
    // base command: kParaZoneRead with 0x00020000 added is a read of zone 2.
    const bool zoneId = (id & 0xFF00FFFFu) == kParaZoneRead || (id & 0xFF00FFFFu) == kParaZoneWrite ||
                        (id & 0xFF00FFFFu) == kParaZoneErase || (id & 0xFF00FFFFu) == kParaZoneBusy;
    // Plain flash commands use the last zone, the camera's own area. So do zone numbers beyond the
    // list, such as 255.
    const uint32_t z = zoneId ? (id >> 16) & 0xFF : uint32_t(zones_.size() - 1);
    std::vector<uint8_t>& zone = z < zones_.size() ? zones_[z] : zones_.back();
    const uint32_t baseId = zoneId ? (id & 0xFF00FFFFu) : id;
    std::vector<uint8_t> out;
    // Only the latest number is remembered, and gets update it too. A repeated put is acknowledged
    // without being applied again, so a resent serial write does not add its bytes twice. A
    // repeated get is carried out again.
    const bool repeat = c.seq == lastSeq_;
    lastSeq_ = c.seq;
    if (kind == kKindPut && repeat) {
        lock.unlock();
        reply(from, kKindReply, c.seq, id, {});
        return;
    }
    if (kind == kKindPut) {
        switch (baseId) {
        case kParaName:
        case kParaOem:
        case kParaProductDate: {
            // Byte 20 gives the text length and the text starts at 21. The length is cut to what
            // arrived: a 30-byte datagram claiming 32 characters yields 9.
            const size_t len = n > 20 ? std::min<size_t>(d[20], n - 21) : 0;
            const std::string text(reinterpret_cast<const char*>(d + 21), len);
            if (id == kParaName) model_.name = text;
            else if (id == kParaOem) oemText_ = text;
            else dateText_ = text;
            break;
        }
        case kParaFlashWrite:
        case kParaZoneWrite: {
            const uint32_t addr = rd32(d + 12);
            // The address is at byte 12 in both forms; the data starts at 16 for plain flash and
            // at 20 for a zone. Bytes past the piece, the datagram or the zone are left out.
            const size_t at = baseId == kParaFlashWrite ? 16 : 20;
            for (size_t i = 0; i < kPiece && at + i < n && addr + i < zone.size(); ++i) zone[addr + i] = d[at + i];
            break;
        }
        case kParaFlashErase:
            std::fill(zone.begin(), zone.end(), 0xFF);
            break;
        case kParaZoneErase: {
            const uint32_t addr = rd32(d + 12), len = rd32(d + 16);
            for (uint32_t i = addr; i < addr + len && i < zone.size(); ++i) zone[i] = 0xFF;
            break;
        }
        case kParaEepromWrite: {
            // 1300 bytes: length and address, the data from byte 20.
            const uint32_t len = std::min<uint32_t>(uint32_t(c.val[0]), uint32_t(kPiece)), addr = uint32_t(c.val[1]);
            for (uint32_t i = 0; i < len && 20 + i < n && addr + i < eeprom_.size(); ++i) eeprom_[addr + i] = d[20 + i];
            break;
        }
        case kParaUartWrite: {
            const size_t at = n >= 14 && (d[13] != 0) ? 14 : 12; // pieces carry index and count first
            uartWritten_.insert(uartWritten_.end(), d + at, d + n);
            uart_.insert(uart_.end(), d + at, d + n);
            break;
        }
        case kParaEnumWrite:
            enum_.assign(d + 20, d + std::min<size_t>(n, kTextCommand));
            break;
        case kParaTrigger:
            // 0xFFFF adds a count so large that it acts as continuous triggering. Otherwise at
            // least one is added: 0 adds 1 and 5 adds 5. The notify wakes whoever waits on
            // streamCv_ for it.
            triggers_ += c.val[0] == 0xFFFF ? 0x7FFFFFFF : uint32_t(std::max(c.val[0], 1));
            streamCv_.notify_all();
            break;
        case kParaHeartbeatTimeout:
            // The value works as a switch: zero means 5 s, anything else 60 s. It is also stored
            // so that it can be read back.
            hbTimeout_ = c.val[0] ? 60000 : 5000;
            paras_[id] = c.val[0];
            break;
        case 47: // exposure time and gain together
            // Stored under the two separate ids, so reading 11 or 12 afterwards shows the new
            // values.
            paras_[11] = c.val[0];
            paras_[12] = c.val[1];
            break;
        case 42: // flush the frame memory
            history_.clear();
            break;
        default:
            // Kept as sent, whether or not the model lists the id, and returned by later reads.
            paras_[id] = c.val[0];
            break;
        }
        lock.unlock();
        reply(from, kKindReply, c.seq, id, {});
        return;
    }
    // Reads.
    switch (baseId) {
    case kParaName:
    case kParaOem:
    case kParaProductDate: {
        const std::string& t = id == kParaName ? model_.name : id == kParaOem ? oemText_ : dateText_;
        out.assign(kTextReply, 0);
        // The length goes in byte 8 and the text from byte 9. It is cut at 255 so that the length
        // fits its byte.
        out[8] = uint8_t(std::min<size_t>(t.size(), 255));
        std::memcpy(out.data() + 9, t.data(), out[8]);
        break;
    }
    case kParaFlashRead:
    case kParaZoneRead: {
        const uint32_t addr = uint32_t(c.val[0]);
        const size_t head = baseId == kParaFlashRead ? 4 : 8;
        // A full piece is returned even at the end of a zone; bytes beyond it read 0xFF, like
        // erased flash.
        out.assign(head + kPiece, 0xFF);
        wr32(out.data(), addr);
        for (size_t i = 0; i < kPiece && addr + i < zone.size(); ++i) out[head + i] = zone[addr + i];
        break;
    }
    case kParaFlashBusy:
    case kParaZoneBusy:
        // Zero means not busy. Erases and writes are finished before they are answered, so there
        // is nothing to wait for.
        out.assign(4, 0);
        break;
    case kParaEepromRead: {
        // 1288 bytes: the count read, then the data from byte 8.
        const uint32_t len = std::min<uint32_t>(uint32_t(c.val[0]), 1280), addr = uint32_t(c.val[1]);
        out.assign(kTextReply, 0);
        uint32_t got = 0;
        // Stops at the end of the memory, and the count tells the host how much is real. With 8192
        // bytes, reading 1280 from address 8000 returns 192.
        for (; got < len && addr + got < eeprom_.size(); ++got) out[8 + got] = eeprom_[addr + got];
        wr32(out.data(), got);
        break;
    }
    case kParaUartRead: {
        // Reading removes the bytes. With 100 waiting, a request for 30 leaves 70, and a request
        // for 0 then takes all 70.
        const size_t take = std::min<size_t>(uart_.size(), uint32_t(c.val[0]) ? uint32_t(c.val[0]) : uart_.size());
        out.assign(uart_.begin(), uart_.begin() + ptrdiff_t(take));
        uart_.erase(uart_.begin(), uart_.begin() + ptrdiff_t(take));
        break;
    }
    case kParaEnum:
        out.assign(kTextReply, 0);
        std::copy(enum_.begin(), enum_.begin() + ptrdiff_t(std::min<size_t>(enum_.size(), 1280)), out.begin() + 8);
        break;
    case kParaCmdSeq:
        out.assign(4, 0);
        out[0] = 1;
        break;
    default: {
        out.assign(4, 0);
        auto it = paras_.find(id);
        wr32(out.data(), uint32_t(it == paras_.end() ? 0 : it->second));
        break;
    }
    }
    lock.unlock();
    reply(from, kKindReply, c.seq, id, out);
}

} // namespace zedra::sim
