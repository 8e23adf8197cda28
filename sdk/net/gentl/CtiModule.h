// One loaded GenTL producer (CtiModule), the interfaces it opened
// (CtiInterface) and the cameras found behind them (CtiCamBase, CtiCam): the
// device-list scan, the description read through a camera's port and the
// release of a camera's device. The producer's functions are outside code;
// no lock of this file is held while one runs.
#pragma once
#include "platform/gentl/GenTl.h"
#include "sdk/net/genicam/RegisterPort.h"
#include <zedracam.h>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zedra {

class TLXml;
class TLCamXml;
class CtiModule;

// A counting semaphore of one that never blocks: a scan takes it for one
// device-list update, an open camera from its open until its release.
class CtiPermit {
public:
    bool tryTake();
    void give() { count_.fetch_add(1); }
    // Takes it within waitMs of the platform clock (spins, then sleeps 1 ms at a time).
    bool take(uint32_t waitMs);

private:
    std::atomic<int32_t> count_{1};
};

struct CtiInterface {
    plat::gentl::Handle handle = nullptr; // also a port handle
    std::string id;
    std::string tlType; // "CL", "CXP", ...
    CtiPermit permit;
};

class CtiCamBase {
public:
    CtiCamBase(std::string id, std::shared_ptr<CtiInterface> iface, uint32_t generation)
        : id(std::move(id)), iface(std::move(iface)), generation(generation) {}
    virtual ~CtiCamBase() = default;

    const std::string id; // "^<module index>^<device id>"
    const std::shared_ptr<CtiInterface> iface;
    std::atomic<uint32_t> generation; // the last scan that saw the device
};

class CtiCam final : public CtiCamBase {
public:
    CtiCam(std::string id, std::shared_ptr<CtiInterface> iface, CtiModule* module,
           std::shared_ptr<TLCamXml> description, std::shared_ptr<TLXml> grabber, const ModelInfoV2* model);

    CtiModule* const module;
    const ModelInfoV2* const model;
    DeviceRecordV2 record{};
    const std::shared_ptr<TLCamXml> description;
    const std::shared_ptr<TLXml> grabber; // the frame grabber's description, or null

    // Puts "ConnectionConfig" back to its default through the given handle's port.
    void fixConnectionConfig(plat::gentl::Handle port) const;
};

// GenTL status -> HRESULT, one table for the whole back end.
int32_t cticam_hresult(int32_t status);

// The file path of a "file:" description URL: scheme and query removed, the
// drive bar made a colon, %XX escapes decoded (until one decodes to 0).
std::string ctiFileUrlPath(std::string url);

class CtiModule {
public:
    // Takes the bound producer and its opened system and interfaces.
    CtiModule(uint32_t index, std::string path, const plat::gentl::Functions& fn, plat::gentl::Handle system,
              std::vector<std::shared_ptr<CtiInterface>> interfaces);
    ~CtiModule(); // closes the producer unless it is never closed

    // Whether a producer of this file name must never be closed or unloaded.
    static bool neverClosed(const std::string& path);

    const uint32_t index;
    const std::string path;
    const plat::gentl::Functions fn;
    bool activeSilicon = false, itk = false, cameraLink = false, coaxlink = false;

    // One scan of every interface; true when the camera list changed.
    bool loopiface();
    // Appends the listed cameras' records in id order.
    void enumerate(std::vector<DeviceRecordV2>& list);
    std::shared_ptr<CtiCam> find(const std::string& id);
    // A camera object let its device go (and gave its interface permit back):
    // an entry the last scan did not see is dropped.
    void release(const std::string& id);
    // The GenICam description behind a port handle; empty when there is none.
    std::string getxml(plat::gentl::Handle port);

    // Register access through a port handle of this producer.
    RegisterPort reader(plat::gentl::Handle port) const;
    RegisterPort writer(plat::gentl::Handle port) const;

    uint32_t generation() const { return generation_.load(); }
    const std::vector<std::shared_ptr<CtiInterface>>& interfaces() const { return interfaces_; }

private:
    bool newcam(const std::shared_ptr<CtiInterface>& iface, const std::string& deviceId, uint32_t generation);
    void keepAlive(const CtiInterface* iface, uint32_t generation);
    void updateClProtocolMap();
    void configureLinks();

    plat::gentl::Handle system_;
    std::vector<std::shared_ptr<CtiInterface>> interfaces_;
    std::atomic<uint32_t> generation_{0};
    std::mutex mutex_; // guards cams_
    std::map<std::string, std::shared_ptr<CtiCamBase>> cams_;
};

} // namespace zedra
