// Enumeration, device management by id, Ethernet identity records and the
// firmware update: exports that take a camera id instead of a handle.
#include "sdk/devices/DeviceManagement.h"
#include "sdk/devices/Enumerate.h"
#include "sdk/api/ExportSupport.h"
#include "sdk/devices/OpenCamera.h"
#include "sdk/net/NetServices.h"
#include "sdk/usb/FirmwareUpdate.h"

using zedra::EnumForm;

// Serves callers that name a camera by its id, before or without opening it. The enumeration
// exports chain two steps: one builds the device records, the other copies them to the caller's
// list and gives the returned count. The remaining exports check their arguments to varying
// degrees and pass the id on, and the identity and update calls first reduce it with bareId.
ZEDRACAM_API uint32_t Zedracam_EnumV2(DeviceRecordV2* list) {
    return zedra::copyDeviceRecords(zedra::enumerateDevices(EnumForm::V2), list);
}

ZEDRACAM_API uint32_t Zedracam_EnumWithName(DeviceRecordV2* list) {
    return zedra::copyDeviceRecords(zedra::enumerateDevices(EnumForm::WithName), list);
}

// The V1 record is a different type with its own enumerator, so a V2 list cannot be passed here.
ZEDRACAM_API uint32_t Zedracam_Enum(DeviceRecordV1* list) {
    return zedra::copyDeviceRecords(zedra::enumerateDevicesV1(), list);
}

// The form value is all that separates this export from Zedracam_EnumV2, so enumerateDevices can
// tell which one was called.
ZEDRACAM_API uint32_t DllEnumV2(DeviceRecordV2* list) {
    return zedra::copyDeviceRecords(zedra::enumerateDevices(EnumForm::DllV2), list);
}

ZEDRACAM_API uint32_t DllEnumCamera(DeviceRecordV2* list) {
    return zedra::copyDeviceRecords(zedra::enumerateDevices(EnumForm::DllCamera), list);
}

ZEDRACAM_API int32_t Zedracam_Replug(const zwchar* id) { return zedra::replugDevice(id); }
ZEDRACAM_API int32_t DllReplug(const zwchar* id) { return Zedracam_Replug(id); }
ZEDRACAM_API int32_t Zedracam_Enable(const zwchar* id, int32_t enable) { return zedra::enableDevice(id, enable); }

ZEDRACAM_API HRESULT Zedracam_put_Name(const zwchar* id, const char* name) { return zedra::putDeviceName(id, name); }
ZEDRACAM_API HRESULT DllputName(const zwchar* id, const char* name) { return Zedracam_put_Name(id, name); }

ZEDRACAM_API HRESULT Zedracam_get_Name(const zwchar* id, char* name) {
    // Tested first, so a null buffer fails without the device being asked.
    if (!name) return ZC_E_POINTER;
    // The stored name record is 64 bytes: read it into a buffer of our own and
    // hand the caller no more than that.
    char local[256] = {};
    HRESULT hr = zedra::getDeviceName(id, local);
    // Copies only on success, so the caller's buffer keeps its contents when the read fails.
    if (hr >= 0) zedra::copyBounded(name, local, ZEDRACAM_MAX_NAME);
    return hr;
}

ZEDRACAM_API HRESULT DllgetName(const zwchar* id, char* name) { return Zedracam_get_Name(id, name); }

ZEDRACAM_API void DllDumpStack(const zwchar* id, zwchar** lines) {
    // There is no return value, so a bad argument ends the call silently and leaves the buffers as
    // they were.
    if (!id || !*id || !lines) return;
    const std::vector<std::u16string> texts = zedra::dumpDeviceStack(id);
    size_t n = std::min<size_t>(texts.size(), ZEDRACAM_MAX_DUMPLINES);
    // Stops at the first null line pointer, so a shorter array may end with one: with ten texts
    // and a null third pointer, two lines are copied. Testing i < n first keeps lines[i] from
    // being read past the limit.
    for (size_t i = 0; i < n && lines[i]; ++i)
        zedra::copyBounded(lines[i], texts[i], ZEDRACAM_MAX_DUMPLINE);
}

ZEDRACAM_API HRESULT DllGigeWriteId(const zwchar* id, const char* what, uint32_t length, const void* data) {
    if (!id || !*id) return ZC_E_INVALIDARG;
    // Traced after the id check. A null what is shown as empty text because %s needs a valid
    // string.
    ZAPI_TRACE_AS("DllGigeWriteId", "%ls, %s, %u, %p", zedra::TraceText(id).c_str(), what ? what : "", length,
                  zedra::tp(data));
    // The string from bareId is a temporary that lives until the call returns, so its c_str() must
    // not be kept beyond that.
    return zedra::gige_write_id(zedra::bareId(id).c_str(), what, length, data);
}

ZEDRACAM_API int32_t DllGigeReadId(const zwchar* id, const char* what, uint32_t length, void* out) {
    if (!id || !*id) return ZC_E_INVALIDARG;
    return zedra::gige_read_id(zedra::bareId(id).c_str(), what, length, out);
}

ZEDRACAM_API HRESULT Zedracam_Update(const zwchar* id, const zwchar* packagePath, progressCallback fn, void* ctx) {
    ZAPI_TRACE("Update", "%ls, %ls, %p, %p", zedra::TraceText(id).c_str(), zedra::TraceText(packagePath).c_str(),
               zedra::tp(fn), ctx);
    // Null must be ruled out before the next line reads the first characters. Null gives
    // ZC_E_POINTER, an empty string ZC_E_INVALIDARG.
    if (!id || !packagePath) return ZC_E_POINTER;
    if (!*id || !*packagePath) return ZC_E_INVALIDARG;
    const std::u16string bare = zedra::bareId(id);
    // A non-empty id can still reduce to nothing, so the result is tested again before any update
    // starts.
    if (bare.empty()) return ZC_E_INVALIDARG;
    return zedra::updateFirmware(bare.c_str(), packagePath, fn, ctx);
}
