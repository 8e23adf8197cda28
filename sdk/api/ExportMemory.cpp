// Device memory, pipes, serial port, vendor requests, named properties,
// configuration export and the identity texts.
#include "sdk/api/ExportSupport.h"
#include "sdk/core/ISerialNumber.h"
#include "sdk/core/IUpdate.h"
#include "sdk/core/IVersion.h"
#include "sdk/usb/FirmwareUpdate.h"

using zedra::tp;

namespace {

// Identity texts come back through a buffer of ours; the caller receives at
// most `capacity` bytes of them, terminator included.
template <class Interface, class Read>
HRESULT readText(HZedracam h, const zedra::Guid& iid, char* out, size_t capacity, Read read) {
    // The checks run from handle to interface to output pointer, so a camera lacking the interface
    // answers ZC_E_NOTIMPL even when out is null.
    zedra::ICam* cam = zedra::liveCam(h);
    if (!cam) return ZC_E_INVALIDARG;
    auto* itf = zedra::queryInterface<Interface>(cam, iid);
    if (!itf) return ZC_E_NOTIMPL;
    if (!out) return ZC_E_POINTER;
    // The reader receives no size and must stay within these 256 bytes. Zero filling leaves an
    // empty, terminated text if it succeeds without writing anything.
    char local[256] = {};
    HRESULT hr = read(itf, local);
    // Any non-negative result counts as success. After a failure the caller's buffer keeps its old
    // content.
    if (hr >= 0) zedra::copyBounded(out, local, capacity);
    return hr;
}

} // namespace

ZEDRACAM_API HRESULT Zedracam_write_EEPROM(HZedracam h, uint32_t address, const uint8_t* buffer, uint32_t length) {
    ZAPI_TRACE("write_EEPROM", "%p, 0x%04x, %p, %u", tp(h), address, tp(buffer), length);
    ZAPI_FORWARD(h, write_EEPROM(address, buffer, length));
}

// Unlike the write, this read leaves no trace line; read_Pipe and read_UART are silent in the same
// way.
ZEDRACAM_API HRESULT Zedracam_read_EEPROM(HZedracam h, uint32_t address, uint8_t* buffer, uint32_t length) {
    ZAPI_FORWARD(h, read_EEPROM(address, buffer, length));
}

ZEDRACAM_API HRESULT DllWrEEPROM(HZedracam h, uint32_t address, const void* buffer, uint32_t length) {
    ZAPI_FORWARD(h, WrEEPROM(address, buffer, length));
}

ZEDRACAM_API HRESULT DllRdEEPROM(HZedracam h, uint32_t address, void* buffer, uint32_t length) {
    ZAPI_FORWARD(h, RdEEPROM(address, buffer, length));
}

ZEDRACAM_API HRESULT Zedracam_rwc_Flash(HZedracam h, uint32_t action, uint32_t address, uint32_t length, void* buffer) {
    ZAPI_TRACE("rwc_Flash", "%p, 0x%08x, 0x%08x, %u, %p", tp(h), action, address, length, buffer);
    // The area number is placed above bit 23, so an action that already uses those bits is refused
    // instead of being merged into a different area. Action 0x10 goes out as 0x2000010.
    if (action >= 0x1000000) return ZC_E_INVALIDARG;
    // This export always addresses flash area 2; DllRwcFlash passes the area on.
    ZAPI_FORWARD(h, rwc_Flash(action | 0x2000000, address, length, buffer));
}

ZEDRACAM_API HRESULT DllRwcFlash(HZedracam h, uint32_t action, uint32_t address, uint32_t length, void* buffer) {
    // Traced under its full name, which tells this call apart from Zedracam_rwc_Flash in the log
    // although both end in the same camera method.
    ZAPI_TRACE_AS("DllRwcFlash", "%p, 0x%08x, 0x%08x, %u, %p", tp(h), action, address, length, buffer);
    ZAPI_FORWARD(h, rwc_Flash(action, address, length, buffer));
}

