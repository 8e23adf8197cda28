// The common second half of every enumeration: other transports' records,
// accessory filtering, names stored in cameras, and suffixes that tell
// devices of the same display name apart.
#pragma once
#include "sdk/usb/ModelRecords.h"
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zedra {

struct EnumSources {
    // Append the records of the GigE, PCIe and GenTL back-ends (any may be empty).
    std::function<void(std::vector<DeviceRecordV2>&)> gige, pcie, gentl;
    // The IP address of a GigE camera by id; empty when unknown.
    std::function<std::string(const std::u16string& id)> gigeAddress;
    // The name stored in a camera, into a 256-byte buffer; S_OK when it has one.
    std::function<int32_t(const std::u16string& id, char* name)> storedName;
};

struct EnumOptions {
    bool dropAccessories = false;
    bool storedNames = false;
};

// The most records an enumeration hands out.
inline constexpr size_t kMaxEnumRecords = 128;

void EnumBottomHalf(std::vector<DeviceRecordV2>& list, const EnumOptions& opts, const EnumSources& src);

// UTF-8 text as UTF-16; false for malformed input.
bool utf8ToUtf16(const char* text, size_t len, std::u16string& out);

} // namespace zedra
