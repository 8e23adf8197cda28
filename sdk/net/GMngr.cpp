// The Ethernet camera manager: adapters, the manager loop (discovery, replies,
// every channel's commands, heartbeats and watchdogs, manager requests), the
// address-change thread and the camera map.
#include "sdk/net/GMngr.h"
#include "platform/ipc/NamedEvent.h"
#include "platform/ipc/SharedWord.h"
#include "platform/net/Adapters.h"
#include "platform/net/AddressWatch.h"
#include "platform/sysinfo/SystemInfo.h"
#include "platform/thread/ThreadPriority.h"
#include "platform/time/Clock.h"
#include "sdk/net/GCam.h"
#include "sdk/net/GDesc.h"
#include "sdk/net/GNic.h"
#include "sdk/net/GSock.h"
#include "sdk/net/GigeProtocol.h"
#include "sdk/runtime/ProcessConfig.h"
#include "sdk/runtime/Trace.h"
#include "platform/backend/Backends.h"
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace zedra {

using namespace gige;

namespace {

// The least time between two discovery broadcasts. The loop checks it once per pass, so the real
// gap can be longer.
constexpr uint64_t kDiscoveryMs = 1000;
// Bounds both the descriptor list and the readable array in the loop; descriptors beyond it are
// not polled in that pass.
constexpr size_t kMaxSockets = 64;
const char* const kSharedName = "{7c494dbc-b9b8-4e42-89ed-157256c67516}";

// Guards the string behind releaseName(), which itself takes no lock: its callers must hold this
// mutex.
std::mutex g_nameMutex;
std::string& releaseName()
{
    // Being local to the function, the string is built on first use and does not depend on the
    // order in which globals are initialised.
    static std::string n = "Global\\{8232453D-D49D-4B87-92E3-68FF4A8487E9}";
    return n;
}

bool macEqual(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 6) == 0; }

// Picks the largest payload that fits the MTU together with the stream header h and 28 bytes of IP
// and UDP headers. With h 16, an MTU of 9000 gives 8800, or 8000 if flag bit 45 is set, and 1500
// gives 1408. That last size needs no test: with h at most 18 it takes 1454 bytes, and
// enum_adapter refuses an MTU below 1460.
uint32_t payloadSize(uint32_t mtu, int h, uint64_t flags)
{
    const uint32_t hs = uint32_t(h);
    if (flags & (uint64_t(1) << 45)) {
        if (mtu >= hs + 8028) return 8000;
    } else if (mtu >= hs + 8828) {
        return 8800;
    }
    if (mtu >= hs + 6428) return 6400;
    if (mtu >= hs + 4028) return 4000;
    return 1408;
}

} // namespace

// 2500 gives "2.5G", 100 gives "100M" and 0 gives an empty text.
std::string speedText(uint32_t mbps)
{
    char t[32] = "";
    if (mbps >= 1000) std::snprintf(t, sizeof t, "%.1fG", mbps / 1000.0);
    else if (mbps > 0) std::snprintf(t, sizeof t, "%dM", int(mbps));
    return t;
}

const std::string& gigeReleaseEventName()
{
    std::lock_guard lock(g_nameMutex);
    return releaseName();
}

void setGigeReleaseEventName(const std::string& name)
{
    std::lock_guard lock(g_nameMutex);
    releaseName() = name;
}

GMngr::GMngr(HotplugFn fn) : hotplug_(std::move(fn))
{
    hasCallback_ = bool(hotplug_);
    if (wake_.open(false) == 0) {
        // The wake socket is bound to a free loopback port and then connected to its own address,
        // so a byte sent on it makes the same descriptor readable and ends the loop's poll. If a
        // step fails it is closed, and wake() then does nothing.
        plat::Ipv4Endpoint self{htonl(INADDR_LOOPBACK), 0};
        if (wake_.bind(self) != 0 || wake_.localAddress(self) != 0 || wake_.connect(self) != 0) wake_.close();
    }
    watch_ = std::make_unique<plat::AddressWatch>();
    // The event is opened under the name in force now, so a different name has to be set before
    // the manager is built.
    release_ = std::make_unique<plat::NamedEvent>(gigeReleaseEventName());
    shared_ = std::make_unique<plat::SharedWord>(kSharedName);
    // Without shared memory counter_ keeps its earlier target, which must be valid because the
    // trace below already reads it.
    if (shared_->word()) counter_ = shared_->word();
    else ZTRACE_DEBUG("%s: shm exception, %s", "GMngr", shared_->error().c_str());
    ZTRACE_DEBUG("%s: ok, sid = %u", "GMngr", __atomic_load_n(counter_, __ATOMIC_RELAXED));
}

