// Opening a camera by its id (or the first one, or one by enumeration index):
// the id's form picks the transport; a USB id leads to the model's row, whose
// factory builds the camera object with a new configuration store.
#include "sdk/devices/OpenCamera.h"
#include "platform/text/TextCodec.h"
#include "sdk/devices/Enumerate.h"
#include "sdk/runtime/Trace.h"
#include "sdk/core/Implcfg.h"
#include "sdk/net/NetServices.h"
#include "sdk/usb/CUsb.h"
#include "sdk/usb/ModelTable.h"
#include "sdk/usb/UsbDeviceList.h"
#include <cstring>

namespace zedra {

namespace {

// Checked by OpenUsb for path ids and assumed for driver ids, which carry only a product id.
constexpr uint16_t kMakerVendorId = 0x0547;
constexpr size_t kMaxOpenString = 128;

std::string u8(const std::u16string& s) { return plat::utf16ToUtf8(s); }

// Text shorter than the prefix never matches, so "sn" is not taken for "sn:".
bool startsWith(const std::u16string& s, std::u16string_view p) { return s.size() >= p.size() && s.compare(0, p.size(), p) == 0; }

// Accepts two id forms: a device path, which starts with a backslash and names its vendor and
// product, and a driver id holding an index and a product id. Either way the product id selects
// the row, and any failure on the way gives null without a trace of its own.
ICam* OpenUsb(const std::u16string& id, const std::u16string& options)
{
    const ModelEntry* row = nullptr;
    if (startsWith(id, u"\\")) {
        uint16_t vid = 0, pid = 0;
        if (!parseUsbPathIds(id, vid, pid) || vid != kMakerVendorId) return nullptr;
        row = findModelByPid(vid, pid);
    } else {
        uint32_t index = 0;
        uint16_t pid = 0;
        if (!parseDriverId(id, index, pid) || pid == 0) return nullptr;
        row = findModelByPid(kMakerVendorId, pid);
    }
    if (!row || !row->factory) return nullptr;
    ZTRACE_DEBUG("%s: %s, %s", "OpenUsb", u8(row->info.name ? row->info.name : u"").c_str(), row->cls ? row->cls : "");
    auto* store = new Implcfg(row->info.name, options.c_str());
    // The row's own info goes along by address, so the table row has to outlive the camera if the
    // factory keeps that pointer.
    ICam* cam = row->factory(id.c_str(), store, &row->info);
    ZTRACE_DEBUG("%s: h = %p", "OpenUsb", static_cast<void*>(cam));
    return cam;
}

// The 8-bit text a device read gave, as wide text of at most 64 characters.
std::u16string deviceText(const char* text, size_t field)
{
    // strnlen stops at the field size, so a text that fills its field without a terminator is not
    // read past the end.
    std::u16string s = plat::utf8ToUtf16(std::string(text, strnlen(text, field)));
    if (s.size() > 64) s.resize(64);
    return s;
}

// The caller has checked the prefix, so an id that is not "sn:" must be "name:"; cutting 3 or 5
// characters leaves the wanted text, as in "sn:AB12" giving "AB12".
ICam* openBySerialOrName(const std::u16string& id, const std::u16string& options)
{
    const bool bySerial = startsWith(id, u"sn:");
    const std::u16string wanted = id.substr(bySerial ? 3 : 5);
    // GigE and PCIe get the whole id first; USB devices are opened one after another only when
    // both decline.
    if (ICam* c = new_gcam(id.c_str(), options.c_str())) return c;
    if (ICam* c = new_pcicam(id.c_str(), options.c_str())) return c;
    std::vector<DeviceRecordV2> list;
    appendUsbDevices(list);
    for (const DeviceRecordV2& rec : list) {
        const std::u16string devId(rec.id, std::char_traits<char16_t>::length(rec.id));
        char text[64] = {};
        int32_t hr;
        if (bySerial) {
            // A device another camera object holds cannot be opened and is passed over.
            CUsb probe(nullptr, devId.c_str());
            hr = probe.NewHandle();
            // A failed NewHandle leaves its code in hr, and the test below then skips this device.
            // The probe's scope ends with this branch, so it is destroyed before OpenUsb goes to
            // the same device.
            if (hr >= 0) hr = probe.ReadSN(text, sizeof text);
        } else {
            hr = UsbReadNameByPath(devId.c_str(), text);
        }
        if (hr == 0 && deviceText(text, sizeof text) == wanted) return OpenUsb(devId, options);
    }
    return nullptr;
}

ICam* openNonUsb(const std::u16string& id, const std::u16string& options)
{
    // When no device matches, control falls through, and since neither prefix fits a test below,
    // the result is null.
    if (startsWith(id, u"sn:") || startsWith(id, u"name:"))
        if (ICam* c = openBySerialOrName(id, options)) return c;
    if (startsWith(id, u"~") || startsWith(id, u"ip:") || startsWith(id, u"mac:")) return new_gcam(id.c_str(), options.c_str());
    if (startsWith(id, u"|")) return new_pcicam(id.c_str(), options.c_str());
    if (startsWith(id, u"^")) return new_cticam(id.c_str(), options.c_str());
    return nullptr;
}

} // namespace

// Splits an open string into the id and the options for the configuration store.
void splitOpenString(const std::u16string& open, std::u16string& id, std::u16string& options)
{
    // Working on a copy lets the caller pass the same string as input and output.
    std::u16string rest = open;
    char16_t prefix = 0;
    if (!rest.empty() && (rest[0] == u'$' || rest[0] == u'@')) {
        prefix = rest[0];
        rest.erase(0, 1);
    }
    const size_t semi = rest.find(u';');
    id = rest.substr(0, semi);
    // "$cam" gives "wb=rgb;ae=false". A plain "cam" gets the temptint defaults, but "cam;x=1" gets
    // no defaults, only ";x=1".
    if (prefix == u'$') options = u"wb=rgb;ae=false";
    else if (prefix == u'@') options = u"wb=rgb;ae=true";
    else options = semi == std::u16string::npos ? u"wb=temptint;ae=true" : u"";
    // The semicolon is kept as the separator: "@cam;x=1" becomes "wb=rgb;ae=true;x=1".
    if (semi != std::u16string::npos) options += rest.substr(semi);
}

ICam* OpenInternal(const std::u16string& open)
{
    ZTRACE_DEBUG("%s: %s", "OpenInternal", u8(open).c_str());
    if (!open.empty()) {
        std::u16string id, options;
        splitOpenString(open, id, options);
        ZTRACE_DEBUG("%s: camId = %s, param = %s", "OpenInternal", u8(id).c_str(), u8(options).c_str());
        if (!id.empty()) {
            // The order matters only for cost: a null here means another transport's id or a
            // failed open, and OpenUsb then judges the id by its own two forms.
            if (ICam* c = openNonUsb(id, options)) return c;
            if (ICam* c = OpenUsb(id, options)) return c;
        }
    }
    ZTRACE_ERROR("%s: h = nullptr", "OpenInternal");
    return nullptr;
}

ICam* OpenHelper(char16_t prefix)
{
    const std::vector<DeviceRecordV2> list = enumerateDevices(EnumForm::V2);
    if (list.empty()) {
        ZTRACE_ERROR("%s: no device found", "OpenHelper");
        return nullptr;
    }
    std::u16string open(list[0].id, std::char_traits<char16_t>::length(list[0].id));
    if (prefix) open.insert(open.begin(), prefix);
    if (open.size() > kMaxOpenString) open.resize(kMaxOpenString);
    return OpenInternal(open);
}

ICam* openCamera(const zwchar* id)
{
    if (!id || !id[0]) return OpenHelper(0);
    // A lone "@" or "$" means the first device with that prefix's defaults. Reading id[1] is valid
    // because id[0] was found to be nonzero.
    if ((id[0] == u'@' || id[0] == u'$') && id[1] == 0) return OpenHelper(id[0]);
    return OpenInternal(id);
}

ICam* openCameraByIndex(uint32_t index)
{
    // The index counts in this fresh enumeration, so a device plugged or removed since the
    // caller's own listing can shift it.
    std::vector<DeviceRecordV2> list = enumerateDevices(EnumForm::V2);
    if (list.size() > ZEDRACAM_MAX_DEVICES) list.resize(ZEDRACAM_MAX_DEVICES);
    if (index >= list.size()) return nullptr;
    return OpenInternal(std::u16string(list[index].id, std::char_traits<char16_t>::length(list[index].id)));
}

} // namespace zedra
