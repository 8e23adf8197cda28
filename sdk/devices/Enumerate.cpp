// Enumeration over every transport: the USB devices first, then the common
// bottom half with the network, PCIe and GenTL records.
#include "sdk/devices/Enumerate.h"
#include "sdk/devices/DeviceManagement.h"
#include "sdk/devices/EnumerateBottomHalf.h"
#include "sdk/net/NetServices.h"
#include "sdk/usb/ModelTable.h"
#include "sdk/usb/UsbDeviceList.h"
#include <cstring>

namespace zedra {

namespace {

// Plugs the transports into EnumBottomHalf, which knows them only as callbacks.
EnumSources netSources() {
    EnumSources s;
    s.gige = [](std::vector<DeviceRecordV2>& l) { gige_enum(l); };
    s.pcie = [](std::vector<DeviceRecordV2>& l) { pcicam_enum(l); };
    s.gentl = [](std::vector<DeviceRecordV2>& l) {
        // Adds nothing until the GenTL side has been started.
        if (cticam_started()) cticam_enum(l);
    };
    s.gigeAddress = [](const std::u16string& id) {
        char ip[64] = {};
        // A failed lookup gives empty text, which makes EnumBottomHalf number the duplicate
        // instead.
        if (gige_getip(id.c_str(), ip) != ZC_S_OK) return std::string();
        return std::string(ip, strnlen(ip, sizeof ip));
    };
    s.storedName = [](const std::u16string& id, char* name) { return getDeviceName(id.c_str(), name); };
    return s;
}

} // namespace

std::vector<DeviceRecordV2> enumerateDevices(EnumForm form) {
    std::vector<DeviceRecordV2> list;
    appendUsbDevices(list);
    EnumOptions opts;
    // V2 and DllV2 keep accessories; names are read from the cameras for WithName alone.
    opts.dropAccessories = form == EnumForm::WithName || form == EnumForm::DllCamera;
    opts.storedNames = form == EnumForm::WithName;
    EnumBottomHalf(list, opts, netSources());
    return list;
}

std::vector<DeviceRecordV1> enumerateDevicesV1() {
    std::vector<DeviceRecordV1> out;
    for (const DeviceRecordV2& r : enumerateDevices(EnumForm::V2)) {
        DeviceRecordV1 v{};
        // Equal sizes let the whole arrays be copied, terminators included.
        static_assert(sizeof v.displayname == sizeof r.displayname && sizeof v.id == sizeof r.id);
        std::copy(std::begin(r.displayname), std::end(r.displayname), v.displayname);
        std::copy(std::begin(r.id), std::end(r.id), v.id);
        const ModelEntry* e = modelEntryOf(r.model);
        // The V1 model info comes from the table row of the V2 model; a model without a row leaves
        // the pointer null.
        v.model = e ? &e->recordv1 : nullptr;
        out.push_back(v);
    }
    return out;
}

} // namespace zedra
