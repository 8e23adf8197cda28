// USB device events from the kernel through a libudev monitor, read on the
// GUI thread's event loop through a socket notifier.
#include "app/shell/DeviceChangeSource.h"

#ifdef ZORVISTA_HAVE_UDEV

#include <QSocketNotifier>

#include <libudev.h>

#include <cstring>

namespace {

// Owns the udev context, the monitor and the notifier as one set: start builds them in that order,
// and stop takes them down in reverse. While running, a readable monitor socket leads to
// readEvents, which passes the changes on to m_notify.
class UdevDeviceChangeSource final : public DeviceChangeSource {
public:
    ~UdevDeviceChangeSource() override { stop(); }

    bool start(Notify notify) override
    {
        // Starting again replaces the running monitor and callback instead of adding a second one.
        stop();
        m_udev = udev_new();
        if (!m_udev)
            return false;
        // The "udev" group delivers events after the udev daemon has handled them, unlike the raw
        // "kernel" group.
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
        if (!m_monitor || udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "usb", "usb_device") < 0 ||
            udev_monitor_enable_receiving(m_monitor) < 0) {
            // Also releases a half-finished set-up, since stop skips null members.
            stop();
            return false;
        }
        m_notify = std::move(notify);
        m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, [this] { readEvents(); });
        return true;
    }

    void stop() override
    {
        // The notifier watches a descriptor that belongs to the monitor, so it must go first.
        delete m_notifier;
        m_notifier = nullptr;
        if (m_monitor)
            udev_monitor_unref(m_monitor);
        m_monitor = nullptr;
        if (m_udev)
            udev_unref(m_udev);
        m_udev = nullptr;
        m_notify = nullptr;
    }

private:
    void readEvents()
    {
        // Several events may be waiting behind one activation, so the queue is read until it is
        // empty.
        while (udev_device* dev = udev_monitor_receive_device(m_monitor)) {
            const char* action = udev_device_get_action(dev);
            const bool add = action && std::strcmp(action, "add") == 0;
            const bool remove = action && std::strcmp(action, "remove") == 0;
            // The action string belongs to the device, so it is compared before this release and
            // not used after it.
            udev_device_unref(dev);
            if (!m_notify || (!add && !remove))
                continue;
            // One "add" event gives two notices: DEVICE_ARRIVAL, then DEVICE_NODES_CHANGED.
            // Actions such as "bind" or "change" give none.
            m_notify(add ? DEVICE_ARRIVAL : DEVICE_REMOVE_COMPLETE);
            m_notify(DEVICE_NODES_CHANGED);
        }
    }

    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    Notify m_notify;
};

} // namespace

std::unique_ptr<DeviceChangeSource> makeUdevDeviceChangeSource()
{
    return std::make_unique<UdevDeviceChangeSource>();
}

#else

std::unique_ptr<DeviceChangeSource> makeUdevDeviceChangeSource() { return nullptr; }

#endif
