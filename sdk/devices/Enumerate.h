// Device enumeration over every transport. Each call builds the list afresh;
// the exports copy at most ZEDRACAM_MAX_DEVICES records into the caller's array.
#pragma once
#include <zedracam.h>
#include <vector>

namespace zedra {

enum class EnumForm {
    V2,        // Zedracam_EnumV2: accessories listed, model display names
    DllV2,     // DllEnumV2: as V2
    WithName,  // Zedracam_EnumWithName: accessories left out, names stored in the cameras
    DllCamera, // DllEnumCamera: accessories left out, model display names
};

std::vector<DeviceRecordV2> enumerateDevices(EnumForm form);
// Zedracam_Enum: the V2 list with each model pointer replaced by the row's ModelInfoV1.
std::vector<DeviceRecordV1> enumerateDevicesV1();

} // namespace zedra