// Separate from the constructor, so nothing is discovered until this is called. The adapters are
// opened on the new thread, and the 0 returned says nothing about them.
int GMngr::start()
{
    thread_ = std::thread([this] { loop(); });
    return 0;
}

// The order matters. The loop thread is joined first because it is the one that starts notify_;
// after that notify_ can no longer be assigned while it is being joined. The wake-up cuts the poll
// short so that the loop sees running_ cleared.
GMngr::~GMngr()
{
    ZTRACE_DEBUG("%s: <--", "~GMngr");
    running_ = false;
    wake();
    if (thread_.joinable()) thread_.join();
    watch_->stop();
    if (notify_.joinable()) notify_.join();
    std::map<std::string, std::shared_ptr<GCam>> gone;
    {
        std::lock_guard lock(m_);
        // The map is emptied under the lock but the cameras are released after it, so their
        // teardown does not run with m_ held.
        gone.swap(cams_);
    }
    gone.clear();
    shared_.reset();
    ZTRACE_DEBUG("%s: -->", "~GMngr");
}

// One callback per manager: this fails if the constructor or an earlier call has set one, or if fn
// is empty.
bool GMngr::installHotplug(HotplugFn fn)
{
    std::lock_guard lock(m_);
    if (hasCallback_ || !fn) return false;
    hotplug_ = std::move(fn);
    hasCallback_ = true;
    return true;
}

// The callback runs on a copy with m_ released, so it can call enumerate or the find methods,
// which take that lock.
void GMngr::callHotplug()
{
    HotplugFn fn;
    {
        std::lock_guard lock(m_);
        fn = hotplug_;
    }
    if (fn) fn();
}

// Appends to the list without clearing it, so the caller's earlier entries stay.
void GMngr::enumerate(std::vector<DeviceRecordV2>& list)
{
    std::lock_guard lock(m_);
    for (const auto& [sid, cam] : cams_) list.push_back(cam->record());
}

size_t GMngr::adapterCount()
{
    std::lock_guard lock(m_);
    return nics_.size();
}

// The returned reference keeps the camera object alive even if the loop removes it from the map
// afterwards.
std::shared_ptr<GCam> GMngr::findBySid(const std::string& sid)
{
    std::lock_guard lock(m_);
    auto it = cams_.find(sid);
    return it == cams_.end() ? nullptr : it->second;
}

// Scans in the order of the map's keys, so if two cameras share a serial number the one with the
// lower sid is returned.
std::shared_ptr<GCam> GMngr::findBySn(const std::string& sn)
{
    std::lock_guard lock(m_);
    for (const auto& [sid, cam] : cams_)
        if (cam->info().sn == sn) return cam;
    return nullptr;
}

std::shared_ptr<GCam> GMngr::findByIp(const std::string& ip)
{
    std::lock_guard lock(m_);
    for (const auto& [sid, cam] : cams_)
        if (cam->info().ip == ip) return cam;
    return nullptr;
}

std::shared_ptr<GCam> GMngr::findByName(const std::string& name)
{
    std::lock_guard lock(m_);
    // Unnamed cameras are passed over, so an empty search text finds nothing instead of the first
    // camera without a name.
    for (const auto& [sid, cam] : cams_)
        if (!cam->name().empty() && cam->name() == name) return cam;
    return nullptr;
}

