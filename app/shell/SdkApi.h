#pragma once
// The application's only way into the two camera libraries: one table of
// function pointers, filled once at start-up by bindCameraLibraries.
//
// A library may lack an entry; its slot is then null. Call the slots through
// sdkCall / sdkHr, which answer a null slot as "not supported" instead of
// jumping to address 0.

#include "app/shell/SdkTypes.h"

#include <cstddef>
#include <utility>

class QLibrary;
class QString;

// Slot order: the two libraries, 18 entries of the second library, its MJPEG
// decoder, then 83 entries of the camera library. A name that begins with "_"
// is bound as the library's prefix followed by the name.
#define ZV_NAM_SLOTS(X)                                              \
    X(nam_Enum, "_Enum", sdkt::NamEnum)                              \
    X(nam_Init, "_Init", sdkt::NamInit)                              \
    X(nam_Fini, "_Fini", sdkt::NamFini)                              \
    X(nam_Close, "_Close", sdkt::NamClose)                           \
    X(nam_CloseVideo, "_CloseVideo", sdkt::NamCloseVideo)            \
    X(nam_OpenVideo, "_OpenVideo", sdkt::NamOpenVideo)               \
    X(nam_WriteVideo, "_WriteVideo", sdkt::NamWriteVideo)            \
    X(nam_Open, "_Open", sdkt::NamOpen)                              \
    X(nam_StartPullModeWithCallback, "_StartPullModeWithCallback", sdkt::NamStartPull) \
    X(nam_Stop, "_Stop", sdkt::NamStop)                              \
    X(nam_get_Para, "_get_Para", sdkt::NamGetPara)                   \
    X(nam_put_Para, "_put_Para", sdkt::NamPutPara)                   \
    X(nam_get_Device, "_get_Device", sdkt::NamGetDevice)             \
    X(nam_get_Size, "_get_Size", sdkt::NamGetSize)                   \
    X(nam_get_Resolution, "_get_Resolution", sdkt::NamGetResolution) \
    X(nam_PullImage, "_PullImage", sdkt::NamPullImage)               \
    X(nam_PriFlag, "_PriFlag", sdkt::NamPriFlag)                     \
    X(nam_Record, "_Record", sdkt::NamRecord)                        \
    X(MJPGDecoderOpen, "MJPGDecoderOpen", sdkt::MjpgOpen)            \
    X(MJPGDecoderDecode, "MJPGDecoderDecode", sdkt::MjpgDecode)      \
    X(MJPGDecoderClose, "MJPGDecoderClose", sdkt::MjpgClose)

