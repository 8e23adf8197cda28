// Process-wide values set at load from the "DllCfg" file and registry values
// and read by the parts of the library that use them. They are written only by
// start-up, except the three atomics that later calls may change.
#pragma once
#include <atomic>
#include <cstdint>

namespace zedra {

struct ProcessConfig {
    // Processor facts taken at start-up.
    uint32_t numberOfProcessors = 1;
    uint8_t simdSsse3 = 0;
    uint8_t simdSse41 = 0;
    uint8_t simdAvx2 = 0;

    // raw2 switch: set by the host-program check or the key Raw2.
    bool raw2 = false;

    int32_t ispEnable = 0;              // -1..1, default of each camera's ISP setting
    int32_t cpuLatency = 0;             // default of each camera's CPU latency; negative: outside the CPU policy
    uint32_t cpuPolicy = 1;             // 0 off, 1 power scheme, 2 usage monitor
    bool enableDefect = true;           // defect-pixel correction in the pipeline
    bool zeroPadding = false;           // initial option 120 of new cameras
    bool assertRaw = false;             // check raw frames for values beyond their bit depth
    uint32_t slowUsbGrab = 0xFFFFFFFF;  // ms before each USB block read; 0xFFFFFFFF: none
    int32_t frontEnd = 4;               // 2..1024, initial raw-frame deque length (option 49)
    int32_t backEnd = 3;                // 2..1024, initial finished-frame deque length (option 65)
    int32_t realTime = 0;               // 0..2, initial real-time mode
    bool ispGamma = true;               // keep the camera-side gamma of ISP models
    bool ispMatrix = true;              // keep the camera-side colour matrix
    bool ispWB = true;                  // keep the camera-side white balance
    bool pipelineMatrix = true;         // colour-matrix stage of the pipeline
    bool pipelineWB = true;             // white-balance stage of the pipeline
    bool thisMatrix = true;             // the model's own colour matrix instead of identity
    bool tempTint = true;               // default white-balance mode: temperature/tint
    bool vFlip = false;                 // default vertical flip
    bool hFlip = false;                 // default horizontal flip
    uint32_t flushTriggerSync = 1;      // synchronous trigger flushes queued frames (>1: threads interrupted)
    uint32_t usbBlockSize = 100;        // percent applied to USB block sizes (10..1000)
    bool supportWifi = false;
    bool checkPacket = false;
    bool gigeBusy = false;              // default of the store's gigebusy setting
    bool drvTime = false;
    std::atomic<uint16_t> gvcpRetry{0}; // 2..8; 0: the network back-end's default
    uint16_t gvcpTimeout = 0;           // 3..75; 0: the network back-end's default
    uint16_t gvcpResendTrigger = 5;     // 0..10
    uint16_t gvspWaitPercent = 1;       // 0..100
    // Simulated loss rates of the Ethernet transport, in 1/10000 (0 = none).
    std::atomic<uint16_t> gvspLost{0};
    std::atomic<uint16_t> gvcpLost{0};
    uint16_t gvspForwardLost = 50;      // 10..100
    int32_t gvspForwardLostNum = 0;
};

ProcessConfig& processConfig();
// Puts every value back to its value at load (tests start from there).
void resetProcessConfig();

} // namespace zedra