ZEDRACAM_API HRESULT DllWriteFlashBlock(HZedracam h, int32_t noVerify, uint32_t area, const void* data, int32_t length,
                                        int32_t address, int32_t blockSize) {
    zedra::ICam* cam = zedra::liveCam(h);
    if (!cam) return ZC_E_INVALIDARG;
    // The work is done by a free function that is handed the camera, so the forwarding macro does
    // not fit and the handle is checked by hand. Any non-zero noVerify counts as true.
    return zedra::writeFlashBlock(cam, noVerify != 0, area, data, length, address, blockSize);
}

ZEDRACAM_API HRESULT Zedracam_write_Pipe(HZedracam h, uint32_t pipe, const void* buffer, uint32_t length) {
    ZAPI_TRACE("write_Pipe", "%p, %u, %p, %u", tp(h), pipe, tp(buffer), length);
    ZAPI_FORWARD(h, write_Pipe(pipe, buffer, length));
}

ZEDRACAM_API HRESULT Zedracam_read_Pipe(HZedracam h, uint32_t pipe, void* buffer, uint32_t length) {
    ZAPI_FORWARD(h, read_Pipe(pipe, buffer, length));
}

ZEDRACAM_API HRESULT Zedracam_feed_Pipe(HZedracam h, uint32_t pipe) {
    ZAPI_TRACE("feed_Pipe", "%p, %u", tp(h), pipe);
    ZAPI_FORWARD(h, feed_Pipe(pipe));
}

ZEDRACAM_API HRESULT Zedracam_write_UART(HZedracam h, const uint8_t* buffer, uint32_t length) {
    ZAPI_TRACE("write_UART", "%p, %p, %u", tp(h), tp(buffer), length);
    ZAPI_FORWARD(h, write_UART(buffer, length));
}

ZEDRACAM_API HRESULT Zedracam_read_UART(HZedracam h, uint8_t* buffer, uint32_t length) { ZAPI_FORWARD(h, read_UART(buffer, length)); }

ZEDRACAM_API HRESULT DllVenReq(HZedracam h, int32_t scramble, uint8_t request, uint8_t requestType, uint16_t index,
                               uint16_t value, void* data, uint32_t length, uint32_t* transferred) {
    ZAPI_FORWARD(h, VenReq(scramble, request, requestType, index, value, data, length, transferred));
}

ZEDRACAM_API HRESULT DllReadPtr(HZedracam h, const char* name, uint32_t length, int32_t* out) {
    // Tested before the handle, because the name is compared with strcmp even when there is no
    // camera.
    if (!name || !out) return ZC_E_POINTER;
    // Only a null handle gets these fixed answers. A closed or made-up handle is not null, so it
    // runs on to the forwarding below and ends as ZC_E_INVALIDARG. The length is not consulted
    // here: out must have room for one int32_t.
    if (!h) {
        // Limits a host asks for before it opens a camera.
        if (std::strcmp(name, "maxdefectsize") == 0) {
            *out = 0x400000;
            return ZC_S_OK;
        }
        // An unknown name without a camera is an invalid argument, not a missing feature.
        if (std::strcmp(name, "maxdefectpixel") == 0) {
            *out = 0xFFFFF;
            return ZC_S_OK;
        }
        return ZC_E_INVALIDARG;
    }
    // The camera's method takes the buffer before the length, the reverse of this export's order.
    ZAPI_FORWARD(h, ReadPtr(name, out, length));
}

ZEDRACAM_API HRESULT DllWritePtr(HZedracam h, const char* name, uint32_t length, const void* value) {
    if (!name || !value) return ZC_E_POINTER;
    // No name is answered without a camera here, so a null handle is an invalid argument. Buffer
    // and length change places as in DllReadPtr.
    ZAPI_FORWARD(h, WritePtr(name, value, length));
}

ZEDRACAM_API HRESULT Zedracam_set_Name(HZedracam h, const char* name) {
    // A null name is traced as empty text, since "%s" must not be given a null pointer. The null
    // itself is still forwarded.
    ZAPI_TRACE("set_Name", "%p, %s", tp(h), name ? name : "");
    // The name travels as the property "name" with length 0, so its terminator is the only mark of
    // its end.
    ZAPI_FORWARD(h, WritePtr("name", name, 0));
}