// The prefix chooses the search: "ip:", "sn:" and "name:" each use one field, while "~" tries the
// sid and then the serial number. Text without a prefix is taken as a serial number.
std::shared_ptr<GCam> GMngr::lookup(const std::string& id)
{
    if (id.rfind("~", 0) == 0) {
        if (auto c = findBySid(id.substr(1))) return c;
        return findBySn(id.substr(1));
    }
    if (id.rfind("ip:", 0) == 0) return findByIp(id.substr(3));
    if (id.rfind("sn:", 0) == 0) return findBySn(id.substr(3));
    if (id.rfind("name:", 0) == 0) return findByName(id.substr(5));
    return findBySn(id);
}

// Gives a number from 1 to 255. A low byte of 0 is skipped because an open number of 0 marks a
// camera that is not open: a counter at 0x1FF goes to 0x200, then 0x201, and 1 is returned. The
// addition is atomic because the counter can lie in shared memory.
uint32_t GMngr::drawOpenNumber()
{
    uint32_t v;
    do {
        v = __atomic_add_fetch(counter_, 1u, __ATOMIC_SEQ_CST);
    } while ((v & 0xFF) == 0);
    return v & 0xFF;
}

// What the byte holds is irrelevant; its arrival ends the poll. State meant for the loop must be
// stored before this call.
void GMngr::wake()
{
    const uint8_t t = 't';
    if (wake_.valid()) wake_.send(&t, 1);
}

// ---- Adapters --------------------------------------------------------------

std::vector<std::shared_ptr<GNic>> GMngr::enum_adapter()
{
    std::vector<std::shared_ptr<GNic>> out;
    std::vector<plat::NetAdapter> list;
    // A failed listing is treated as having no adapters.
    if (!plat::listAdapters(list)) list.clear();
    static const char* const kVirtual[] = {"VirtualBox", "VMware", "Hyper-V", "TAP", "Npcap", "Wi-Fi Direct Virtual Adapter"};
    const bool wifi = processConfig().supportWifi;
    for (const plat::NetAdapter& a : list) {
        if (a.ipv4.empty() || a.mtu < 1460 || a.macLength != 6 || !a.up) continue;
        if (!(a.type == plat::AdapterType::Ethernet || (wifi && a.type == plat::AdapterType::Wireless))) continue;
        // Virtual adapters are recognised by a piece of their description, as their type can be
        // the same as that of a physical one.
        if (std::any_of(std::begin(kVirtual), std::end(kVirtual),
                        [&](const char* v) { return a.description.find(v) != std::string::npos; }))
            continue;
        auto n = std::make_shared<GNic>();
        const plat::NetAdapter::Address& ad = a.ipv4.front();
        n->address = {ad.addr, 0};
        std::memcpy(n->mac, a.mac, 8);
        n->ifindex = a.ifindex;
        n->mtu = a.mtu;
        // The mean of both directions in Mbit/s: 1000000000 each way gives 1000.
        n->speed = uint32_t((a.txBitsPerSecond + a.rxBitsPerSecond) / 2000000u);
        // A description with any non-ASCII byte is dropped whole. The cast matters because char
        // may be signed, and such bytes would then compare as negative.
        const bool ascii = std::all_of(a.description.begin(), a.description.end(), [](char c) { return uint8_t(c) < 128; });
        n->description = ascii ? a.description : std::string();
        n->name = a.name;
        n->ip = plat::ipv4Text(ad.addr);
        uint32_t bcast = ad.broadcast;
        // Sets the host bits of the address when the system names no broadcast address. If the
        // result is still 0, discovery and manager requests skip this adapter.
        if (!bcast && ad.mask && ad.mask != 0xFFFFFFFFu) bcast = ad.addr | ~ad.mask;
        n->broadcast = {bcast, kDiscoveryPort};
        out.push_back(std::move(n));
    }
    ZTRACE_DEBUG("%s: %u", "enum_adapter", uint32_t(out.size()));
    return out;
}

bool GMngr::openAdapter(GNic& nic)
{
    nic.socket = socknew(nic.address, true);
    return nic.socket.valid();
}

