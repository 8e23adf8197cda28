// The stream engine's packet-driver path: selecting the adapter, the bind
// that gives the driver the stream and the front buffers, the driver loop
// that fetches its notifications, and the re-queue of front buffers. The
// busy probe at open lives here too.
#include "platform/net/UdpSocket.h"
#include "sdk/core/FrameBuffers.h"
#include "sdk/core/Implcfg.h"
#include "sdk/net/GEng.h"
#include "sdk/net/GNic.h"
#include "sdk/net/GSock.h"
#include "sdk/net/GigeProtocol.h"
#include "sdk/runtime/ProcessConfig.h"
#include "sdk/runtime/Trace.h"
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <thread>

namespace zedra {

using namespace gige;

namespace {

// Keeps the low 16 bits of the error and puts 0x8007 above them: 0xAA becomes 0x800700AA, the
// value checkdrv stores for a busy adapter. Zero gets no special treatment and would become
// 0x80070000, still a failure, so success has to be decided before the call.
int32_t hresultOf(uint32_t err) { return int32_t(0x80070000u | (err & 0xFFFF)); }

// Ones' complement sum over big-endian 16-bit words. Carries are folded until none is left, since
// one fold can make another: 0x2FFFE folds to 0x10000 and then to 1. The checksum field inside h
// must be zero on entry, and an odd last byte would be left out.
uint16_t ipChecksum(const uint8_t* h, size_t n)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < n; i += 2) sum += uint32_t(h[i]) << 8 | h[i + 1];
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

// Pointers travel as 64-bit values, so the request layout does not depend on the pointer size of
// the process.
void put64(uint8_t* p, const void* ptr) { wr64(p, uint64_t(reinterpret_cast<uintptr_t>(ptr))); }

} // namespace

// Decides whether the driver path stays open. drv_ must be set on entry and survives only if the
// adapter can be selected and the version is high enough; the other methods take an empty drv_ as
// no driver.
void GEng::checkdrv()
{
    const GNic& nic = *cam_.nic();
    uint32_t got = 0;
    const uint32_t err = drv_->ioControl(kDrvSelect, nic.mac, 6, nullptr, 0, &got);
    if (err == 0) {
        uint8_t v[12] = {};
        if (drv_->ioControl(kDrvVersion, nullptr, 0, v, sizeof v, &got) == 0)
            for (int i = 0; i < 3; ++i) drvVersion_[i] = rd32(v + 4 * i);
        ZTRACE_DEBUG("%s: ver = %u.%u.%u", "checkdrv", drvVersion_[0], drvVersion_[1], drvVersion_[2]);
        // Versions 0 and 1 are refused. The accepted number is kept because driverTiming needs 3
        // or more.
        if (drvVersion_[0] > 1) {
            drvApi_ = drvVersion_[0];
            ZTRACE_DEBUG("%s: ok, drvapi = %u", "checkdrv", drvApi_);
        } else {
            ZTRACE_ERROR("%s: version too low, %u", "checkdrv", drvVersion_[0]);
            drv_.reset();
        }
    } else if (err == plat::kErrorNotFound) {
        ZTRACE_DEBUG("%s: find mac failed, maybe disabled for this NIC", "checkdrv");
        drv_.reset();
    } else if (err == plat::kErrorBusy && cam_.store() && cam_.store()->gigeBusy()) {
        ZTRACE_DEBUG("%s: NIC busy", "checkdrv");
        // Only this case leaves an error in result_. A busy error without gigeBusy set in the
        // store ends in the last branch, which just drops the driver.
        result_ = int32_t(0x800700AA);
        drv_.reset();
    } else {
        drv_.reset();
    }
}

// Sends one setting as eight bytes, the code first and the value at offset 4. binddrv and loopdrv
// ignore the result, so a refused setting is traced but stops neither of them.
int32_t GEng::putDriver(uint32_t code, uint32_t value)
{
    if (!drv_) return ZC_E_UNEXPECTED;
    uint8_t in[8];
    wr32(in, code);
    wr32(in + 4, value);
    uint32_t got = 0;
    const uint32_t err = drv_->ioControl(kDrvPut, in, sizeof in, nullptr, 0, &got);
    if (err) {
        ZTRACE_ERROR("%s: errno = %u", "putdrv", err);
        return hresultOf(err);
    }
    return 0;
}

