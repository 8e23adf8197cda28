#pragma once
// Sources of device changes (cameras plugged in or out). On Windows these
// arrive as window messages; here each source reports through a callback,
// which may run on any thread, with the same codes the messages carry.

#include <QString>
#include <functional>
#include <memory>
#include <mutex>

enum DeviceChange : unsigned {
    DEVICE_NODES_CHANGED = 0x0007,
    DEVICE_ARRIVAL = 0x8000,
    DEVICE_REMOVE_COMPLETE = 0x8004,
};

class DeviceChangeSource {
public:
    using Notify = std::function<void(unsigned change)>;
    virtual ~DeviceChangeSource() = default;
    // Starts reporting; false when the source cannot work here.
    virtual bool start(Notify notify) = 0;
    virtual void stop() = 0;
};

// A source that reports what its owner posts: the simulated devices' plug
// and unplug, and tests. post() may be called from any thread.
class PostedDeviceChangeSource final : public DeviceChangeSource {
public:
    bool start(Notify notify) override;
    void stop() override;
    void post(unsigned change);
    // A device came or went: the arrival or removal and then the node change.
    void deviceArrived();
    void deviceRemoved();

private:
    std::mutex m_mutex;
    Notify m_notify;
};

// Follows the device-node tree of the platform layer (the kernel's device
// events); its start fails where the tree reports no changes (a simulated
// run: the control file below serves it).
std::unique_ptr<DeviceChangeSource> makeDeviceNodeChangeSource();

// Watches the simulated devices' hot-plug control file (ZEDRA_SIM_CONTROL):
// the camera library re-reads it at each enumeration, so a change of the file
// is a change of the device nodes. Null for an empty path.
std::unique_ptr<DeviceChangeSource> makeControlFileDeviceChangeSource(const QString& path);
