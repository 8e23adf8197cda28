// The GenTL back end's manager: finds and loads the producers, and then scans
// their interfaces every 3 s (platform clock) on its own thread, calling the
// hot-plug function there when a scan changed the camera list.
#pragma once
#include "platform/sync/Event.h"
#include "sdk/net/NetServices.h"
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zedra {

class CtiModule;
class CtiCam;

class CtiMngr {
public:
    static constexpr uint32_t kScanIntervalMs = 3000;

    // Starts the thread, which loads the producers at once.
    CtiMngr(std::vector<std::string> producerPaths, HotplugFn fn);
    // Stops the thread, then closes the producers in load order (their files
    // stay loaded until the process ends).
    ~CtiMngr();
    CtiMngr(const CtiMngr&) = delete;
    CtiMngr& operator=(const CtiMngr&) = delete;

    // Producer files of a list ended by a null or empty entry (taken as
    // given), or else those found in the folders of GENICAM_GENTL64_PATH.
    static std::vector<std::string> producerList(const zwchar* const* paths);

    const std::vector<std::string>& producerPaths() const { return paths_; }
    void enumerate(std::vector<DeviceRecordV2>& list);
    // The camera of a "^<index>^<device id>" id, or null.
    std::shared_ptr<CtiCam> find(const std::string& id);
    std::vector<std::shared_ptr<CtiModule>> modules();
    // Blocks until the producers were loaded (false when that took longer
    // than timeoutMs of real time: a guard for tests, not a timing).
    bool waitLoaded(uint32_t timeoutMs);

private:
    void run();
    void init();

    const std::vector<std::string> paths_;
    const HotplugFn hotplug_;
    plat::Event stop_{true, false};
    std::mutex mutex_; // guards modules_ and loaded_
    std::condition_variable loadedCv_;
    std::vector<std::shared_ptr<CtiModule>> modules_;
    bool loaded_ = false;
    std::thread thread_;
};

} // namespace zedra
