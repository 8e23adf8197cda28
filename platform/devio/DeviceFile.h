// Devices opened by name ("\\.\name") that carry I/O control requests, as the
// optional packet filter driver of the Ethernet transport is reached. Linux
// has no such driver: only devices registered here (simulated ones) open;
// every other name fails with ERROR_FILE_NOT_FOUND.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zedra::plat {

inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorBusy = 170;
inline constexpr uint32_t kErrorNotFound = 1168;

class DeviceFile {
public:
    virtual ~DeviceFile() = default;
    // One synchronous request; 0 or a Windows error code.
    virtual uint32_t ioControl(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                               uint32_t* returned) = 0;
};

// Makes a device of that name openable; the factory answers a device or null
// with the error of the open.
using DeviceFactory = std::function<std::unique_ptr<DeviceFile>(uint32_t& error)>;
void registerDevice(const std::string& name, DeviceFactory factory);
void unregisterDevice(const std::string& name);
// path is "\\.\name"; null with error set when it does not open.
std::unique_ptr<DeviceFile> openDevice(const std::string& path, uint32_t& error);

} // namespace zedra::plat