#define ZV_CAM_SLOTS(X)                                              \
    X(cam_Open, "_Open", sdkt::Open)                                 \
    X(cam_Close, "_Close", sdkt::Close)                              \
    X(DllEnumCamera, "DllEnumCamera", sdkt::EnumCamera)              \
    X(cam_StartPullModeWithCallback, "_StartPullModeWithCallback", sdkt::StartPullModeWithCallback) \
    X(cam_PullImage, "_PullImage", sdkt::PullImage)                  \
    X(cam_PullImageV2, "_PullImageV2", sdkt::PullImageV2)            \
    X(cam_PullStillImage, "_PullStillImage", sdkt::PullStillImage)   \
    X(cam_PullStillImageV2, "_PullStillImageV2", sdkt::PullStillImageV2) \
    X(cam_Stop, "_Stop", sdkt::Stop)                                 \
    X(cam_Snap, "_Snap", sdkt::Snap)                                 \
    X(cam_put_Size, "_put_Size", sdkt::put_Size)                     \
    X(cam_get_Size, "_get_Size", sdkt::get_Size)                     \
    X(cam_get_FinalSize, "_get_FinalSize", sdkt::get_FinalSize)      \
    X(cam_put_eSize, "_put_eSize", sdkt::put_eSize)                  \
    X(cam_get_eSize, "_get_eSize", sdkt::get_eSize)                  \
    X(cam_get_ResolutionRatio, "_get_ResolutionRatio", sdkt::get_ResolutionRatio) \
    X(cam_get_AutoExpoEnable, "_get_AutoExpoEnable", sdkt::get_AutoExpoEnable) \
    X(cam_put_AutoExpoEnable, "_put_AutoExpoEnable", sdkt::put_AutoExpoEnable) \
    X(cam_get_AutoExpoTarget, "_get_AutoExpoTarget", sdkt::get_AutoExpoTarget) \
    X(cam_put_AutoExpoTarget, "_put_AutoExpoTarget", sdkt::put_AutoExpoTarget) \
    X(cam_get_ExpoTime, "_get_ExpoTime", sdkt::get_ExpoTime)         \
    X(cam_put_ExpoTime, "_put_ExpoTime", sdkt::put_ExpoTime)         \
    X(cam_get_ExpTimeRange, "_get_ExpTimeRange", sdkt::get_ExpTimeRange) \
    X(cam_get_ExpoAGain, "_get_ExpoAGain", sdkt::get_ExpoAGain)      \
    X(cam_put_ExpoAGain, "_put_ExpoAGain", sdkt::put_ExpoAGain)      \
    X(cam_get_ExpoAGainRange, "_get_ExpoAGainRange", sdkt::get_ExpoAGainRange) \
    X(cam_AwbOnce, "_AwbOnce", sdkt::AwbOnce)                        \
    X(cam_AbbOnce, "_AbbOnce", sdkt::AbbOnce)                        \
    X(cam_put_TempTint, "_put_TempTint", sdkt::put_TempTint)         \
    X(cam_get_TempTint, "_get_TempTint", sdkt::get_TempTint)         \
    X(cam_put_BlackBalance, "_put_BlackBalance", sdkt::put_BlackBalance) \
    X(cam_get_BlackBalance, "_get_BlackBalance", sdkt::get_BlackBalance) \
    X(cam_put_Hue, "_put_Hue", sdkt::put_Hue)                        \
    X(cam_get_Hue, "_get_Hue", sdkt::get_Hue)                        \
    X(cam_put_Saturation, "_put_Saturation", sdkt::put_Saturation)   \
    X(cam_get_Saturation, "_get_Saturation", sdkt::get_Saturation)   \
    X(cam_put_Brightness, "_put_Brightness", sdkt::put_Brightness)   \
    X(cam_get_Brightness, "_get_Brightness", sdkt::get_Brightness)   \
    X(cam_get_Contrast, "_get_Contrast", sdkt::get_Contrast)         \
    X(cam_put_Contrast, "_put_Contrast", sdkt::put_Contrast)         \
    X(cam_get_Gamma, "_get_Gamma", sdkt::get_Gamma)                  \
    X(cam_put_Gamma, "_put_Gamma", sdkt::put_Gamma)                  \
    X(cam_get_Chrome, "_get_Chrome", sdkt::get_Chrome)               \
    X(cam_put_Chrome, "_put_Chrome", sdkt::put_Chrome)               \
    X(cam_get_VFlip, "_get_VFlip", sdkt::get_VFlip)                  \
    X(cam_put_VFlip, "_put_VFlip", sdkt::put_VFlip)                  \
    X(cam_get_HFlip, "_get_HFlip", sdkt::get_HFlip)                  \
    X(cam_put_HFlip, "_put_HFlip", sdkt::put_HFlip)                  \
    X(cam_put_Speed, "_put_Speed", sdkt::put_Speed)                  \
    X(cam_get_Speed, "_get_Speed", sdkt::get_Speed)                  \
    X(cam_get_FanMaxSpeed, "_get_FanMaxSpeed", sdkt::get_FanMaxSpeed) \
    X(cam_get_MaxSpeed, "_get_MaxSpeed", sdkt::get_MaxSpeed)         \
    X(cam_get_MaxBitDepth, "_get_MaxBitDepth", sdkt::get_MaxBitDepth) \
    X(cam_get_PixelFormatSupport, "_get_PixelFormatSupport", sdkt::get_PixelFormatSupport) \
    X(cam_get_PixelFormatName, "_get_PixelFormatName", sdkt::get_PixelFormatName) \
    X(cam_put_HZ, "_put_HZ", sdkt::put_HZ)                           \
    X(cam_get_HZ, "_get_HZ", sdkt::get_HZ)                           \
    X(cam_put_Mode, "_put_Mode", sdkt::put_Mode)                     \
    X(cam_get_Mode, "_get_Mode", sdkt::get_Mode)                     \
    X(cam_put_AWBAuxRect, "_put_AWBAuxRect", sdkt::put_AWBAuxRect)   \
    X(cam_get_AWBAuxRect, "_get_AWBAuxRect", sdkt::get_AWBAuxRect)   \
    X(cam_put_ABBAuxRect, "_put_ABBAuxRect", sdkt::put_ABBAuxRect)   \
    X(cam_get_ABBAuxRect, "_get_ABBAuxRect", sdkt::get_ABBAuxRect)   \
    X(cam_put_AEAuxRect, "_put_AEAuxRect", sdkt::put_AEAuxRect)      \
    X(cam_get_AEAuxRect, "_get_AEAuxRect", sdkt::get_AEAuxRect)      \
    X(cam_put_Temperature, "_put_Temperature", sdkt::put_Temperature) \
    X(cam_get_Temperature, "_get_Temperature", sdkt::get_Temperature) \
    X(cam_put_LevelRange, "_put_LevelRange", sdkt::put_LevelRange)   \
    X(cam_get_LevelRange, "_get_LevelRange", sdkt::get_LevelRange)   \
    X(cam_LevelRangeAuto, "_LevelRangeAuto", sdkt::LevelRangeAuto)   \
    X(cam_GetHistogram, "_GetHistogram", sdkt::GetHistogram)         \
    X(cam_put_Option, "_put_Option", sdkt::put_Option)               \
    X(cam_get_Option, "_get_Option", sdkt::get_Option)               \
    X(cam_put_Roi, "_put_Roi", sdkt::put_Roi)                        \
    X(cam_get_Roi, "_get_Roi", sdkt::get_Roi)                        \
    X(cam_Trigger, "_Trigger", sdkt::Trigger)                        \
    X(cam_IoControl, "_IoControl", sdkt::IoControl)                  \
    X(cam_GigeEnable, "_GigeEnable", sdkt::GigeEnable)               \
    X(cam_FfcOnce, "_FfcOnce", sdkt::FfcOnce)                        \
    X(cam_FpncOnce, "_FpncOnce", sdkt::FpncOnce)                     \
    X(cam_get_FrameRate, "_get_FrameRate", sdkt::get_FrameRate)      \
    X(cam_get_FocusMotor, "_get_FocusMotor", sdkt::get_FocusMotor)   \
    X(DllputPrivateFlag, "DllputPrivateFlag", sdkt::putPrivateFlag)

