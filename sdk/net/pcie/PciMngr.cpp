// Discovery of the PCIe boards and the manager's probe, listing and lookup.
#include "sdk/net/pcie/PciMngr.h"
#include "platform/text/TextCodec.h"
#include "sdk/net/genicam/TLCamXml.h"
#include "sdk/net/pcie/PciBase.h"
#include "sdk/net/pcie/PciCam.h"
#include "sdk/net/pcie/PcieProtocol.h"
#include "sdk/runtime/Trace.h"
#include "platform/backend/Backends.h"

namespace zedra {

// Finds the boards once and then keeps track of which of them answer. EnumPcie fills the map with
// entries that have no camera yet; poll, on its own thread, adds and removes the cameras;
// enumerate and find read them under mutex_. A board's token is taken for the length of its probe
// and given back before the hot-plug call.
void EnumPcie(std::map<std::string, PciEntry>& devices)
{
    plat::plugSimulatedDevices(); // ZEDRA_SIM's boards are on the bus before the first look
    for (const std::u16string& path : plat::pcieInterfaces()) {
        uint32_t err = 0;
        std::unique_ptr<plat::PcieFile> file = plat::openPcieFile(path + u"\\user", err);
        if (!file) {
            ZTRACE_ERROR("%s: open, errno = %u", "EnumPcie", err);
            continue;
        }
        std::string id = pcieDeviceId(path);
        // On a duplicate id the first board found keeps the entry.
        if (id.empty() || id.size() > 62 || devices.count(id)) continue; // the file closes with it
        devices.emplace(id, PciEntry{std::make_shared<PciBase>(id, std::move(file), path), nullptr});
    }
}

PciMngr::PciMngr(HotplugFn fn) : hotplug_(std::move(fn))
{
    EnumPcie(devices_);
    // Boards that appear later are never found: without one now there is nothing to probe.
    if (!devices_.empty()) thread_ = std::thread([this] { poll(); });
}

PciMngr::~PciMngr()
{
    if (thread_.joinable()) {
        // Cleared before the event is set. In the other order the woken probe could still read
        // true and start another pass, which join would have to wait for.
        running_ = false;
        wake_.set();
        thread_.join();
    }
}

void PciMngr::poll()
{
    while (running_) {
        // The wait comes first, so no camera is listed until one interval after start.
        wake_.wait(kProbeIntervalMs);
        if (!running_) break;
        bool changed = false;
        // Walks the map without mutex_, because entries are not added or removed after
        // construction; only their cam pointers change.
        for (auto& [id, entry] : devices_) {
            const std::shared_ptr<PciBase> base = entry.base;
            if (!base->tryTake()) continue; // an open camera holds it: its entry stays as it is
            uint8_t manifest[8];
            uint32_t length = sizeof manifest;
            int32_t hr;
            {
                std::lock_guard lock(base->portMutex);
                // The bytes read are not used: success alone shows that the board answers.
                hr = base->ReadMem(pcieproto::kManifestRegister, manifest, length, 50);
            }
            if (hr < 0) {
                std::shared_ptr<PciCam> gone;
                {
                    std::lock_guard lock(mutex_);
                    // Swapped out so that a last reference is destroyed after the lock is
                    // released.
                    gone.swap(entry.cam);
                }
                changed |= gone != nullptr;
            } else {
                bool present;
                {
                    std::lock_guard lock(mutex_);
                    present = entry.cam != nullptr;
                }
                if (!present) {
                    auto cam = std::make_shared<PciCam>(base); // reads the description: outside the lock
                    std::lock_guard lock(mutex_);
                    entry.cam = std::move(cam);
                    changed = true;
                }
            }
            base->give();
        }
        // Runs with no lock or token held, so the callback may call enumerate or find. Several
        // changes in one pass give one call.
        if (changed && hotplug_) hotplug_();
        ++passes_;
    }
}

void PciMngr::enumerate(std::vector<DeviceRecordV2>& list)
{
    std::lock_guard lock(mutex_);
    for (auto& [id, entry] : devices_)
        if (entry.cam && entry.cam->model()) list.push_back(entry.cam->record());
}

std::shared_ptr<PciCam> PciMngr::find(const std::string& id)
{
    enum { kBoard, kSerial, kName } by;
    std::string key;
    if (id.rfind("|", 0) == 0) by = kBoard, key = id.substr(1);
    else if (id.rfind("sn:", 0) == 0) by = kSerial, key = id.substr(3);
    else if (id.rfind("name:", 0) == 0) by = kName, key = id.substr(5);
    else return nullptr;
    std::lock_guard lock(mutex_);
    for (auto& [devId, entry] : devices_) {
        const std::shared_ptr<PciCam>& cam = entry.cam;
        if (!cam || !cam->model() || !cam->desc()) continue;
        // The copy returned keeps the camera alive after the lock is gone. An empty user id does
        // not match, so "name:" alone finds nothing.
        if ((by == kBoard && devId == key) || (by == kSerial && cam->desc()->deviceId == key) ||
            (by == kName && !cam->desc()->userId.empty() && cam->desc()->userId == key))
            return cam;
    }
    return nullptr;
}

} // namespace zedra
