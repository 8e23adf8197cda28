/*
 * Builds device records by matching what the USB bus reports against the model table. Driver names
 * are probed first, then interface paths are scanned and reduced to ids, and both routes append to
 * the caller's list. The model table is registered before it is read, and records point into its
 * rows, so the rows must outlive the list.
 */
#include "sdk/usb/UsbDeviceList.h"
#include "platform/usb/UsbBus.h"
#include "platform/usb/UsbText.h"
#include "sdk/usb/ModelTable.h"
#include "sdk/usb/UsbBusAccess.h"
#include "sdk/usb/UsbProtocol.h"
#include <cstdio>

namespace zedra {

namespace {

// Longest interface path that fits SetupAPI's 1032-byte detail record.
constexpr size_t kMaxInterfacePath = (1032 - 4) / 2 - 1;

void scanInterfaceClass(const char16_t* classGuid, std::vector<DeviceRecordV2>& list) {
    for (const std::u16string& path : usbBus().interfacePaths(classGuid)) {
        if (path.size() > kMaxInterfacePath) continue;
        uint16_t vid = 0, pid = 0;
        if (!parseUsbPathIds(path, vid, pid)) continue;
        const ModelEntry* row = findModelByPid(vid, pid);
        if (!row) continue;
        // The path ends in the class GUID after its last '#'. Cutting it off gives one id for a
        // device listed under both classes, which the duplicate test below relies on.
        const size_t hash = path.rfind(u'#');
        if (hash == std::u16string::npos || !plat::equalsNoCase(path.substr(hash + 1), classGuid)) continue;
        const std::u16string id = path.substr(0, hash);
        bool seen = false;
        // A stored id keeps at most 63 characters, so the new one is cut likewise; comparing it
        // whole would miss a longer id already listed.
        for (const auto& r : list) seen = seen || std::u16string(r.id) == id.substr(0, 63);
        if (seen) continue;
        DeviceRecordV2 rec{};
        copyRecordText(rec.displayname, row->info.name);
        copyRecordText(rec.id, id);
        rec.model = &row->info;
        list.push_back(rec);
    }
}

} // namespace

void copyRecordText(zwchar (&field)[64], const std::u16string& text) {
    const size_t n = text.size() < 63 ? text.size() : 63;
    for (size_t i = 0; i < n; ++i) field[i] = text[i];
    field[n] = 0;
}

bool parseUsbPathIds(const std::u16string& path, uint16_t& vid, uint16_t& pid) {
    const std::string a = plat::toAscii(path);
    unsigned short v = 0, p = 0;
    if (std::sscanf(a.c_str(), "\\\\?\\usb#vid_%04hx&pid_%04hx", &v, &p) != 2 &&
        std::sscanf(a.c_str(), "\\\\?\\USB#VID_%04hx&PID_%04hx", &v, &p) != 2)
        return false;
    vid = v;
    pid = p;
    // The outputs are written even when a zero id makes the answer false.
    return v && p;
}

bool parseDriverId(const std::u16string& id, uint32_t& index, uint16_t& pid) {
    const std::string a = plat::toAscii(id);
    unsigned i = 0;
    unsigned short p = 0;
    if (std::sscanf(a.c_str(), "%u-%04hx", &i, &p) != 2) return false;
    index = i;
    pid = p;
    return true;
}

void appendUsbDevices(std::vector<DeviceRecordV2>& list) {
    refreshUsbDevices();
    ensureModelsRegistered();
    // 1. Kernel-driver devices: every product id of every registered row, indices 0..19.
    const ModelEntry* rows = modelTable();
    const uint32_t used = usedModelRows();
    for (uint32_t r = 0; r < used; ++r) {
        for (uint16_t pid : rows[r].pid) {
            if (!pid) continue;
            for (unsigned idx = 0; idx < 20; ++idx) {
                char name[40];
                // The buffer first holds the name to probe, then the id: index 3 and pid 0x1a2b
                // probe "orvocam-3-1a2b" and record "3-1a2b", the form parseDriverId reads.
                std::snprintf(name, sizeof name, "orvocam-%u-%04x", idx, pid);
                if (!usbBus().driverNameExists(plat::toU16(name))) continue;
                std::snprintf(name, sizeof name, "%u-%04x", idx, pid);
                DeviceRecordV2 rec{};
                copyRecordText(rec.displayname, rows[r].info.name);
                copyRecordText(rec.id, plat::toU16(name));
                rec.model = &rows[r].info;
                list.push_back(rec);
            }
        }
    }
    // 2. WinUSB devices of the camera interface class. 3. The generic USB
    // device class only when the driver has none: it would list its devices again.
    const bool noDriverDevice = list.empty();
    // The flag was taken before this scan, so devices found here do not suppress the generic scan,
    // while records the caller already had in the list do.
    scanInterfaceClass(usbproto::kWinUsbClassGuid, list);
    if (noDriverDevice) scanInterfaceClass(usbproto::kUsbDeviceClassGuid, list);
}

} // namespace zedra
