// Stand-ins until the camera model classes and accessory objects exist: the
// factories build nothing, so opening such a device reports failure.
#include "sdk/usb/ModelFactories.h"

namespace zedra {

namespace {
ICam* noCamera(const char16_t*, Implcfg*, const ModelInfoV2*) { return nullptr; }
} // namespace

ModelFactory cameraClassFactory(int) { return noCamera; }
ModelFactory accessoryFactory(int) { return noCamera; }

} // namespace zedra

// Camera-side ISP and register operations of the USB class come with the
// camera models; until then the device answers that it cannot.
#include "sdk/usb/CUsb.h"
#include <cstddef>

namespace zedra {

int32_t CUsb::IspEn(bool) { return kHrNotImpl; }
int32_t CUsb::AlignIspRect(CamRect&) { return kHrNotImpl; }
int32_t CUsb::IspSetWB(const int32_t*) { return kHrNotImpl; }
int32_t CUsb::IspSetBB(const uint16_t*) { return kHrNotImpl; }
int32_t CUsb::IspSetMatrix(const double*) { return kHrNotImpl; }
int32_t CUsb::IspSetAWBRect(const CamRect&) { return kHrNotImpl; }
int32_t CUsb::IspSetAERect(const CamRect&) { return kHrNotImpl; }
int32_t CUsb::IspSetABBRect(const CamRect&) { return kHrNotImpl; }
int32_t CUsb::IspSetGamma(const uint8_t*, uint32_t) { return kHrNotImpl; }
int32_t CUsb::DdrFlush() { return kHrNotImpl; }
int32_t CUsb::put_Realtime(int32_t) { return kHrNotImpl; }
int32_t CUsb::put_SequencerNumber(uint32_t) { return kHrNotImpl; }
int32_t CUsb::put_TestPattern(int32_t) { return kHrNotImpl; }

// Serial-number validation lives with the defect table.
int ValidateSN(const char* text, size_t avail) {
    size_t n = 0;
    while (n < avail && text[n]) {
        if (text[n] < 0x21 || text[n] > 0x7E) return 0;
        ++n;
    }
    return n < avail && n >= 9 ? int(n) : 0;
}

} // namespace zedra
