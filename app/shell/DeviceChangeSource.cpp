/*
 * Hands each posted code to the registered callback, in the posting thread and with the mutex
 * held. So once stop() returns no callback is running, and the callback must not call this
 * source's methods, which would lock the mutex again.
 */
#include "app/shell/DeviceChangeSource.h"

bool PostedDeviceChangeSource::start(Notify notify)
{
    std::lock_guard lock(m_mutex);
    m_notify = std::move(notify);
    return true;
}

void PostedDeviceChangeSource::stop()
{
    std::lock_guard lock(m_mutex);
    m_notify = nullptr;
}

void PostedDeviceChangeSource::post(unsigned change)
{
    std::lock_guard lock(m_mutex);
    if (m_notify)
        m_notify(change);
}

void PostedDeviceChangeSource::deviceArrived()
{
    post(DEVICE_ARRIVAL);
    post(DEVICE_NODES_CHANGED);
}

void PostedDeviceChangeSource::deviceRemoved()
{
    post(DEVICE_REMOVE_COMPLETE);
    post(DEVICE_NODES_CHANGED);
}
