// Library identity, version, trace control, constants and model queries:
// exports that need no camera.
#include "sdk/api/ExportSupport.h"
#include "sdk/runtime/HostAppName.h"
#include "sdk/usb/LensTable.h"
#include "sdk/usb/ModelLookup.h"

namespace {

// Indexed directly by pixel format number, so the order must follow the ZEDRACAM_PIXELFORMAT
// numbering. The size comes from the constant: a format added there without a name here yields a
// null entry, while a surplus name fails to compile.
constexpr const char* kPixelFormatNames[ZEDRACAM_PIXELFORMAT_COUNT] = {
    "RAW8",  "RAW10", "RAW12", "RAW14",     "RAW16", "YUV411", "VUYY",   "YUV444", "RGB888",  "GMCY8",
    "GMCY12", "UYVY", "RAW12PACK", "RAW11", "HDR8HL", "HDR10HL", "HDR11HL", "HDR12HL", "HDR14HL", "RAW10PACK",
};

} // namespace

ZEDRACAM_API const char* DllPrefix() { return "Zedracam"; }
ZEDRACAM_API const zwchar* DllCompany() { return u"Zedra"; }
ZEDRACAM_API const zwchar* DllCamName() { return u"ZedraCam"; }
ZEDRACAM_API const zwchar* DllMmgrName() { return DllCamName(); }
// The same version text exists here as narrow and in Zedracam_Version as wide characters; change
// both together.
ZEDRACAM_API const char* DllVersion() { return "59.28598.20250529"; }
ZEDRACAM_API const zwchar* Zedracam_Version() { return u"59.28598.20250529"; }

ZEDRACAM_API void DllAppName(const char* name) { zedra::setHostAppName(name); }

ZEDRACAM_API HRESULT Zedracam_log_File(const zwchar* path) { return zedra::traceOpenFile(path); }
ZEDRACAM_API HRESULT Zedracam_log_Level(int32_t level) { return zedra::traceSetLevel(level); }

// Both masks are taken as plain bit patterns, so a negative argument simply has its top bit set.
ZEDRACAM_API int32_t DllputPrivateFlag(int32_t set, int32_t clear) {
    zedra::tracePutPrivateFlag(static_cast<uint32_t>(set), static_cast<uint32_t>(clear));
    return 0;
}

ZEDRACAM_API uint32_t DllgetPrivateFlag() { return zedra::traceGetPrivateFlag(); }

ZEDRACAM_API HRESULT DllGetDefAE(int32_t* timeUs, uint16_t* gain) {
    // Either output may be null and is then skipped.
    if (timeUs) *timeUs = 350000;
    if (gain) *gain = 500;
    return ZC_S_OK;
}

ZEDRACAM_API int32_t DllAfStep() { return 5; }

ZEDRACAM_API const char* DllLensName(int32_t lensId) {
    // Only the low 16 bits choose the lens: 0x10005 finds the same name as 5.
    return zedra::lensNameById(static_cast<uint16_t>(lensId & 0xFFFF));
}

ZEDRACAM_API const char* Zedracam_get_PixelFormatName(int32_t pixelFormat) {
    // The number is signed, so the lower bound has to be tested too before it indexes the table.
    if (pixelFormat < 0 || pixelFormat >= ZEDRACAM_PIXELFORMAT_COUNT) return nullptr;
    return kPixelFormatNames[pixelFormat];
}

ZEDRACAM_API const ModelInfoV2* Zedracam_get_Model(uint16_t vendorId, uint16_t productId) {
    // Another maker's vendor id or product id 0 answers null without a lookup.
    if (vendorId != zedra::kMakerVendorId || productId == 0) return nullptr;
    return zedra::findModelByProductId(productId);
}

ZEDRACAM_API const ModelInfoV2* const* Zedracam_all_Model() { return zedra::registeredModels(); }