// The caller must provide 32 writable bytes at out32. Driver version 2 is enough for streaming but
// not for this request.
int32_t GEng::driverTiming(void* out32)
{
    if (!drv_ || !driverPath() || drvApi_ <= 2) return ZC_E_NOTIMPL;
    uint8_t in[32] = {};
    wr32(in, kStreamTiming);
    uint32_t got = 0;
    const uint32_t err = drv_->ioControl(kDrvTiming, in, sizeof in, out32, 32, &got);
    return err ? hresultOf(err) : 0;
}

// Builds one request with the stream geometry, addresses, a header template and the buffer list.
// The driver receives raw addresses of the blocks, shared_ and drvWake_, so these must stay in
// place while the bind lasts. Any failure drops the driver and empties bound_.
int32_t GEng::binddrv(FrontBuffer* const* buffers, uint32_t count)
{
    const GNic& nic = *cam_.nic();
    const GInfo& info = cam_.info();
    // Zero filling matters: header bytes not written below, such as the high length bytes and both
    // checksums, rely on it.
    std::vector<uint8_t> req(kBindFixedBytes + kBindPerBuffer * count, 0);
    uint8_t* r = req.data();
    wr32(r + kBrCapacity, capacity_);
    wr32(r + kBrHeaderKind, info.desc.headerKind);
    wr32(r + kBrHsize, hsize_);
    wr32(r + kBrDsize, dsize_);
    wr32(r + kBrPacket, hsize_ + dsize_);
    wr32(r + kBrNode, nodeSize_);
    wr32(r + kBrWait, waitPercent_.load());
    r[kBrOpenNumber] = cam_.openNumber();
    std::memcpy(r + kBrAdapterMac, nic.mac, 6);
    std::memcpy(r + kBrCameraMac, info.mac, 6);
    r[kBrEtherType] = 0x08; // 0x0800, network order
    r[kBrEtherType + 1] = 0x00;
    uint32_t camAddr = 0xFFFFFFFFu;
    // An address that does not parse becomes 255.255.255.255. It is set again here so that nothing
    // a failed parse may have written is kept.
    if (!plat::parseIpv4(info.ip, camAddr)) camAddr = 0xFFFFFFFFu;
    std::memcpy(r + kBrCameraIp, &camAddr, 4);
    std::memcpy(r + kBrLocalIp, &local_.addr, 4);
    const uint16_t camPort = htons(info.desc.streamPort), localPort = htons(local_.port);
    std::memcpy(r + kBrCameraPort, &camPort, 2);
    std::memcpy(r + kBrLocalPort, &localPort, 2);
    // Ethernet, IPv4 and UDP headers of the driver's own control packets.
    uint8_t* t = r + kBrTemplate;
    // Broadcast destination, followed by the adapter's own address as source.
    std::memset(t, 0xFF, 6);
    std::memcpy(t + 6, nic.mac, 6);
    t[12] = 0x08;
    t[13] = 0x00;
    uint8_t* ip = t + 14;
    // IP version 4 and a header of five 32-bit words, which is the 20 bytes summed below.
    ip[0] = 0x45;
    // 58 is 20 bytes of IP header, 8 of UDP header and 30 of payload. It must change together with
    // the UDP length below.
    ip[3] = 58; // total length
    ip[8] = 64;
    ip[9] = 17;
    std::memcpy(ip + 12, &local_.addr, 4);
    std::memset(ip + 16, 0xFF, 4);
    // Must come after the last change to the IP header and while bytes 10 and 11 are still zero,
    // or the sum will not match.
    const uint16_t sum = ipChecksum(ip, 20);
    ip[10] = uint8_t(sum >> 8);
    ip[11] = uint8_t(sum);
    uint8_t* udp = ip + 20;
    std::memcpy(udp, &localPort, 2);
    std::memcpy(udp + 2, &camPort, 2);
    // 8 bytes of header and 30 of payload. The UDP checksum stays zero, which in IPv4 means that
    // none was computed.
    udp[5] = 38;
    put64(r + kBrWakeEvent, &drvWake_);
    put64(r + kBindSharedBlock, shared_);
    wr32(r + kBindFrameBytes, frameBytes_);
    wr32(r + kBindCount, count);
    // The position in bound_ is the tag given to the driver. loopdrv and cycle look buffers up by
    // it, so the order must not change while bound.
    bound_.assign(buffers, buffers + count);
    for (uint32_t i = 0; i < count; ++i) {
        buffers[i]->tag = i;
        put64(r + kBindBufferBase + kBindPerBuffer * i, buffers[i]->block.get());
        put64(r + kBindBufferData + kBindPerBuffer * i, buffers[i]->block.get());
    }
    uint32_t got = 0;
    const uint32_t err = drv_->ioControl(kDrvBind, req.data(), uint32_t(req.size()), nullptr, 0, &got);
    if (err) {
        if (err == plat::kErrorNotFound) ZTRACE_ERROR("%s: bind failed, errno = %u", "binddrv", err);
        else ZTRACE_ERROR("%s: bind failed, maybe disabled for this NIC", "binddrv");
        drv_.reset();
        bound_.clear();
        return hresultOf(err);
    }
    // Clears the block before loopdrv reads its first event from it.
    std::memset(shared_, 0, sizeof shared_);
    // The loss setting is sent only when it is not zero; the two after it are sent after every
    // successful bind.
    if (loss_.load()) putDriver(kStreamLost, loss_.load());
    putDriver(kStreamForwardLost, processConfig().gvspForwardLost);
    putDriver(kStreamForwardLostNum, forwardLostNum_);
    ZTRACE_DEBUG("%s: ok", "binddrv");
    return 0;
}

