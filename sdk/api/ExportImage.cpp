// Stand-alone image functions that need no camera: white-balance conversions,
// the clarity measure, Bayer and grey conversions and the one-shot white
// balance of a caller's image.
#include "sdk/api/ExportSupport.h"
#include "sdk/kernels/GreyToColour.h"
#include "sdk/pipeline/PipelineServices.h"
#include "sdk/usb/FrameConvert.h"

namespace {

// Packs exactly four characters into one code with the first in the lowest byte, so "YUY2" becomes
// 0x32595559. The array type char[5] makes a shorter or longer literal fail to compile, and the
// uint8_t casts keep a negative char from spilling sign bits into the other bytes.
constexpr uint32_t fourCC(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

} // namespace

ZEDRACAM_API HRESULT Zedracam_Gain2TempTint(const int32_t gain[3], int32_t* temperature, int32_t* tint) {
    if (!gain || !temperature || !tint) return ZC_E_POINTER;
    return zedra::Gain2TempTint(gain, temperature, tint) ? ZC_S_OK : ZC_E_INVALIDARG;
}

ZEDRACAM_API int32_t Zedracam_TempTint2Gain(int32_t temperature, int32_t tint, int32_t gain[3]) {
    if (!gain) return ZC_E_POINTER;
    // What the kernel answers goes back unchanged, so the return value is either ZC_E_POINTER or
    // the kernel's own result.
    return zedra::TempTint2Gain(temperature, tint, gain);
}

ZEDRACAM_API double Zedracam_calc_ClarityFactor(const void* image, int32_t bits, uint32_t width, uint32_t height) {
    // The centre window of a fifth of each side.
    const uint32_t ww = width / 5, wh = height / 5;
    // The offsets are half of what the window leaves over: 1920 x 1080 gives a 384 x 216 window at
    // (768, 432). A side shorter than 5 pixels makes that window side 0.
    return zedra::ClarityFactor(image, bits, width, height, (width - ww) / 2, (height - wh) / 2, ww, wh);
}

ZEDRACAM_API double Zedracam_calc_ClarityFactorV2(const void* image, int32_t bits, uint32_t width, uint32_t height,
                                                  uint32_t xOffset, uint32_t yOffset, uint32_t windowWidth,
                                                  uint32_t windowHeight) {
    return zedra::ClarityFactor(image, bits, width, height, xOffset, yOffset, windowWidth, windowHeight);
}

ZEDRACAM_API int32_t Zedracam_deBayerV2(uint32_t fourcc, int32_t width, int32_t height, const void* input, void* output,
                                        uint8_t bits, uint8_t outputBits) {
    // Bad arguments answer 0 without touching the output; the YUY2 and grey branches answer 0 as
    // well.
    if (!input || !output || width <= 0 || height <= 0) return 0;
    // Both spellings take the same conversion, and bits and outputBits have no influence on it.
    if (fourcc == fourCC("YUY2") || fourcc == fourCC("YUYV")) {
        zedra::Yuy2ToBgr24(input, output, width, height);
        return 0;
    }
    if (fourcc == fourCC("MONO") || fourcc == fourCC("YYYY")) {
        zedra::greyToColour(input, output, width, height, bits, outputBits);
        return 0;
    }
    // Any other code, known or not, is judged by DeBayerCfa, whose result is returned as is.
    return zedra::DeBayerCfa(fourcc, width, height, input, output, bits, outputBits);
}

ZEDRACAM_API int32_t Zedracam_deBayer(uint32_t fourcc, int32_t width, int32_t height, const void* input, void* output,
                                      uint8_t bits) {
    return Zedracam_deBayerV2(fourcc, width, height, input, output, bits, 24);
}

ZEDRACAM_API int32_t DllAwbOnce(uint8_t* image, int32_t width, int32_t height, int32_t left, int32_t top, int32_t right,
                                int32_t bottom, int32_t bits) {
    if (!image || width <= 0 || height <= 0) return 1; // nothing to balance: unchanged
    return zedra::DllAwbOnce(image, width, height, left, top, right, bottom, bits);
}
