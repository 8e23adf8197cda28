// The record from which the device core makes an engine, and the callbacks
// through which the engine reports back to it.
#pragma once
#include <cstdint>
#include <functional>

namespace zedra {

struct PlSetting;
struct PlModelInfo;
class PlConfig;

// The thirteen report callbacks, in their fixed order. The engine calls them
// without testing; an empty one throws std::bad_function_call.
struct PlCallbacks {
    std::function<void(uint32_t event)> eventNotify;                  // 0
    std::function<int32_t(uint16_t gain)> exposureApply;              // 1
    std::function<void(int32_t temperature, int32_t tint)> tempTintResult; // 2
    std::function<void(const int32_t* gainsLess128)> whiteBalanceResult;   // 3
    std::function<void(const uint16_t* offsets)> blackBalanceResult;  // 4
    std::function<void()> ffcNotify;                                  // 5
    std::function<void()> dfcNotify;                                  // 6
    std::function<void()> fpncNotify;                                 // 7
    std::function<void(const double* matrix9)> ispMatrixPush;         // 8
    std::function<void(const int32_t* gains3)> ispWhiteBalancePush;   // 9
    std::function<void(const uint16_t* offsets3)> ispBlackBalancePush; // 10
    std::function<void(const void* toneTable)> ispCurvePush;          // 11
    std::function<uint32_t(uint32_t requestedUs)> actualExposureTime; // 12
};

// Output pixel layouts.
enum PlOutputMode : uint32_t {
    kOutRgb24 = 0,
    kOutRgb48 = 1,
    kOutRgb32 = 2,
    kOutGray8 = 3,
    kOutGray16 = 4,
    kOutRgb64 = 5,
};

struct PlParam {
    PlCallbacks callbacks;
    uint8_t pixelFormat = 0;
    uint8_t bayerPattern = 0;
    uint32_t outputMode = kOutRgb24;
    bool multithread = true;
    bool bgr = true;
    bool upsideDown = true;
    uint32_t resolutionIndex = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool transport = false;            // not read by the engine
    bool ispBlackBalance = false;      // camera-side black balance
    bool ispSoftware = false;          // camera-side software tone
    bool ispCurve = false;             // hardware-curve switch
    bool deviceMeasuresBrightness = false;
    bool antiShutterCapable = false;
    bool dfcMarkedFramesOnly = false;
    uint32_t initWbGain[3] = {256, 256, 256};
    double colorMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const uint32_t* expoRange = nullptr; // minimum, maximum, default in microseconds
    const PlSetting* saved = nullptr;
    const void* coreBlock = nullptr;     // 20 bytes of the device core, not read here
    const uint8_t* linear8 = nullptr;
    const uint16_t* linear16 = nullptr;
    const PlModelInfo* model = nullptr;
    PlConfig* config = nullptr;
};

} // namespace zedra
