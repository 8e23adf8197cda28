#pragma once
// I/O control options of a camera with I/O lines (64 bytes of 32-bit ints).

#include <cstdint>

struct ZvIoOptions {
    int32_t triggerMode = 0;
    int32_t line = 0;
    int32_t gpioDirection = 0;
    int32_t outputInverter = 0;
    int32_t inputActivation = 0;
    int32_t debounceIso = 0;
    int32_t debounceGpio0 = 0;
    int32_t triggerDelay = 0;
    int32_t outputMode = 0;
    int32_t strobeDelayMode = 0;
    int32_t strobeDelayTime = 0;
    int32_t strobeDuration = 0;
    int32_t userValue = 0;
    int32_t counterSource = 0;
    int32_t counterValue = 0;
    int32_t pwmSource = 0;
};
static_assert(sizeof(ZvIoOptions) == 64, "I/O options record");
