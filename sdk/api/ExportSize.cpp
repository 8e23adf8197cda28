// Size, resolution, region of interest, pixel format and binning exports.
#include "sdk/api/ExportSupport.h"
#include "sdk/core/IStillImage.h"

using zedra::tp;

ZEDRACAM_API HRESULT Zedracam_put_Size(HZedracam h, int32_t width, int32_t height) {
    // The trace shows the sizes as unsigned, so -1 appears as 4294967295, while the camera
    // receives the signed values.
    ZAPI_TRACE("put_Size", "%p, %u, %u", tp(h), static_cast<unsigned>(width), static_cast<unsigned>(height));
    // BaseImpl looks the pair up in the model's resolution table and treats a zero side as "any",
    // so (1920, 0) selects the first preview entry 1920 wide.
    ZAPI_FORWARD(h, put_Size(width, height));
}

ZEDRACAM_API HRESULT Zedracam_get_Size(HZedracam h, int32_t* width, int32_t* height) { ZAPI_FORWARD(h, get_Size(width, height)); }
ZEDRACAM_API HRESULT Zedracam_get_FinalSize(HZedracam h, int32_t* width, int32_t* height) { ZAPI_FORWARD(h, get_FinalSize(width, height)); }

ZEDRACAM_API HRESULT Zedracam_put_eSize(HZedracam h, uint32_t resolutionIndex) {
    ZAPI_TRACE("put_eSize", "%p, %u", tp(h), resolutionIndex);
    // The index counts the model's preview resolutions from 0; get_Resolution tells the size
    // behind each.
    ZAPI_FORWARD(h, put_eSize(resolutionIndex));
}

ZEDRACAM_API HRESULT Zedracam_get_eSize(HZedracam h, uint32_t* resolutionIndex) { ZAPI_FORWARD(h, get_eSize(resolutionIndex)); }
// One return value carries both the count and the error, so a caller must test for a negative
// result before using it as a loop limit.
ZEDRACAM_API int32_t Zedracam_get_ResolutionNumber(HZedracam h) { ZAPI_FORWARD(h, get_ResolutionNumber()); }

ZEDRACAM_API HRESULT Zedracam_get_Resolution(HZedracam h, uint32_t index, int32_t* width, int32_t* height) {
    ZAPI_FORWARD(h, get_Resolution(index, width, height));
}

ZEDRACAM_API HRESULT Zedracam_get_ResolutionRatio(HZedracam h, uint32_t index, int32_t* numerator, int32_t* denominator) {
    // BaseImpl answers 1/1 where the model has no ratio table, and never a zero on either side.
    ZAPI_FORWARD(h, get_ResolutionRatio(index, numerator, denominator));
}

ZEDRACAM_API int32_t Zedracam_get_StillResolutionNumber(HZedracam h) {
    zedra::ICam* cam = zedra::liveCam(h);
    if (!cam) return ZC_E_INVALIDARG;
    // The still methods belong to a secondary interface, not to ICam, so the forwarding macro
    // cannot reach them and the camera is asked for the interface first.
    auto* still = zedra::queryInterface<zedra::IStillImage>(cam, zedra::IID_IStillImage);
    // A model without still capture gives 0, whereas a camera without the interface gives the
    // error code.
    return still ? still->get_StillResolutionNumber() : ZC_E_NOTIMPL;
}

ZEDRACAM_API HRESULT Zedracam_get_StillResolution(HZedracam h, uint32_t index, int32_t* width, int32_t* height) {
    zedra::ICam* cam = zedra::liveCam(h);
    if (!cam) return ZC_E_INVALIDARG;
    auto* still = zedra::queryInterface<zedra::IStillImage>(cam, zedra::IID_IStillImage);
    // Null outputs are left to the camera; BaseImpl skips a null side and fills the other.
    return still ? still->get_StillResolution(index, width, height) : ZC_E_NOTIMPL;
}

ZEDRACAM_API int32_t Zedracam_get_Field(HZedracam h) { ZAPI_FORWARD(h, get_Field()); }

ZEDRACAM_API HRESULT Zedracam_get_RawFormat(HZedracam h, uint32_t* fourCC, uint32_t* bitsPerPixel) {
    // Asking for nothing is refused before the handle is even looked at. One null pointer alone
    // passes and reaches the camera.
    if (!fourCC && !bitsPerPixel) return ZC_E_INVALIDARG;
    ZAPI_FORWARD(h, get_RawFormat(fourCC, bitsPerPixel));
}

ZEDRACAM_API HRESULT Zedracam_get_PixelSize(HZedracam h, uint32_t resolutionIndex, float* xMicrons, float* yMicrons) {
    ZAPI_FORWARD(h, get_PixelSize(resolutionIndex, xMicrons, yMicrons));
}

