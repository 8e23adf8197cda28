// Device management by camera id: re-plug, enable and disable through the
// device-node tree, the name stored in a camera, and the node stack dump.
#include "sdk/devices/DeviceManagement.h"
#include "platform/text/TextCodec.h"
#include "sdk/devices/OpenCamera.h"
#include "sdk/runtime/Trace.h"
#include "sdk/core/ICam.h"
#include "sdk/usb/CUsb.h"
#include "sdk/usb/DeviceNodes.h"
#include <cstring>

namespace zedra {

namespace {

constexpr uint32_t kOptionDeviceReset = 34;
constexpr uint32_t kOptionOpenResult = 59;

// Searching backwards from position 0 can only match at the start, so the rest is not scanned.
bool startsWith(const std::u16string& s, const char16_t* p) { return s.rfind(p, 0) == 0; }

// Ids that name a camera of another transport, or one looked up by serial or name.
bool hasNonUsbForm(const std::u16string& id) {
    return startsWith(id, u"sn:") || startsWith(id, u"name:") || startsWith(id, u"~") || startsWith(id, u"ip:") ||
           startsWith(id, u"mac:") || startsWith(id, u"|") || startsWith(id, u"^");
}

// The non-USB forms of opening, with an empty option string.
ICam* openNonUsb(const std::u16string& id) {
    // Null means a USB id or an open that gave no object; callers take their USB path in both
    // cases.
    if (!hasNonUsbForm(id)) return nullptr;
    const std::u16string open = id + u";";
    return openCamera(open.c_str());
}

std::string traceText(const zwchar* id) { return id ? plat::utf16ToUtf8(id) : std::string(); }

// Handed to replugById as its callback. The reset's result is kept past close, so closing cannot
// hide a failure.
int32_t reopenAndReset(const std::u16string& openString) {
    ICam* cam = openCamera(openString.c_str());
    if (!cam) return ZC_E_POINTER;
    ZTRACE_DEBUG("%s: device reset", "UsbReplug");
    const HRESULT hr = cam->put_Option(kOptionDeviceReset, 1);
    ZTRACE_DEBUG("%s: device reset, hr = 0x%08x", "UsbReplug", uint32_t(hr));
    cam->close();
    return hr;
}

} // namespace

int32_t replugDevice(const zwchar* id) {
    // Traced before the argument check, so refused calls show up too; traceText turns a null id
    // into empty text.
    if (traceDebugOn()) trace_api("Orvocam_Replug", "%s", traceText(id).c_str());
    if (!id || !*id) return ZC_E_INVALIDARG;
    return replugById(bareId(id), reopenAndReset);
}

int32_t enableDevice(const zwchar* id, int32_t enable) {
    if (traceDebugOn()) trace_api("Orvocam_Enable", "%s, %d", traceText(id).c_str(), enable);
    if (!id || !*id) return ZC_E_INVALIDARG;
    return enableById(bareId(id), enable != 0);
}

HRESULT putDeviceName(const zwchar* id, const char* name) {
    // Checked before tracing here, because name goes to %s and must not be null.
    if (!id || !*id || !name) return ZC_E_INVALIDARG;
    if (traceDebugOn()) trace_api("Orvocam_put_Name", "%s, %s", traceText(id).c_str(), name);
    const std::u16string bare = bareId(id);
    // An id such as "!" or ";x" is not empty but has nothing left after bareId.
    if (bare.empty()) return ZC_E_INVALIDARG;
    if (ICam* cam = openNonUsb(bare)) {
        int32_t status = 0;
        HRESULT hr = cam->get_Option(kOptionOpenResult, &status);
        // An object can exist although its open failed, so the open result is read first, and a
        // negative one is returned in place of a write.
        if (hr >= 0) hr = status < 0 ? status : cam->WritePtr("name", name, 0);
        cam->close();
        return hr;
    }
    // On the USB path a name holds at most 63 bytes; strnlen stops at 64, so a longer text is not
    // read to its end.
    if (strnlen(name, 64) >= 64) return ZC_E_INVALIDARG;
    CUsb dev(nullptr, bare.c_str());
    const int32_t hr = dev.NewHandle();
    return hr < 0 ? hr : dev.WriteName(name);
}

HRESULT getDeviceName(const zwchar* id, char* name) {
    if (!name) return ZC_E_POINTER;
    // A null id becomes an empty one here and goes on to the USB read, unlike in putDeviceName,
    // which refuses it.
    const std::u16string bare = bareId(id);
    if (ICam* cam = openNonUsb(bare)) {
        int32_t status = 0;
        HRESULT hr = cam->get_Option(kOptionOpenResult, &status);
        if (hr >= 0) hr = status < 0 ? status : cam->ReadPtr("name", name, 0);
        cam->close();
        return hr;
    }
    return UsbReadNameByPath(bare.c_str(), name);
}

std::vector<std::u16string> dumpDeviceStack(const zwchar* id) {
    if (!id || !*id) return {};
    return dumpNodeStack(bareId(id));
}

} // namespace zedra