ZEDRACAM_API HRESULT Zedracam_query_Name(HZedracam h, char* name) {
    zedra::ICam* cam = zedra::liveCam(h);
    if (!cam) return ZC_E_INVALIDARG;
    if (!name) return ZC_E_POINTER;
    // The camera may fill up to 256 bytes, which can be more than the caller's buffer holds, so
    // the text is read here first.
    char local[256] = {};
    HRESULT hr = cam->ReadPtr("name", local, sizeof local);
    // There is no size parameter: the caller must provide ZEDRACAM_MAX_NAME bytes. A longer name
    // is cut to that size, terminator included.
    if (hr >= 0) zedra::copyBounded(name, local, ZEDRACAM_MAX_NAME);
    return hr;
}

ZEDRACAM_API HRESULT Zedracam_export_Cfg(HZedracam h, const char* fileName) {
    ZAPI_TRACE("export_Cfg", "%p, %s", tp(h), fileName ? fileName : "");
    ZAPI_FORWARD(h, export_Cfg(fileName));
}

ZEDRACAM_API const ModelInfoV2* Zedracam_query_Model(HZedracam h) {
    zedra::ICam* cam = zedra::liveCam(h);
    // A dead handle gives null here, as the return type has no room for an error code.
    return cam ? cam->query_Model() : nullptr;
}

ZEDRACAM_API HRESULT Zedracam_get_SerialNumber(HZedracam h, char* serialNumber) {
    // The caller's buffer must hold ZEDRACAM_MAX_SERIAL bytes, since the export has no parameter
    // for its size.
    return readText<zedra::ISerialNumber>(h, zedra::IID_ISerialNumber, serialNumber, ZEDRACAM_MAX_SERIAL,
                                          [](zedra::ISerialNumber* i, char* buf) { return i->get_SerialNumber(buf); });
}

ZEDRACAM_API HRESULT Zedracam_get_FwVersion(HZedracam h, char* version) {
    // The four text queries on IVersion differ only in the method their lambda calls; each limits
    // the copy to ZEDRACAM_MAX_VERSION bytes, which the caller must provide.
    return readText<zedra::IVersion>(h, zedra::IID_IVersion, version, ZEDRACAM_MAX_VERSION,
                                     [](zedra::IVersion* i, char* buf) { return i->get_FwVersion(buf); });
}

ZEDRACAM_API HRESULT Zedracam_get_HwVersion(HZedracam h, char* version) {
    return readText<zedra::IVersion>(h, zedra::IID_IVersion, version, ZEDRACAM_MAX_VERSION,
                                     [](zedra::IVersion* i, char* buf) { return i->get_HwVersion(buf); });
}

ZEDRACAM_API HRESULT Zedracam_get_ProductionDate(HZedracam h, char* date) {
    return readText<zedra::IVersion>(h, zedra::IID_IVersion, date, ZEDRACAM_MAX_VERSION,
                                     [](zedra::IVersion* i, char* buf) { return i->get_ProductionDate(buf); });
}

ZEDRACAM_API HRESULT Zedracam_get_FpgaVersion(HZedracam h, char* version) {
    return readText<zedra::IVersion>(h, zedra::IID_IVersion, version, ZEDRACAM_MAX_VERSION,
                                     [](zedra::IVersion* i, char* buf) { return i->get_FpgaVersion(buf); });
}

ZEDRACAM_API HRESULT Zedracam_get_Revision(HZedracam h, uint16_t* revision) {
    zedra::ICam* cam = zedra::liveCam(h);
    if (!cam) return ZC_E_INVALIDARG;
    auto* version = zedra::queryInterface<zedra::IVersion>(cam, zedra::IID_IVersion);
    // The revision is a number, so it needs no local buffer and skips readText. A null pointer is
    // passed on, and BaseImpl answers it with ZC_E_POINTER.
    return version ? version->get_Revision(revision) : ZC_E_NOTIMPL;
}