// Runs on the manager thread before its first pass. Adapters whose socket cannot be opened are
// left out of nics_.
void GMngr::initloop()
{
    plat::prepareSimulatedNetwork(); // simulated cameras and their network come before the first adapter list
    for (auto& n : enum_adapter()) {
        if (!openAdapter(*n)) continue;
        ZTRACE_DEBUG("%s: %s, mtu = %d, speed = %s, ifindex = %d, desc = %s", "initloop", n->ip.c_str(), int(n->mtu),
                     speedText(n->speed).c_str(), int(n->ifindex), n->description.c_str());
        std::lock_guard lock(m_);
        nics_.push_back(std::move(n));
    }
    // Started after the first adapter list is in place, so an address change leads to a comparison
    // with a filled list.
    notify_ = std::thread([this] { notifyloop(); });
    // Applies to the calling thread, which is the manager loop. A failure is traced and otherwise
    // ignored.
    if (const int err = plat::setThreadPriority(int32_t(plat::currentThreadId()), 3))
        ZTRACE_DEBUG("%s: priority = %d, errno = %d", "loop", 3, err);
}

// Compares the current adapters with nics_: closes those that vanished or changed, then opens new
// ones. The loop calls it on its own thread, so sockets are not closed while that thread is
// reading them.
void GMngr::notifyproc()
{
    ZTRACE_DEBUG("%s", "notifyproc");
    auto fresh = enum_adapter();
    std::vector<std::shared_ptr<GNic>> nics;
    {
        std::lock_guard lock(m_);
        nics = nics_;
    }
    bool lost = false;
    for (auto& n : nics) {
        if (!n->socket.valid()) continue;
        // All five properties must still match. A new address or MTU alone closes the old socket,
        // and the adapter is then handled as a new one.
        const bool stays = std::any_of(fresh.begin(), fresh.end(), [&](const std::shared_ptr<GNic>& f) {
            return f->ifindex == n->ifindex && f->mtu == n->mtu && macEqual(f->mac, n->mac) && f->name == n->name &&
                   f->address.addr == n->address.addr;
        });
        if (stays) continue;
        ZTRACE_DEBUG("%s: del, %s, mtu = %d, ifindex = %d", "notifyproc", n->ip.c_str(), int(n->mtu), int(n->ifindex));
        n->socket.close();
        lost = true;
    }
    if (lost) cleanadapter(false);
    {
        // Read again because cleanadapter may just have dropped entries, and those must not count
        // as known below.
        std::lock_guard lock(m_);
        nics = nics_;
    }
    for (auto& f : fresh) {
        // One shared property is enough to hold an adapter back. A changed adapter thus waits
        // while a camera still keeps its old entry listed; once that camera times out,
        // cleanadapter(true) drops the entry and causes another comparison that lets it in.
        const bool known = std::any_of(nics.begin(), nics.end(), [&](const std::shared_ptr<GNic>& n) {
            return n->ifindex == f->ifindex || macEqual(n->mac, f->mac) || n->name == f->name;
        });
        if (known || !openAdapter(*f)) continue;
        ZTRACE_DEBUG("%s: %s, mtu = %d, speed = %s, ifindex = %d, desc = %s", "notifyproc", f->ip.c_str(), int(f->mtu),
                     speedText(f->speed).c_str(), int(f->ifindex), f->description.c_str());
        std::lock_guard lock(m_);
        nics_.push_back(f);
    }
}

