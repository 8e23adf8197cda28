// Device management by camera id: re-plug, enable and disable, the name stored
// in a camera, and the dump of a device's node stack.
#pragma once
#include <zedracam.h>
#include <functional>
#include <string>
#include <vector>

namespace zedra {

// Number of device nodes handled successfully, or a negative HRESULT.
int32_t replugDevice(const zwchar* id);
int32_t enableDevice(const zwchar* id, int32_t enable);

HRESULT putDeviceName(const zwchar* id, const char* name);
// Reads the stored name into out, which holds ZEDRACAM_MAX_NAME bytes.
HRESULT getDeviceName(const zwchar* id, char* out);

// One text per device node, from the camera's node upwards.
std::vector<std::u16string> dumpDeviceStack(const zwchar* id);

// What the back-ends keep of a caller's hot-plug callback: calls fn(ctx) when
// fn is set and does nothing otherwise.
inline std::function<void()> wrapHotplug(hotplugCallback fn, void* ctx) {
    return [fn, ctx] {
        if (fn) fn(ctx);
    };
}

} // namespace zedra
