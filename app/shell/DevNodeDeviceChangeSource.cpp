// Device changes from the platform's device-node tree: the kernel's USB,
// video and HID device events (udev), reported on the tree's own thread.
#include "app/shell/DeviceChangeSource.h"

#include "platform/devnode/DevNodeTree.h"

namespace {

class DevNodeDeviceChangeSource final : public DeviceChangeSource {
public:
    ~DevNodeDeviceChangeSource() override { stop(); }

    bool start(Notify notify) override
    {
        stop();
        m_watch = zedra::plat::devNodeTree().watch([notify = std::move(notify)](zedra::plat::DevNodeChange change,
                                                                               const std::u16string&) {
            notify(change == zedra::plat::DevNodeChange::Arrival ? DEVICE_ARRIVAL : DEVICE_REMOVE_COMPLETE);
            notify(DEVICE_NODES_CHANGED);
        });
        return m_watch != nullptr;
    }

    void stop() override { m_watch.reset(); }

private:
    std::unique_ptr<zedra::plat::DevNodeWatch> m_watch;
};

} // namespace

std::unique_ptr<DeviceChangeSource> makeDeviceNodeChangeSource()
{
    return std::make_unique<DevNodeDeviceChangeSource>();
}