// Each pass fetches one event, which the driver describes in shared_ with its type at offset 0.
// The loop ends on kStop or on a non-zero driver status.
void GEng::loopdrv()
{
    ZTRACE_DEBUG("%s: <--", "loopdrv");
    while (state_.load() != kStop) {
        // The exchange consumes the request, so a flush asked for during the call is kept for the
        // next pass.
        if (flush_.exchange(false)) putDriver(kStreamFlush, 0);
        int32_t s = kInterrupting;
        // Acknowledges a requested pause. Only kInterrupting is replaced, so a kStop set at the
        // same moment is not overwritten.
        state_.compare_exchange_strong(s, kInterrupted);
        if (state_.load() == kInterrupted) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        uint32_t got = 0;
        const uint32_t err = drv_->ioControl(kDrvNextEvent, nullptr, 0, nullptr, 0, &got);
        if (err) {
            ZTRACE_ERROR("%s: errno = %u", "loopdrv", err);
        } else {
            const uint32_t type = rd32(shared_);
            if (type == kDrvEventFrame) {
                const uint32_t fno = rd32(shared_ + 8), length = rd32(shared_ + 12);
                const uint64_t ptr = rd64(shared_ + 16), tag = rd64(shared_ + 24);
                ZTRACE_DEBUG("%s: fno = %u, length = %u, ptr = %p, kptr = %p", "loopdrv", fno, length,
                             reinterpret_cast<void*>(uintptr_t(ptr)), reinterpret_cast<void*>(uintptr_t(tag)));
                // The driver names the buffer by its tag: it must be one of
                // the buffers bound, at the address bound.
                FrontBuffer* fb = tag < bound_.size() ? bound_[size_t(tag)] : nullptr;
                if (!fb || reinterpret_cast<uintptr_t>(fb->block.get()) != ptr) {
                    ZTRACE_ERROR("%s: bad buffer, tag = %llu, count = %u", "loopdrv", (unsigned long long)tag,
                                 uint32_t(bound_.size()));
                    continue;
                }
                fb->tag = tag;
                // leaveCall pairs only with an enterCall that succeeded, and it runs even when no
                // frame callback is set.
                if (cam_.enterCall()) {
                    if (cam_.driverFrame()) cam_.driverFrame()(fb, length);
                    cam_.leaveCall();
                }
                continue; // the next pass at once
            }
            if (type == kDrvEventRestart) {
                sendStart();
            } else if (type == kDrvEventStatus) {
                const uint32_t status = rd32(shared_ + 8);
                if (status != 0) {
                    if (status == kDrvStatusDisabled) ZTRACE_ERROR("%s: fatal, maybe disabled for this NIC", "loopdrv");
                    else ZTRACE_ERROR("%s: fatal, status = 0x%08x", "loopdrv", status);
                    // Leaves the loop whatever state_ holds. A status of zero is no error and
                    // falls through to the wait.
                    fatal(1);
                    break;
                }
            } else {
                ZTRACE_ERROR("%s: bad type = %d", "loopdrv", int(type));
            }
        }
        // The driver's wake event, waited for in real time: a manual clock must not stall the stream.
        for (int i = 0; i < 5 && !drvWake_.isSet() && state_.load() != kStop; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Reached after the event, after five sleeps of 1 ms, or on stop, so a missed wake delays
        // the next fetch by only a few milliseconds. Failed fetches wait here too, which keeps a
        // failing driver from being polled without pause.
        drvWake_.reset();
    }
    ZTRACE_DEBUG("%s: -->", "loopdrv");
}

// Gives buffers back to whichever path is running: the avail_ list for sockets, one driver call
// per buffer otherwise. A bad buffer ends the call, but those before it stay queued: if the third
// of four is bad, the first two have been returned.
int32_t GEng::cycle(FrontBuffer* const* buffers, uint32_t count)
{
    if (direct_) {
        // The socket path takes them back for the frames to come.
        std::lock_guard lock(bufM_);
        for (uint32_t i = 0; i < count; ++i) {
            if (std::find(bound_.begin(), bound_.end(), buffers[i]) == bound_.end()) {
                ZTRACE_ERROR("%s: bad buffer, %p", "cycle", static_cast<void*>(buffers[i]));
                return ZC_E_INVALIDARG;
            }
            avail_.push_back(buffers[i]);
        }
        return 0;
    }
    if (!driverPath() || !drv_) return ZC_E_UNEXPECTED;
    for (uint32_t i = 0; i < count; ++i) {
        FrontBuffer* fb = buffers[i];
        // The tag must be a valid index and that slot must hold this very buffer, so a buffer from
        // an earlier bind is refused even if its tag is in range.
        if (!fb || fb->tag >= bound_.size() || bound_[size_t(fb->tag)] != fb) {
            ZTRACE_ERROR("%s: bad buffer, tag = %llu, count = %u", "cycle", (unsigned long long)(fb ? fb->tag : 0),
                         uint32_t(bound_.size()));
            return ZC_E_INVALIDARG;
        }
        // The request uses offsets 32 to 47 of the shared block, behind the event fields that
        // loopdrv reads. There is room for one buffer, so each needs its own call.
        put64(shared_ + 32, fb->block.get());
        wr64(shared_ + 40, fb->tag);
        ZTRACE_DEBUG("%s: fptr = %p, kptr = %p", "cycle", static_cast<void*>(fb->block.get()),
                     reinterpret_cast<void*>(uintptr_t(fb->tag)));
        uint32_t got = 0;
        if (const uint32_t err = drv_->ioControl(kDrvRequeue, nullptr, 0, nullptr, 0, &got)) {
            ZTRACE_ERROR("%s: errno = %u", "cycle", err);
            return hresultOf(err);
        }
    }
    return 0;
}

// Opening the driver and selecting the adapter tells whether another process
// holds it (0x800700AA).
int32_t gigeDriverBusy(const uint8_t* mac)
{
    uint32_t err = 0;
    auto drv = plat::openDevice(std::string("\\\\.\\") + kDriverName, err);
    // A driver that cannot be opened also gives an error, so callers must compare with 0x800700AA
    // to recognise a busy adapter.
    if (!drv) return hresultOf(err);
    uint32_t got = 0;
    err = drv->ioControl(kDrvSelect, mac, 6, nullptr, 0, &got);
    return err ? hresultOf(err) : 0;
}

} // namespace zedra
