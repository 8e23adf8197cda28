// The producer's interfaces and cameras: scans, new cameras, keep-alive,
// enumeration, lookup and release.
#include "sdk/net/gentl/CtiModule.h"
#include "platform/text/TextCodec.h"
#include "platform/time/Clock.h"
#include "sdk/net/genicam/TLCamXml.h"
#include "sdk/net/genicam/TLXml.h"
#include "sdk/runtime/Trace.h"
#include <algorithm>
#include <cstring>
#include <strings.h>
#include <thread>

namespace zedra {

namespace tl = plat::gentl;

// ---- Permit -----------------------------------------------------------------

bool CtiPermit::tryTake() {
    // A failed exchange reloads c, so the loop retries after a spurious failure or a race and
    // gives up only once the count reads zero. The count therefore never goes negative.
    int32_t c = count_.load();
    while (c > 0)
        if (count_.compare_exchange_weak(c, c - 1)) return true;
    return false;
}

// The permit is tried before the deadline is checked, so waitMs of 0 still makes one attempt.
bool CtiPermit::take(uint32_t waitMs) {
    const uint64_t deadline = plat::nowMs() + waitMs;
    for (int spin = 0;; ++spin) {
        if (tryTake()) return true;
        if (plat::nowMs() >= deadline) return false;
        // A scan holds it for one device-list update: spin briefly, then
        // yield, then sleep (on the platform clock, so tests run it at once).
        if (spin < 64) continue;
        if (spin < 128) std::this_thread::yield();
        else plat::sleepMs(1);
    }
}

// ---- Cameras ----------------------------------------------------------------

CtiCam::CtiCam(std::string id, std::shared_ptr<CtiInterface> iface, CtiModule* module,
               std::shared_ptr<TLCamXml> description, std::shared_ptr<TLXml> grabber, const ModelInfoV2* model)
    : CtiCamBase(std::move(id), std::move(iface), 0), module(module), model(model),
      description(std::move(description)), grabber(std::move(grabber)) {
    ZTRACE_DEBUG("%s: id = %s", "CtiCam", this->id.c_str());
    // At most 63 units are copied into the zeroed record, which leaves the terminator in place;
    // the display name below is cut the same way.
    const std::u16string wide = plat::utf8ToUtf16(this->id);
    std::copy_n(wide.data(), std::min<size_t>(wide.size(), 63), record.id);
    if (model && model->name) {
        size_t n = 0;
        while (n < 63 && model->name[n]) ++n;
        std::copy_n(model->name, n, record.displayname);
    }
    record.model = model;
}

// ---- Module -----------------------------------------------------------------

namespace {

std::string fileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool startsNoCase(const std::string& s, const char* prefix) {
    return strncasecmp(s.c_str(), prefix, std::strlen(prefix)) == 0;
}

bool equalsNoCase(const std::string& s, const char* t) { return strcasecmp(s.c_str(), t) == 0; }

// Text from a zeroed buffer the producer filled (never past its end).
std::string bufferText(const char* buffer, size_t size) { return std::string(buffer, strnlen(buffer, size)); }

} // namespace

// Goes by the file name alone, ignoring folder and case: two families match by prefix,
// coaxlink.cti by its whole name. startProducer and the destructor both ask, and must get the same
// answer for one path.
bool CtiModule::neverClosed(const std::string& path) {
    const std::string name = fileName(path);
    return startsNoCase(name, "TLActiveSilicon") || startsNoCase(name, "Itk") || equalsNoCase(name, "coaxlink.cti");
}

CtiModule::CtiModule(uint32_t index, std::string path, const tl::Functions& fn, tl::Handle system,
                     std::vector<std::shared_ptr<CtiInterface>> interfaces)
    : index(index), path(std::move(path)), fn(fn), system_(system), interfaces_(std::move(interfaces)) {
    // Read from the member, because the parameter of the same name has been moved from.
    const std::string name = fileName(this->path);
    activeSilicon = startsNoCase(name, "TLActiveSilicon");
    itk = startsNoCase(name, "Itk");
    cameraLink = equalsNoCase(name, "cxplink_gentl.cti") || equalsNoCase(name, "cameralink_gentl.cti");
    coaxlink = equalsNoCase(name, "coaxlink.cti");
    ZTRACE_DEBUG("%s", "CtiModule");
    // Runs before the first scan. By now fn and interfaces_ are initialised, which configureLinks
    // needs to reach the ports.
    if (activeSilicon) updateClProtocolMap();
    else if (cameraLink) configureLinks();
}

CtiModule::~CtiModule() {
    ZTRACE_DEBUG("%s", "~CtiModule");
    {
        // The cameras go first, while the handles their descriptions read through are still open.
        // The lock ends with this block, before the producer is called.
        std::lock_guard lock(mutex_);
        cams_.clear();
    }
    if (neverClosed(path)) return;
    for (const auto& i : interfaces_) fn.IFClose(i->handle);
    fn.TLClose(system_);
    fn.GCCloseLib();
}

RegisterPort CtiModule::reader(tl::Handle port) const {
    // The function pointer and handle are copied into the lambda, so it does not refer to this
    // module. It is still usable only while the producer and the port are open.
    const tl::GCReadPortFn read = fn.GCReadPort;
    return [read, port](uint64_t address, void* buffer, uint32_t& bytes) {
        size_t size = bytes;
        const tl::Status st = read(port, address, buffer, &size);
        // On return, bytes is what was transferred, capped at what was asked: for a request of 4,
        // a producer reporting 8 still yields 4. It is set on failure as well.
        bytes = uint32_t(std::min<size_t>(size, bytes));
        if (st < 0) ZTRACE_DEBUG("%s: err = %d", "CtiReadPort", st);
        return cticam_hresult(st);
    };
}

RegisterPort CtiModule::writer(tl::Handle port) const {
    const tl::GCWritePortFn write = fn.GCWritePort;
    return [write, port](uint64_t address, void* buffer, uint32_t& bytes) {
        size_t size = bytes;
        const tl::Status st = write(port, address, buffer, &size);
        bytes = uint32_t(std::min<size_t>(size, bytes));
        if (st < 0) ZTRACE_DEBUG("%s: err = %d", "CtiWritePort", st);
        return cticam_hresult(st);
    };
}

// Stamps the cameras of an interface that this scan does not ask, so the sweep at the end of
// loopiface does not take them for gone.
void CtiModule::keepAlive(const CtiInterface* iface, uint32_t generation) {
    std::lock_guard lock(mutex_);
    for (auto& [id, cam] : cams_)
        if (cam->iface->handle == iface->handle) cam->generation.exchange(generation);
}

// Each scan has the number g + 1. Cameras it sees, or cannot ask about, are stamped with it, and
// whatever keeps an older stamp is removed at the end. With g = 4, a camera seen now carries 5 and
// stays, while one still at 4 is erased.
bool CtiModule::loopiface() {
    const uint32_t g = generation_.load();
    bool changed = false;
    for (const auto& iface : interfaces_) {
        // Camera Link interfaces are asked once: their device lists do not follow hot-plug.
        const bool askedBefore = g != 0 && g != 0xFFFFFFFFu && iface->tlType == "CL";
        // The order matters: for an interface asked before, the permit is not touched, so none has
        // to be given back. A permit held by an open camera also leads here.
        if (askedBefore || !iface->permit.tryTake()) {
            keepAlive(iface.get(), g + 1);
            continue;
        }
        // If this or the count fails, no camera of the interface is stamped, so the sweep drops
        // them.
        tl::Status st = fn.IFUpdateDeviceList(iface->handle, nullptr, tl::kInfinite);
        uint32_t n = 0;
        if (st < 0) {
            ZTRACE_ERROR("%s: IFUpdateDeviceList, err = %d", "loopiface", st);
        } else if ((st = fn.IFGetNumDevices(iface->handle, &n)) < 0) {
            ZTRACE_ERROR("%s: IFGetNumDevices, err = %d", "loopiface", st);
        } else {
            for (uint32_t i = 0; i < n; ++i) {
                char id[256] = {};
                size_t size = sizeof id;
                st = fn.IFGetDeviceID(iface->handle, i, id, &size);
                if (st < 0) {
                    ZTRACE_ERROR("%s: IFGetDeviceID, err = %d", "loopiface", st);
                    // One unreadable id skips that device alone; the others on the interface are
                    // still taken.
                    continue;
                }
                if (newcam(iface, bufferText(id, sizeof id), g + 1)) changed = true;
            }
        }
        iface->permit.give();
    }
    // Published before the sweep, so that enumerate leaves out departed cameras even while they
    // are still in the map.
    generation_.store(g + 1);
    std::lock_guard lock(mutex_);
    for (auto it = cams_.begin(); it != cams_.end();) {
        if (it->second->generation.load() < g + 1) {
            // Only a listed camera leaving changes the list; an entry that was
            // never described goes quietly.
            if (dynamic_cast<CtiCam*>(it->second.get())) changed = true;
            it = cams_.erase(it);
        } else {
            ++it;
        }
    }
    return changed;
}

bool CtiModule::newcam(const std::shared_ptr<CtiInterface>& iface, const std::string& deviceId, uint32_t generation) {
    char prefix[8];
    // The number has at most three digits, so "^255^" and its terminator fit in 8 bytes.
    // CtiMngr::find parses this same form to choose the module.
    std::snprintf(prefix, sizeof prefix, "^%hhu^", static_cast<unsigned char>(index));
    const std::string id = prefix + deviceId;
    {
        std::lock_guard lock(mutex_);
        auto it = cams_.find(id);
        if (it != cams_.end()) {
            // Refreshes described cameras and remembered failures alike. The lock is then
            // released, because opening a new device calls the producer.
            it->second->generation.exchange(generation);
            return false;
        }
    }
    std::shared_ptr<CtiCam> cam;
    tl::Handle device = nullptr;
    // Read-only access is enough, since the device is opened just to read its descriptions and is
    // closed again below.
    tl::Status st = fn.IFOpenDevice(iface->handle, deviceId.c_str(), tl::kDeviceAccessReadOnly, &device);
    if (st < 0 || !device) {
        ZTRACE_ERROR("%s: IFOpenDevice, err = %d", "newcam", st);
    } else {
        tl::Handle port = nullptr;
        st = fn.DevGetPort(device, &port);
        if (st < 0 || !port) {
            ZTRACE_ERROR("%s: DevGetPort, err = %d", "newcam", st);
        } else if (id.size() >= 64) {
            // The device record's id field holds 63 characters.
            ZTRACE_ERROR("%s: id too long, %s", "newcam", id.c_str());
        } else if (const std::string text = getxml(port); !text.empty()) {
            auto description = std::make_shared<TLCamXml>(text, reader(port));
            std::shared_ptr<TLXml> grabber;
            if (activeSilicon || itk || cameraLink) {
                // Read from the device handle, not the camera's port: this is the frame grabber's
                // own description. When it is empty the camera is still listed, with a null
                // grabber.
                const std::string g = getxml(device);
                if (!g.empty())
                    grabber = std::make_shared<TLXml>(g, cameraLink ? &ClGrabberFeatureTable() : &GrabberFeatureTable());
            }
            if (description->status() >= 0) {
                const ModelInfoV2* model = claimCameraModel(*description);
                if (!model) {
                    ZTRACE_ERROR("%s: no model row, %s", "newcam", id.c_str());
                } else {
                    cam = std::make_shared<CtiCam>(id, iface, this, description, grabber, model);
                    // The constructor leaves the generation at 0; without this stamp, the sweep of
                    // the same scan would erase the new camera.
                    cam->generation = generation;
                    // Through the camera's port: the description's addresses are the camera's.
                    if (!cameraLink) cam->fixConnectionConfig(port);
                }
            } else {
                ZTRACE_ERROR("%s: description refused, hr = 0x%08x, id = %s", "newcam",
                             uint32_t(description->status()), id.c_str());
            }
        }
        fn.DevClose(device);
    }
    std::lock_guard lock(mutex_);
    if (cam) {
        cams_[id] = cam;
        return true;
    }
    // Remembered as seen, so the failure is reported once and the device is
    // not opened again every scan; it is tried anew after it left and came back.
    cams_[id] = std::make_shared<CtiCamBase>(id, iface, generation);
    return false;
}

void CtiModule::enumerate(std::vector<DeviceRecordV2>& list) {
    const uint32_t g = generation_.load();
    std::lock_guard lock(mutex_);
    // The comparison is >= and not ==, because a scan in progress has already stamped cameras with
    // the next number. Remembered failures are not CtiCam objects and are passed over.
    for (const auto& [id, cam] : cams_)
        if (auto* c = dynamic_cast<CtiCam*>(cam.get()); c && c->generation.load() >= g) list.push_back(c->record);
}

std::shared_ptr<CtiCam> CtiModule::find(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto it = cams_.find(id);
    // The cast gives null for a device that was seen but never described. The returned pointer
    // keeps a camera alive even after a scan erases its entry.
    return it == cams_.end() ? nullptr : std::dynamic_pointer_cast<CtiCam>(it->second);
}

void CtiModule::release(const std::string& id) {
    ZTRACE_DEBUG("%s: id = %s", "release", id.c_str());
    std::lock_guard lock(mutex_);
    auto it = cams_.find(id);
    if (it == cams_.end()) return;
    // An entry the last scan saw stays listed for the next open. Erasing drops only the map's
    // reference, so a caller still holding the camera keeps it.
    if (it->second->generation.load() < generation_.load()) {
        ZTRACE_DEBUG("%s: erase, id = %s", "release", id.c_str());
        cams_.erase(it);
    }
}

} // namespace zedra