// Drops adapters whose socket is closed and which no listed camera uses. With renotify it also
// raises notifyCount_, so the loop runs notifyproc in the same pass.
void GMngr::cleanadapter(bool renotify)
{
    ZTRACE_DEBUG("%s: retry = %d", "cleanadapter", int(renotify));
    std::vector<std::shared_ptr<GNic>> removed;
    {
        std::lock_guard lock(m_);
        auto used = [&](const GNic* n) {
            return std::any_of(cams_.begin(), cams_.end(), [n](const auto& c) { return c.second->nic().get() == n; });
        };
        for (auto it = nics_.begin(); it != nics_.end();) {
            if (!(*it)->socket.valid() && !used(it->get())) {
                removed.push_back(*it);
                it = nics_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& n : removed)
        ZTRACE_DEBUG("%s: %s, mtu = %d, ifindex = %d", "cleanadapter", n->ip.c_str(), int(n->mtu), int(n->ifindex));
    if (renotify) {
        const uint32_t c = ++notifyCount_;
        ZTRACE_DEBUG("%s: notify = %u", "cleanadapter", c);
    }
}

// Runs on its own thread and leaves the adapter work to the loop: it raises the count first and
// wakes the loop afterwards, so the woken pass finds the notice.
void GMngr::notifyloop()
{
    ZTRACE_DEBUG("%s: <--", "notifyloop");
    while (running_.load()) {
        // The release event has no descriptor to wait on: it is looked at
        // between short waits for address changes.
        const plat::AddressWatch::Result r = watch_->wait(50);
        if (r == plat::AddressWatch::Stopped) break;
        if (r == plat::AddressWatch::Changed) {
            const uint32_t c = ++notifyCount_;
            ZTRACE_DEBUG("%s: notify = %u", "notifyloop", c);
            wake();
        } else if (r == plat::AddressWatch::TimedOut) {
            if (!release_->tryWait()) continue;
            ZTRACE_DEBUG("%s", "notifystop");
            // The list is copied so that events are delivered without m_ held.
            std::vector<std::shared_ptr<GCam>> cams;
            {
                std::lock_guard lock(m_);
                for (auto& [sid, c] : cams_) cams.push_back(c);
            }
            for (auto& c : cams) {
                ZTRACE_DEBUG("%s: sid = %s, model = %s, ifindex = %d", "notifystop", c->info().sid.c_str(),
                             c->desc().model.c_str(), int(c->nic()->ifindex));
                // The mark keeps a camera from being reported twice; it is also set for cameras
                // that are not open, which get no event.
                if (c->disconnectReported()) continue;
                c->markDisconnectReported();
                if (c->openNumber() != 0) c->deliverEvent(0x81, 0, nullptr);
            }
        } else {
            // A pause after any other result, so that a wait that returns at once does not turn
            // into a busy loop.
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    }
    ZTRACE_DEBUG("%s: -->", "notifyloop");
}

// ---- Manager requests ------------------------------------------------------

int32_t GMngr::managerRequest(const GCmdPtr& c, const GNic& nic)
{
    {
        std::lock_guard lock(m_);
        const bool listed = std::any_of(nics_.begin(), nics_.end(), [&](const auto& n) { return n.get() == &nic; });
        if (!listed) return ZC_E_INVALIDARG;
        // The sequence number is drawn under the same lock as the queueing, so requests enter the
        // queue in number order.
        c->seq = ++seq_;
        queue_.push_back(c);
    }
    // Covers the full run of attempts in requestTimeout plus a margin: retry_ 3, a factor of 1 and
    // a timeout of 100 give 315 ms. Time spent behind other requests in the queue counts against
    // it too.
    const uint32_t waitMs = uint32_t(retry_) * gigeFactor() * c->timeout + 15;
    ZTRACE_VERBOSE("%s: seq = 0x%08x, para = 0x%08x, val = [%d, %d], timeout = %hu, retry = %hu, resend = %hu, "
                   "waittime = %hu",
                   "put", c->seq, c->id, c->val[0], c->val[1], c->timeout, retry_, c->sendsPerTry, uint16_t(waitMs));
    wake();
    if (c->result->wait(waitMs)) {
        const int32_t r = c->result->result();
        // Positive results are reduced to 0; failures pass through unchanged.
        return r < 0 ? r : 0;
    }
    // Nobody waits any longer, so requestTimeout drops the request at its next expiry instead of
    // sending it again.
    c->waits = false;
    return int32_t(0x8001011F);
}

// Keeps a single request in flight: it does nothing while current_ is set. Callers can therefore
// use it freely after any event that may have ended a request.
void GMngr::sendNextRequest()
{
    if (current_) return;
    GCmdPtr c;
    {
        std::lock_guard lock(m_);
        if (queue_.empty()) return;
        c = queue_.front();
        queue_.pop_front();
    }
    c->firstSend = c->lastSend = plat::nowMs();
    current_ = c;
    sendRequest(c);
}

void GMngr::sendRequest(const GCmdPtr& c)
{
    // The header holds the magic bytes, the kind at byte 3, the sequence number at 4 and the
    // parameter at 8; the request's own data follows it.
    std::vector<uint8_t> d(kHeaderBytes, 0);
    d[0] = kMagic0;
    d[1] = kMagic1;
    d[3] = kKindManagerRequest;
    wr32(d.data() + 4, c->seq);
    wr32(d.data() + 8, c->id);
    d.insert(d.end(), c->data.begin(), c->data.end());
    std::shared_ptr<GNic> nic;
    {
        std::lock_guard lock(m_);
        // The adapter is looked up by MAC at each send, so a retry also works if the adapter has
        // been closed and opened again meanwhile.
        for (auto& n : nics_)
            if (macEqual(n->mac, c->nicMac)) nic = n;
    }
    // Nothing is reported if the request cannot be sent; requestTimeout then treats it like a lost
    // one.
    if (!nic || !nic->socket.valid() || !nic->broadcast.addr) return;
    if (socksendto(nic->socket, d.data(), d.size(), nic->broadcast) > 0) ++nic->sendCount;
}

void GMngr::requestTimeout(uint64_t now)
{
    if (!current_ || now - current_->lastSend < current_->timeout) return;
    // The first send counts as an attempt: with retry_ 3 and a factor of 1 there are two resends,
    // and the third expiry gives up.
    if (current_->waits && ++current_->retry < retry_ * gigeFactor()) {
        ZTRACE_DEBUG("%s: retry = %u, para = 0x%08x, delta = %u", "timeout", current_->retry, current_->id,
                     uint32_t(now - current_->firstSend));
        current_->lastSend = now;
        sendRequest(current_);
        return;
    }
    ZTRACE_ERROR("%s: give up, para = 0x%08x, delta = %u", "timeout", current_->id, uint32_t(now - current_->firstSend));
    // No result is set here, so a caller still waiting is released by its own time limit. The next
    // queued request goes out at once.
    current_.reset();
    sendNextRequest();
}

// ---- Manager loop ----------------------------------------------------------

void GMngr::readAdapter(GNic& nic)
{
    uint8_t buf[1500];
    for (;;) {
        plat::Ipv4Endpoint from;
        const int n = nic.socket.recvFrom(buf, sizeof buf, from);
        if (n < 4) return;
        if (buf[0] != kMagic0 || buf[1] != kMagic1) continue;
        ++nic.recvCount;
        if (buf[3] == kKindDiscovery) {
            gige_unpack(nic, buf + 4, size_t(n) - 4, from.addr);
        } else if (buf[3] == kKindManagerReply && n >= int(kHeaderBytes)) {
            // A reply must come from the camera asked, for the request asked:
            // another camera answering the same sequence number is ignored.
            if (current_ && rd32(buf + 4) == current_->seq && rd32(buf + 8) == current_->id &&
                (from.addr == current_->peer || (current_->peerAlt && from.addr == current_->peerAlt))) {
                ZTRACE_DEBUG("%s: seq = 0x%08x, para = 0x%08x, delta = %u, length = %d", "res", current_->seq,
                             current_->id, uint32_t(plat::nowMs() - current_->firstSend), n);
                GCam::finishReply(*current_, buf, size_t(n));
                current_.reset();
            }
            // Has no effect while the current request is still unanswered, for instance after a
            // reply that did not match.
            sendNextRequest();
        }
    }
}

// Works in two steps. The header is enough to recognise a known camera, which is the usual case as
// cameras answer repeatedly; the full record is unpacked only for a new or moved one, and checked
// before a GCam is made.
void GMngr::gige_unpack(GNic& nic, const uint8_t* payload, size_t n, uint32_t sender)
{
    const char* const kFn = "discovery";
    GInfo head;
    if (unpack_header(payload, n, head) < 0) return;
    fix_identity(head, sender, nic.ifindex);
    enum { kNew, kConflict, kNameUpdate, kSame, kMoved } outcome = kNew;
    std::shared_ptr<GCam> replaced;
    {
        std::lock_guard lock(m_);
        auto it = cams_.find(head.sid);
        if (it != cams_.end()) {
            GCam& c = *it->second;
            // The adapter that first found a camera keeps it; the same sid heard through another
            // adapter is ignored.
            if (!macEqual(c.nic()->mac, nic.mac)) {
                outcome = kConflict;
            } else if ((c.info().ip != head.ip || !macEqual(c.info().mac, head.mac)) && c.openNumber() == 0) {
                // The camera took a new address: its channel is made anew.
                outcome = kMoved;
                replaced = it->second;
                cams_.erase(it);
            } else {
                // Notes that the camera has answered, also when its name has changed.
                c.heard();
                if (head.name != c.name()) {
                    c.setName(head.name);
                    outcome = kNameUpdate;
                } else {
                    outcome = kSame;
                }
            }
        }
    }
    // Releases the old channel after m_ has been unlocked and before the new one is built.
    replaced.reset();
    if (outcome == kConflict) {
        ZTRACE_DEBUG("%s: conflict, sid = %s", kFn, head.sid.c_str());
        return;
    }
    if (outcome == kNameUpdate) {
        ZTRACE_DEBUG("%s: update name", kFn);
        callHotplug();
        return;
    }
    if (outcome == kSame) return;
    GInfo info;
    if (n < 1 || payload[0] < 1 || payload[0] > 127 || unpack_info(payload, n, info) < 0) return;
    // The record must end with the two magic bytes, the first of them in the low byte of the word.
    if (info.trailerWord != (uint16_t(kMagic0) | uint16_t(kMagic1) << 8)) {
        ZTRACE_DEBUG("%s: bad magic", "gige_unpack");
        return;
    }
    // Header kinds other than 0 and 1 give 0, which the check below refuses.
    const int hsize = info.desc.headerKind == 0 ? 16 : info.desc.headerKind == 1 ? 18 : 0;
    fix_identity(info, sender, nic.ifindex);
    ZTRACE_DEBUG("%s: ip = %s, pdate = %s, model = %s, hwver = %s, fwver = %s, fpgaver = %s, res = %u, hsize = %d",
                 "gige_unpack", info.ip.c_str(), info.pdate.c_str(), info.desc.model.c_str(), info.desc.hwver.c_str(),
                 info.desc.fwver.c_str(), info.desc.fpgaver.c_str(), uint32_t(info.desc.resolutions.size()), hsize);
    const size_t nres = info.desc.resolutions.size();
    if (info.desc.model.empty() || nres < 1 || nres > 16 || info.desc.paras.empty() || hsize == 0) {
        ZTRACE_ERROR("%s: failed, ip = %s", "gige_unpack", info.ip.c_str());
        // The maintenance flag lets a camera without a model name or parameters through, but not
        // one with an unknown header kind or a resolution count outside 1 to 16.
        if (!(traceFlags() & kTraceMaintenance) || hsize == 0 || nres < 1 || nres > 16) return;
    }
    if (!fix_camera(info, sender, nic.ifindex)) return;
    const ModelInfoV2* model = gige_model(info.desc);
    if (!model) return;
    std::shared_ptr<GNic> nicRef;
    {
        // The camera needs a shared reference to its adapter, which is taken from the list; if the
        // adapter is no longer listed, the camera is dropped.
        std::lock_guard lock(m_);
        for (auto& x : nics_)
            if (x.get() == &nic) nicRef = x;
    }
    if (!nicRef) return;
    const int dsize = int(payloadSize(nic.mtu, hsize, info.desc.flags));
    auto cam = std::make_shared<GCam>(*this, nicRef, hsize, dsize, info, model);
    bool added;
    {
        std::lock_guard lock(m_);
        // emplace does not overwrite, so if the sid is already listed the existing camera stays
        // and the new object is discarded.
        added = cams_.emplace(info.sid, cam).second;
    }
    if (!added) {
        ZTRACE_DEBUG("%s: conflict, sid = %s", kFn, info.sid.c_str());
        return;
    }
    ZTRACE_DEBUG("%s: ok, sid = %s", kFn, info.sid.c_str());
    callHotplug();
}

// The manager thread. A pass copies the lists, polls, sends queued commands, reads sockets,
// removes silent cameras, broadcasts discovery and finally handles time-outs and adapter changes.
// current_ is touched on this thread alone and so needs no lock.
void GMngr::loop()
{
    ZTRACE_DEBUG("%s: <--", "loop");
    // The first pass comes a discovery interval after the adapters are known.
    uint64_t lastDiscovery = plat::nowMs();
    initloop();
    uint8_t discovery[kMinDatagram] = {kMagic0, kMagic1, 0, kKindDiscovery};
    std::vector<int> fds;
    std::vector<std::shared_ptr<GNic>> nics;
    std::vector<std::shared_ptr<GCam>> cams;
    bool readable[kMaxSockets];
    while (running_.load()) {
        {
            std::lock_guard lock(m_);
            // The copies hold references, so adapters and cameras stay alive through the pass
            // without m_ being held during the poll.
            nics = nics_;
            cams.clear();
            for (auto& [sid, c] : cams_) cams.push_back(c);
        }
        fds.clear();
        auto add = [&](int fd) {
            // Skips closed sockets and duplicates, and stops at the size of the readable array.
            if (fd >= 0 && fds.size() < kMaxSockets && std::find(fds.begin(), fds.end(), fd) == fds.end()) fds.push_back(fd);
        };
        add(wake_.fd());
        for (auto& n : nics) add(n->socket.fd());
        for (auto& c : cams) add(c->commandFd());
        plat::pollReadable(fds.data(), fds.size(), readable, 5000);
        if (!running_.load()) break;
        auto isReadable = [&](int fd) {
            for (size_t i = 0; i < fds.size(); ++i)
                if (fds[i] == fd) return readable[i];
            return false;
        };
        // Requests go out on every wake-up, before any reading, because a wake-up usually means
        // that a command has been queued.
        sendNextRequest();
        for (auto& c : cams) c->sendNext();
        if (isReadable(wake_.fd())) {
            uint8_t b[64];
            // Empties the socket, so several wake-ups lead to one pass.
            while (wake_.recv(b, sizeof b) > 0) {
            }
        }
        for (auto& n : nics)
            if (n->socket.valid() && isReadable(n->socket.fd())) readAdapter(*n);
        for (auto& c : cams)
            if (c->commandFd() >= 0 && isReadable(c->commandFd())) c->readCommands();
        bool removed = false;
        for (auto& c : cams)
            if (c->timeout()) {
                std::lock_guard lock(m_);
                auto it = cams_.find(c->info().sid);
                // The map may by now hold a new object under the same sid, made by gige_unpack
                // earlier in this pass; that one must stay.
                if (it != cams_.end() && it->second == c) {
                    cams_.erase(it);
                    removed = true;
                }
            }
        cams.clear(); // a removed camera's channel goes with its last holder
        // One callback covers all cameras removed in this pass. cleanadapter follows because their
        // adapters may now be unused.
        if (removed) {
            callHotplug();
            cleanadapter(true);
        }
        const uint64_t now = plat::nowMs();
        if (now - lastDiscovery >= kDiscoveryMs) {
            // Set to the present rather than advanced by the interval, so a long pass is not
            // followed by a burst of broadcasts.
            lastDiscovery = now;
            for (auto& n : nics) {
                if (n->sendCount.load() % 10 == 0)
                    ZTRACE_VERBOSE("%s: %s, send = %d, recv = %d", "loop", n->ip.c_str(), int(n->sendCount.load()),
                                   int(n->recvCount.load()));
                if (!n->socket.valid() || !n->broadcast.addr) continue;
                if (socksendto(n->socket, discovery, sizeof discovery, n->broadcast) > 0) ++n->sendCount;
            }
        }
        requestTimeout(now);
        // Taking and clearing the count in one step folds several notices into one comparison, and
        // a notice that arrives during notifyproc is kept for the next pass.
        if (notifyCount_.exchange(0) != 0) notifyproc();
        // Lets go of adapters dropped in this pass instead of holding them through the next poll.
        nics.clear();
    }
    ZTRACE_DEBUG("%s: -->", "loop");
}

} // namespace zedra
