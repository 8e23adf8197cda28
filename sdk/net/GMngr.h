// The process-wide manager of the Ethernet cameras: the usable adapters, a
// discovery broadcast on each once a second, the cameras found (one command
// channel each, keyed by sid), hot-plug reports, address changes, removal of
// silent cameras and the broadcast requests that change a camera's IP or MAC
// address. One thread (the manager loop) does all network input and output
// of the transport; a second waits for address changes.
#pragma once
#include "platform/net/UdpSocket.h"
#include "sdk/net/GCmd.h"
#include "sdk/net/NetServices.h"
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zedra {

class GCam;
struct GInfo;
struct GNic;
namespace plat {
class AddressWatch;
class NamedEvent;
class SharedWord;
} // namespace plat

class GMngr : public GQueue {
public:
    explicit GMngr(HotplugFn fn);
    ~GMngr() override;

    int start(); // 0 when the manager runs
    // Installs fn when none is installed yet and fn is set.
    bool installHotplug(HotplugFn fn);
    void enumerate(std::vector<DeviceRecordV2>& list);

    // Lookups under the manager's mutex, first match in map order.
    std::shared_ptr<GCam> findBySid(const std::string& sid);
    std::shared_ptr<GCam> findBySn(const std::string& sn);
    std::shared_ptr<GCam> findByIp(const std::string& ip);
    std::shared_ptr<GCam> findByName(const std::string& name);
    // By camera id text: "~sid", "ip:", "sn:", "name:", else the serial number.
    std::shared_ptr<GCam> lookup(const std::string& idText);

    // A manager request through adapter nic, waited for (GCam::mngrPut).
    int32_t managerRequest(const GCmdPtr& cmd, const GNic& nic);
    void wake();
    // The open counter shared by every process (or this process's own).
    uint32_t drawOpenNumber();
    std::mutex& mutex() { return m_; }
    size_t adapterCount();

private:
    void loop();
    void initloop();
    void notifyloop();
    void notifyproc();
    void cleanadapter(bool renotify);
    void sendNextRequest();
    void sendRequest(const GCmdPtr& cmd);
    void requestTimeout(uint64_t now);
    void readAdapter(GNic& nic);
    void gige_unpack(GNic& nic, const uint8_t* payload, size_t n, uint32_t sender);
    std::vector<std::shared_ptr<GNic>> enum_adapter();
    bool openAdapter(GNic& nic);
    void callHotplug();

    std::mutex m_; // guards cams_, queue_, seq_, nics_ (changed by the manager thread only), hotplug_
    HotplugFn hotplug_;
    bool hasCallback_ = false;
    std::atomic<bool> running_{true};
    plat::UdpSocket wake_;
    std::vector<std::shared_ptr<GNic>> nics_;
    std::map<std::string, std::shared_ptr<GCam>> cams_;
    std::thread thread_, notify_;
    std::atomic<uint32_t> notifyCount_{0};
    std::unique_ptr<plat::SharedWord> shared_;
    uint32_t localCounter_ = 0;
    uint32_t* counter_ = &localCounter_;
    std::unique_ptr<plat::AddressWatch> watch_; // its stop() is the stop event
    std::unique_ptr<plat::NamedEvent> release_;
};

// The name of the machine-wide release event (tests give their own).
const std::string& gigeReleaseEventName();
void setGigeReleaseEventName(const std::string& name);

} // namespace zedra
