// The USB part of enumeration: kernel-driver devices by their driver names,
// then WinUSB devices by device interface (the generic USB device class only
// when no kernel-driver device was found).
#pragma once
#include "sdk/usb/ModelRecords.h"
#include <string>
#include <vector>

namespace zedra {

void appendUsbDevices(std::vector<DeviceRecordV2>& list);

// Copies text into a record field of 64 wide characters, cut at 63 and terminated.
void copyRecordText(zwchar (&field)[64], const std::u16string& text);

// Reads vendor and product id from a WinUSB path ("\\?\usb#vid_...&pid_..."
// in lower or upper case); false unless both are there and non-zero.
bool parseUsbPathIds(const std::u16string& path, uint16_t& vid, uint16_t& pid);
// Reads "%u-%04x" of a kernel-driver id.
bool parseDriverId(const std::u16string& id, uint32_t& index, uint16_t& pid);

} // namespace zedra
