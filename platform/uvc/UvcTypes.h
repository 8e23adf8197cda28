// Plain records of the UVC capture layer: status codes, GUIDs, video formats,
// the standard property numbers of the processing unit and the camera
// terminal, and the node-addressed property request of extension units.
// Numbers follow the Windows capture interfaces the application was written
// against, so its code reads the same over this layer.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace zedra::plat::uvc {

using HResult = int32_t;
inline constexpr HResult kOk = 0;
inline constexpr HResult kFalse = 1;
inline constexpr HResult kNotImpl = int32_t(0x80004001);
inline constexpr HResult kNoInterface = int32_t(0x80004002);
inline constexpr HResult kPointer = int32_t(0x80004003);
inline constexpr HResult kFail = int32_t(0x80004005);
inline constexpr HResult kInvalidArg = int32_t(0x80070057);
// The device does not have this property (HRESULT of ERROR_NOT_FOUND).
inline constexpr HResult kPropNotFound = int32_t(0x80070490);
// The device was unplugged (HRESULT of ERROR_DEVICE_NOT_CONNECTED).
inline constexpr HResult kDeviceGone = int32_t(0x8007048F);
// The device node cannot be opened for lack of permission (HRESULT of ERROR_ACCESS_DENIED).
inline constexpr HResult kAccessDenied = int32_t(0x80070005);
// The output asked for cannot be made from the device's format.
inline constexpr HResult kCannotConnect = int32_t(0x80040217);
// The call would wait for the thread it is made on.
inline constexpr HResult kWrongThread = int32_t(0x8001010E);
inline constexpr bool succeeded(HResult hr) { return hr >= 0; }

struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0, data3 = 0;
    std::array<uint8_t, 8> data4{};
    friend bool operator==(const Guid&, const Guid&) = default;
    // "{0FB885C3-68C2-4547-90F7-8F47579D95FC}"
    std::string text() const;
};

// Node types of a capture device's topology.
inline constexpr Guid kNodeDevSpecific{0x941C7AC0, 0xC559, 0x11D0, {0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1}};
inline constexpr Guid kNodeCameraTerminal{0xDFF229E1, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr Guid kNodeVideoProcessing{0xDFF229E5, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr Guid kNodeVideoStreaming{0xDFF229E4, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

constexpr uint32_t fourcc(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
inline constexpr uint32_t kFourccMjpg = fourcc('M', 'J', 'P', 'G');
inline constexpr uint32_t kFourccYuy2 = fourcc('Y', 'U', 'Y', '2');
// Uncompressed 24-bit: blue, green, red, rows bottom-up and padded to 4 bytes.
inline constexpr uint32_t kFourccRgb24 = 0;

// One stream capability or the current format of the capture output.
struct VideoFormat {
    uint32_t fourcc = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitCount = 0;
    uint32_t imageSize = 0;      // bytes of an uncompressed frame; the most a compressed one takes
    int64_t frameInterval = 0;   // 100-ns units
    friend bool operator==(const VideoFormat&, const VideoFormat&) = default;
};

// Bytes between rows of a 24-bit bottom-up frame.
constexpr uint32_t rgb24Stride(int32_t width) { return ((uint32_t(width) * 24 + 31) >> 3) & ~3u; }

// What the streaming thread hands to the host: the device's own samples, or
// frames converted to kFourccRgb24 (uncompressed formats only).
enum class SampleOutput { Native, Rgb24 };

// Processing-unit properties.
enum ProcAmpProperty : int32_t {
    kPaBrightness = 0,
    kPaContrast = 1,
    kPaHue = 2,
    kPaSaturation = 3,
    kPaSharpness = 4,
    kPaGamma = 5,
    kPaColorEnable = 6,
    kPaWhiteBalance = 7,
    kPaBacklightCompensation = 8,
    kPaGain = 9,
    kPaDigitalMultiplier = 10,
    kPaDigitalMultiplierLimit = 11,
    kPaWhiteBalanceComponent = 12,
    kPaPowerlineFrequency = 13,
};

// Camera-terminal properties.
enum CameraControlProperty : int32_t {
    kCcPan = 0,
    kCcTilt = 1,
    kCcRoll = 2,
    kCcZoom = 3,
    kCcExposure = 4,
    kCcIris = 5,
    kCcFocus = 6,
};

// Property flags: automatic or manual control (0: neither, as carriers of a vendor protocol send).
inline constexpr int32_t kFlagsAuto = 1;
inline constexpr int32_t kFlagsManual = 2;

struct PropertyRange {
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t step = 1;
    int32_t defaultValue = 0;
    int32_t capsFlags = 0; // kFlagsAuto | kFlagsManual the property supports
};

// Which standard unit a property belongs to.
enum class Unit { ProcAmp, CameraControl };

// A node-addressed property request (the 32-byte KSP_NODE record).
inline constexpr uint32_t kKsGet = 0x00000001;
inline constexpr uint32_t kKsSet = 0x00000002;
inline constexpr uint32_t kKsTopology = 0x10000000;
struct KsNodeProperty {
    Guid set;
    uint32_t id = 0;
    uint32_t flags = 0;
    uint32_t node = 0;
    uint32_t reserved = 0;
};
static_assert(sizeof(KsNodeProperty) == 32);

} // namespace zedra::plat::uvc