struct SdkApi {
    QLibrary* camLib = nullptr; // slot 0
    QLibrary* namLib = nullptr; // slot 1
#define ZV_DECLARE_SLOT(member, name, type) type member = nullptr;
    ZV_NAM_SLOTS(ZV_DECLARE_SLOT)
    ZV_CAM_SLOTS(ZV_DECLARE_SLOT)
#undef ZV_DECLARE_SLOT
};

static_assert(sizeof(SdkApi) == 106 * sizeof(void*), "one pointer-sized slot per entry");

extern SdkApi* g_sdkApi;

// Loads both libraries from the program's folder and fills the table.
// False when either library or its "DllPrefix" is missing.
bool bindCameraLibraries(SdkApi& api);

// The same from a given folder (the program's folder in the application).
bool bindCameraLibrariesFrom(SdkApi& api, const QString& folder);

// Slot names in slot order (2 .. 105; slots 0 and 1 are the libraries) and the
// slot of a given index as an untyped pointer, for checks and diagnostics.
constexpr std::size_t kSdkSlotCount = 106;
const char* sdkSlotName(std::size_t slot);
const void* sdkSlot(const SdkApi& api, std::size_t slot);

// Calls a slot when it is bound; a null slot answers `fallback`.
template <typename R, typename... P, typename... A>
R sdkCall(R (*fn)(P...), R fallback, A&&... args)
{
    return fn ? fn(std::forward<A>(args)...) : fallback;
}

// Calls a slot that returns nothing when it is bound; false for a null slot.
template <typename... P, typename... A>
bool sdkRun(void (*fn)(P...), A&&... args)
{
    if (!fn)
        return false;
    fn(std::forward<A>(args)...);
    return true;
}

// Calls an HRESULT slot; a null slot answers E_NOTIMPL ("not supported").
template <typename... P, typename... A>
HRESULT sdkHr(HRESULT (*fn)(P...), A&&... args)
{
    return fn ? fn(std::forward<A>(args)...) : static_cast<HRESULT>(0x80004001);
}
