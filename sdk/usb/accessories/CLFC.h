// The auto-focus lens adapter ("LFC"): a focus motor with a position counter,
// a temperature sensor, and a 32-byte settings record kept in the device's
// EEPROM block, restored at open and written back at close when it changed.
#pragma once
#include "sdk/core/ILFC.h"
#include "sdk/usb/CUsb.h"
#include <mutex>

namespace zedra {

// The adapter's settings record, as stored (little-endian).
struct LfcSettings {
    int32_t word0 = 0;         // actions 7/8; only 0 is accepted
    int32_t maxPosition = 60000; // actions 27/28; also device register 8
    int32_t word8 = 1000;      // actions 11/12
    int32_t word12 = 100;      // actions 9/10
    int32_t word16 = 0;        // actions 15/16
    int32_t reserved = 100;
    uint32_t position = 0;     // as last read from the device
    uint8_t reverse = 0;       // actions 5/6; also device register 16
    uint8_t flag29 = 0;        // actions 13/14; device register 6 with every move
    uint8_t zero[2] = {};
};
static_assert(sizeof(LfcSettings) == 32);

class CLFC : public CUsb, public ILFC {
public:
    CLFC(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);

    int32_t openAccessory();
    void CloseUSB() override;
    HRESULT SetNewPosition(int32_t action, int32_t value, void* out) override;

    const LfcSettings& settings() const { return live_; }
    bool restored() const { return restored_; }

private:
    int32_t writeAcc(uint16_t reg, uint16_t value) { return bWriteAccReg(reg, value); }
    int32_t readPosition();
    int32_t moveTo(int32_t target);
    // Tenths of a degree; E_FAIL when the sensor gives nothing usable.
    int32_t temperature(int32_t* tenths);
    int32_t readTemperature();

    std::mutex mutex_; // one command at a time, whichever thread asks
    LfcSettings live_, saved_;
    bool restored_ = false;
    int32_t tempTenths_ = -2730; // not above -2730: nothing valid cached
    uint64_t tempTimeMs_ = 0;
};

// The temperature of the adapter's 10 kOhm NTC thermistor at resistance
// kOhm, clamped to -30..80 degrees Celsius.
float thermistorCelsius(float kOhm);

} // namespace zedra