// The answer is in the success code: BaseImpl returns ZC_S_OK for a mono model and ZC_S_FALSE for
// a colour one. Testing only for a non-negative result cannot tell the two apart.
ZEDRACAM_API HRESULT Zedracam_get_MonoMode(HZedracam h) { ZAPI_FORWARD(h, get_MonoMode()); }
ZEDRACAM_API int32_t Zedracam_get_MaxBitDepth(HZedracam h) { ZAPI_FORWARD(h, get_MaxBitDepth()); }

ZEDRACAM_API HRESULT Zedracam_get_PixelFormatSupport(HZedracam h, int8_t index, int32_t* pixelFormat) {
    // In BaseImpl, index -1 asks for the number of supported formats and indices from 0 walk
    // through them; this is why the index is signed.
    ZAPI_FORWARD(h, get_PixelFormatSupport(index, pixelFormat));
}

ZEDRACAM_API HRESULT Zedracam_put_Roi(HZedracam h, uint32_t xOffset, uint32_t yOffset, uint32_t width, uint32_t height) {
    ZAPI_TRACE("put_Roi", "%p, %u, %u, %u, %u", tp(h), xOffset, yOffset, width, height);
    ZAPI_FORWARD(h, put_Roi(xOffset, yOffset, width, height));
}

ZEDRACAM_API HRESULT Zedracam_get_Roi(HZedracam h, uint32_t* xOffset, uint32_t* yOffset, uint32_t* width, uint32_t* height) {
    ZAPI_FORWARD(h, get_Roi(xOffset, yOffset, width, height));
}

ZEDRACAM_API HRESULT Zedracam_put_RoiN(HZedracam h, uint32_t xOffset[], uint32_t yOffset[], uint32_t width[],
                                       uint32_t height[], uint32_t count) {
    // The four arrays run in parallel with count entries each. The trace records only their
    // addresses, so it reads nothing from them before the camera has judged the arguments.
    ZAPI_TRACE("put_RoiN", "%p, %p, %p, %p, %p, %u", tp(h), tp(xOffset), tp(yOffset), tp(width), tp(height), count);
    ZAPI_FORWARD(h, put_RoiN(xOffset, yOffset, width, height, count));
}

ZEDRACAM_API HRESULT Zedracam_put_XY(HZedracam h, int32_t x, int32_t y) {
    ZAPI_TRACE("put_XY", "%p, %d, %d", tp(h), x, y);
    ZAPI_FORWARD(h, put_XY(x, y));
}

ZEDRACAM_API HRESULT Zedracam_put_RoiMode(HZedracam h, int32_t mode, int32_t xOffset, int32_t yOffset) {
    // The offsets are traced as unsigned but forwarded signed, as in put_Size.
    ZAPI_TRACE("put_RoiMode", "%p, %d, %u, %u", tp(h), mode, static_cast<unsigned>(xOffset), static_cast<unsigned>(yOffset));
    ZAPI_FORWARD(h, put_RoiMode(mode, xOffset, yOffset));
}

ZEDRACAM_API HRESULT Zedracam_get_RoiMode(HZedracam h, int32_t* mode, int32_t* xOffset, int32_t* yOffset) {
    ZAPI_FORWARD(h, get_RoiMode(mode, xOffset, yOffset));
}

ZEDRACAM_API HRESULT Zedracam_put_Binning(HZedracam h, const char* value, const char* method) {
    // Both texts are traced by address, not content, so a null pointer needs no special care here.
    ZAPI_TRACE("put_Binning", "%p, %p, %p", tp(h), tp(value), tp(method));
    ZAPI_FORWARD(h, put_Binning(value, method));
}

ZEDRACAM_API HRESULT Zedracam_get_Binning(HZedracam h, const char** value, const char** method) {
    // The caller receives pointers to text rather than a copy into a buffer, which is why no
    // capacity is passed.
    ZAPI_FORWARD(h, get_Binning(value, method));
}

// Gives the upper bound for the index of get_BinningValue and get_BinningMethod, or a negative
// error for a dead handle.
ZEDRACAM_API int32_t Zedracam_get_BinningNumber(HZedracam h) { ZAPI_FORWARD(h, get_BinningNumber()); }

ZEDRACAM_API HRESULT Zedracam_get_BinningValue(HZedracam h, uint32_t index, const char** value) {
    ZAPI_FORWARD(h, get_BinningValue(index, value));
}

ZEDRACAM_API HRESULT Zedracam_get_BinningMethod(HZedracam h, uint32_t index, const char** method) {
    ZAPI_FORWARD(h, get_BinningMethod(index, method));
}
