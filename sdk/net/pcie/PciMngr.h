// The process-wide PCIe manager: the boards found at start (never more), a
// probe thread that asks each free board for its description manifest every
// 3 seconds and builds or drops its camera, the hot-plug call on a change,
// the listing for the enumeration exports and the lookup for opening.
#pragma once
#include "platform/sync/Event.h"
#include "sdk/net/NetServices.h"
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace zedra {

class PciBase;
class PciCam;

struct PciEntry {
    std::shared_ptr<PciBase> base;
    std::shared_ptr<PciCam> cam; // empty while the board does not answer; guarded by the manager's mutex
};

// Fills the map with the boards present: one entry per register file that
// opens and has a device id of 1 to 62 characters.
void EnumPcie(std::map<std::string, PciEntry>& devices);

class PciMngr {
public:
    static constexpr uint32_t kProbeIntervalMs = 3000;

    explicit PciMngr(HotplugFn fn);
    ~PciMngr();
    PciMngr(const PciMngr&) = delete;
    PciMngr& operator=(const PciMngr&) = delete;

    // Appends the record of every board whose camera has a model.
    void enumerate(std::vector<DeviceRecordV2>& list);
    // The camera of an open id: "|" + device id, "sn:" + DeviceID or
    // "name:" + DeviceUserID (the first board in id order); null when none.
    std::shared_ptr<PciCam> find(const std::string& id);
    bool probing() const { return thread_.joinable(); }
    // Probe passes made so far (tests wait for them).
    uint32_t passes() const { return passes_; }

private:
    void poll();

    HotplugFn hotplug_;
    std::atomic<bool> running_{true};
    std::atomic<uint32_t> passes_{0};
    std::mutex mutex_;                 // guards the entries' cameras
    plat::Event wake_{true, false};    // ends the probe's wait at teardown
    std::map<std::string, PciEntry> devices_; // fixed after construction
    std::thread thread_;
};

} // namespace zedra
