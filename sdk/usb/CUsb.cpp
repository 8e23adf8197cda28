/*
 * Opens and closes the connection to one USB camera. The constructors only reset state; bOpenUSB
 * then gets dev_ through NewHandle, allocates a buffer and an event per slot, waits in bCheckSelf
 * until the camera is ready and sends the start requests. The firmware revision read in NewHandle
 * decides between the new and the legacy start and stop. CloseUSB stops the camera and frees the
 * slots but keeps dev_, which DelHandle gives up, so the two must run in that order.
 */
#include "sdk/usb/CUsb.h"
#include "platform/usb/UsbText.h"
#include "sdk/runtime/Trace.h"
#include "platform/time/Clock.h"
#include "sdk/usb/UsbHandleMap.h"
#include "sdk/usb/UsbBusAccess.h"
#include "sdk/usb/UsbProtocol.h"
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <random>
#include <sys/utsname.h>

namespace zedra {

namespace up = usbproto;

namespace {

constexpr int32_t kHrFileNotFound = int32_t(0x80070002);
constexpr int32_t kHrBusy = int32_t(0x800700AA);
constexpr int32_t kHrFail = int32_t(0x80004005);
constexpr int32_t kHrOutOfMemory = int32_t(0x8007000E);
constexpr int32_t kHrAccessDenied = int32_t(0x80070005);

// sscanf matches literal letters by case, hence the two patterns. A path with vid_1234&pid_5678
// gives 0x1234 and 0x5678; a zero in either is refused.
bool parseWinUsbPath(const std::u16string& path, uint16_t& vid, uint16_t& pid) {
    std::string a = plat::toAscii(path);
    unsigned short v = 0, p = 0;
    if (std::sscanf(a.c_str(), "\\\\?\\usb#vid_%04hx&pid_%04hx", &v, &p) != 2 &&
        std::sscanf(a.c_str(), "\\\\?\\USB#VID_%04hx&PID_%04hx", &v, &p) != 2)
        return false;
    vid = v;
    pid = p;
    return v != 0 && p != 0;
}

} // namespace

// Makes a negative HRESULT of an error code: 5 becomes 0x80070005. An error of 0 still gives
// kHrFail, so a failed call can't pass as success, and a value already negative is returned
// unchanged.
int32_t hrFromWin32Failure(uint32_t error) {
    if (error == 0) return kHrFail;
    if (int32_t(error) < 0) return int32_t(error);
    return int32_t(0x80070000u | (error & 0xFFFFu));
}

CUsb::CUsb(const uint8_t* resolutionIndex, const char16_t* path) {
    this->resolutionIndex = resolutionIndex;
    openStatus = kHrUnexpected;
    Init(path);
}

// slots_ is capped because it bounds the loops that index slotEvents_ and buffers_. The block size
// is worked out before Init, which logs it.
CUsb::CUsb(const uint8_t* resolutionIndex, uint8_t bulkEndpoint, const ModelInfoV2* modelInfo, const UsbCfg* cfg,
           const char16_t* path, uint32_t slots, bool bridge)
    : slots_(slots > kMaxSlots ? kMaxSlots : slots), bulkEndpoint_(bulkEndpoint), bridge_(bridge) {
    this->resolutionIndex = resolutionIndex;
    model = modelInfo;
    if (cfg) {
        cfg_ = *cfg;
        hasCfg_ = true;
    }
    binH = binV = 1;
    openStatus = kHrUnexpected;
    const ModelEntry* e = entry();
    const uint32_t modelBlock = e ? e->blocksize : 0;
    blockSize_ = scaledBlockSize(modelBlock, cfg_.blockSizePercent, modelFlags() & mflag::kUsb3);
    Init(path);
}

// Opens nothing. buffers_ is cleared without a free, so Init suits a new object only.
void CUsb::Init(const char16_t* path) {
    const ModelEntry* e = entry();
    if (traceDebugOn()) {
        std::u16string p = path ? path : u"";
        trace_printf("%s: %s, usbblocksize = %u, %u", "ctor", plat::toAscii(p).c_str(), blockSize_, e ? e->blocksize : 0u);
    }
    lost_ = false;
    sonyFan_ = 0;
    variant_ = 0;
    pipeEvent_.reset();
    frameRetries_ = goodPackets_ = badPackets_ = 0;
    linkKey_ = 0;
    vid_ = 0;
    revision_ = 0;
    legacyClose_ = true;
    // UsbHandleMap must get the same value in acquire and release, so it is settled once here.
    shared_ = !model || (model->flag & mflag::kAccessory);
    recoveryBudget_ = int32_t(slots_) + 1;
    buffers_.fill(nullptr);
    for (auto& ev : slotEvents_) ev.reset();
    path_ = path ? path : u"";
    dev_.reset();
    backend_ = 0;
}

// CloseUSB goes first because its stop requests need dev_. Virtual calls made from here run CUsb's
// own versions, as the derived part is already destroyed.
CUsb::~CUsb() {
    CloseUSB();
    DelHandle();
    ZTRACE_DEBUG("%s: vid = 0x%04hx, pid = 0x%04hx, packet = %u, nopackettimeout = %d", "~CUsb", vid_, pid_, goodPackets_,
                 int(noPacketTimeoutMs));
}

bool CUsb::IsOpened() const { return dev_ && openStatus >= 0; }

uint32_t CUsb::GetCaps() const {
    // Bit 56 of the model flags lands on bit 16, 0x10000.
    uint32_t caps = uint32_t((modelFlags() >> 40) & 0x10000);
    if (deviceVersion_ >= 56) caps |= 0x20000;
    return caps;
}

uint16_t CUsb::mask() const { return up::linkMask(linkKey_); }

// An open handle is kept as it is. A path starting with a backslash goes through the handle map;
// any other has the form number-hex, so 0-1234 gives pid 0x1234 and is opened by usbBus().
int32_t CUsb::NewHandle() {
    if (dev_) return 0;
    ZTRACE_DEBUG("%s", "NewHandle");
    lost_ = false;
    if (path_.empty()) return kHrFail;
    if (path_[0] == u'\\') {
        uint16_t vid = 0, pid = 0;
        if (!parseWinUsbPath(path_, vid, pid)) {
            ZTRACE_ERROR("%s: failed to parse path", "NewHandle");
            return kHrFileNotFound;
        }
        vid_ = vid;
        pid_ = pid;
        std::u16string file = path_ + u"#" + up::kUsbDeviceClassGuid;
        auto got = UsbHandleMap::instance().acquire(file, shared_);
        if (!got.device) {
            if (got.error == plat::kErrAccessDenied) {
                ZTRACE_ERROR("%s: busy", "NewHandle");
                return kHrBusy;
            }
            ZTRACE_ERROR("%s: errno = %u", "NewHandle", got.error);
            return hrFromWin32Failure(got.error);
        }
        dev_ = got.device;
        backend_ = 0;
        dev_->setControlTimeout(2000);
        // 0x80 is the USB direction bit for input: endpoint 0x02 is set up as 0x82.
        if (bulkEndpoint_) dev_->setRawIo(uint8_t(bulkEndpoint_ | 0x80), true);
    } else {
        std::string a = plat::toAscii(path_);
        unsigned inst = 0;
        unsigned short pid = 0;
        if (std::sscanf(a.c_str(), "%u-%04hx", &inst, &pid) != 2) {
            ZTRACE_ERROR("%s: failed to parse path", "NewHandle");
            return kHrFileNotFound;
        }
        pid_ = pid;
        uint32_t err = 0;
        auto dev = usbBus().open(u"\\\\.\\orvocam-" + path_, &err);
        if (!dev) {
            if (err == plat::kErrAccessDenied) {
                ZTRACE_ERROR("%s: busy", "NewHandle");
                return kHrBusy;
            }
            ZTRACE_ERROR("%s: errno = %u", "NewHandle", err);
            return hrFromWin32Failure(err);
        }
        dev_ = std::move(dev);
        backend_ = 1;
    }
    ZTRACE_DEBUG("%s", "PostNewHandle");
    revision_ = GetRevision();
    return 0;
}

void CUsb::DelHandle() {
    if (!dev_) return;
    ZTRACE_DEBUG("%s: <--", "DelHandle");
    if (backend_ == 0) UsbHandleMap::instance().release(dev_.get(), shared_);
    dev_.reset();
    ZTRACE_DEBUG("%s: -->", "DelHandle");
}

void CUsb::freeSlots() {
    pipeEvent_.reset();
    for (auto& ev : slotEvents_) ev.reset();
    // Clears every entry, not just the first slots_, and nulls it so that a second call frees
    // nothing.
    for (auto& b : buffers_) {
        std::free(b);
        b = nullptr;
    }
}

void CUsb::CloseUSB() {
    if (!dev_) return;
    ZTRACE_DEBUG("%s: <--", "CloseUSB");
    // kHrUnexpected means there is no session to stop; setting it before the requests keeps a
    // second call from sending them again.
    if (openStatus != kHrUnexpected) {
        openStatus = kHrUnexpected;
        const uint64_t flags = modelFlags();
        if (revision_ >= up::kCurrentFirmwareRevision) {
            if (flags & mflag::kTec) put_TECEnable(false);
            if (flags & mflag::kFan) {
                const ModelEntry* e = entry();
                if (e && e->fanoffonclose) put_Fan(0);
                else ZTRACE_DEBUG("%s: fan remain", "CloseUSB");
            }
            if (flags & mflag::kTec) plat::sleepMs(50);
            ZTRACE_DEBUG("%s", "bNewClose");
            VenReq({false, up::kReqNewClose, 0, 0}, nullptr, 0, nullptr, true);
        } else if (legacyClose_) {
            bLegacyInit(0);
            bLegacyFini();
        }
    }
    freeSlots();
    frameRetries_ = goodPackets_ = badPackets_ = 0;
    user64a_ = user64b_ = 0;
    ZTRACE_DEBUG("%s: -->", "CloseUSB");
}

// Asks again every 200 ms until the first byte reads ready. The time is tested after the pause, so
// the wait ends a little over 2 seconds in; a failed request ends it at once.
int32_t CUsb::bCheckSelf() {
    const uint64_t start = plat::nowMs();
    for (;;) {
        uint8_t buf[2] = {0, 0};
        uint32_t got = 0;
        int32_t hr = VenReq({true, up::kReqCheckSelf, linkKey_, 0}, buf, 2, &got, true);
        if (hr < 0) return hr;
        if (got > 0 && buf[0] == up::kSelfCheckReady) {
            plat::sleepMs(10);
            return 0;
        }
        plat::sleepMs(200);
        if (plat::nowMs() - start > 2000) {
            ZTRACE_ERROR("%s: fail", "bCheckSelf");
            return kHrAccessDenied;
        }
    }
}

int32_t CUsb::bOpenUSB(bool legacyStart, bool setInterface) {
    ZTRACE_DEBUG("%s", "bOpenUSB");
    recoveryBudget_ = int32_t(slots_) + 1;
    int32_t hr = NewHandle();
    if (!dev_) return hr < 0 ? hr : kHrFail;
    const uint64_t flags = modelFlags();
    freeSlots(); // a second open must not leak the first one's buffers
    if (flags & mflag::kHwEvent) pipeEvent_ = std::make_unique<plat::Event>(true, false);
    for (uint32_t i = 0; i < slots_; ++i) slotEvents_[i] = std::make_unique<plat::Event>(true, false);
    for (uint32_t i = 0; i < slots_; ++i) {
        // aligned_alloc needs a size that is a multiple of the alignment: 1000 becomes 1024, and 0
        // becomes 256.
        const size_t size = (size_t(blockSize_) + 255) / 256 * 256;
        buffers_[i] = static_cast<uint8_t*>(std::aligned_alloc(256, size ? size : 256));
        if (!buffers_[i]) {
            freeSlots();
            DelHandle();
            return kHrOutOfMemory;
        }
    }
    // Must precede bCheckSelf, which sends linkKey_. With kTraceDetail set the key keeps its
    // value, 0 after Init.
    if (!(traceFlags() & kTraceDetail)) {
        std::mt19937 gen(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
        linkKey_ = uint16_t(gen());
    }
    // On a failure from here on the handle and buffers stay, for CloseUSB and DelHandle to
    // release.
    hr = bCheckSelf();
    if (hr < 0) return hr;
    if (bridge_) {
        struct utsname u;
        unsigned major = 0, minor = 0;
        // Major 5 and minor 10 are sent as 0x050A, or 0 when uname fails; the request's result is
        // ignored.
        if (uname(&u) == 0) std::sscanf(u.release, "%u.%u", &major, &minor);
        ZTRACE_DEBUG("%s: %04hx, %04x", "bOSVer", uint16_t(major << 8 | minor), 0u);
        VenReq({false, up::kReqOsVersion, 0x5749, uint16_t((major << 8) | (minor & 0xFF))}, nullptr, 0, nullptr, true);
    }
    if (setInterface && !(flags & (mflag::kUsb3 | mflag::kUsb32)) && backend_ == 1) {
        // Starts at -1 so that an ioctl which succeeds without filling it in counts as a failure.
        int32_t state = -1;
        auto r = dev_->ioctl(plat::kIoctlInterfaceState, nullptr, 0, reinterpret_cast<uint8_t*>(&state), 4);
        if (!r.ok || state < 0) return kHrFail;
        if (state == 0) {
            ZTRACE_DEBUG("%s: %hhu", "SetInterface", uint8_t(1));
            const uint8_t sel[2] = {0, 1};
            dev_->ioctl(plat::kIoctlSetInterface, sel, 2, nullptr, 0);
            plat::sleepMs(30);
            const uint32_t one = 1;
            dev_->ioctl(plat::kIoctlInterfaceCommit, reinterpret_cast<const uint8_t*>(&one), 4, nullptr, 0);
        }
    }
    if (revision_ >= up::kCurrentFirmwareRevision) {
        ZTRACE_DEBUG("%s", "bNewOpen");
        return VenReq({false, up::kReqNewOpen, 0, 0}, nullptr, 0, nullptr, true);
    }
    if (legacyStart) {
        // C2630 answers types 0 and 1 with 1, not 0, so the test is for negative results only.
        for (uint16_t t : {uint16_t(1), uint16_t(0), uint16_t(1)})
            if ((hr = bLegacyInit(t)) < 0) return hr;
    }
    return 0;
}

} // namespace zedra
