// The simulated accessories (model-table rows 1-4), written from the device's
// side: the accessory register space (masked writes with request 0x0D, reads
// with request 0x0C), the chip ids the LED light source and the firmware
// updater report, a lens adapter's focus motor and temperature sensors, and
// a filter wheel that takes time to turn. Moves run on the platform clock.
// Everything else (EEPROM with its "XW" block, LED request, open and close)
// is the simulated USB device's.
#pragma once
#include "sim/usb/SimUsbCamera.h"
#include <utility>

namespace zedra::sim {

class SimAccessory : public SimUsbCamera {
public:
    static constexpr uint32_t kLensStepsPerMs = 2;  // focus motor speed
    static constexpr uint32_t kWheelMsPerSlot = 100; // wheel turning time
    static constexpr uint32_t kWheelHomeMs = 300;

    explicit SimAccessory(int row);
    SimAccessory(int row, Options opts);

    // The accessory registers as the device holds them, and the writes the
    // host made (register, value) in order.
    uint16_t accReg(uint16_t reg);
    std::vector<std::pair<uint16_t, uint16_t>> accWrites() const;
    void clearAccWrites();
    // The chip id a register read answers (LED light source, updater).
    void setChipId(uint16_t id);
    // Register reads answer with a third byte other than 8 (an invalid answer).
    void setInvalidReads(bool on);

    // Lens adapter: where the motor stands, whether it still runs, and the
    // temperature sensors (a thermistor ADC value when present, else the
    // digital sensor's register).
    int32_t lensPosition();
    bool lensMoving();
    void setThermistor(bool present, uint16_t adc);
    void setDigitalTemperature(uint16_t raw);

    // Filter wheel: the slot it stands on (-1 while turning) and how often it was homed.
    int32_t wheelSlot();
    uint32_t homings() const;

    plat::GadgetReply control(const plat::UsbSetup& setup, uint8_t* data) override;

private:
    uint16_t readLocked(uint16_t reg, uint64_t now);
    void writeLocked(uint16_t reg, uint16_t value, uint64_t now);
    void settleLens(uint64_t now);
    void settleWheel(uint64_t now);

    mutable std::mutex m_;
    std::map<uint16_t, uint16_t> regs_;
    std::vector<std::pair<uint16_t, uint16_t>> writes_;
    bool invalid_ = false;
    // Lens motor.
    int32_t lensPos_ = 0, lensFrom_ = 0, lensTo_ = 0;
    uint64_t lensStart_ = 0;
    bool lensRunning_ = false;
    bool thermistor_ = false;
    uint16_t adc_ = 2048;
    uint16_t digital_ = 0x0C80; // 25 degrees
    // Wheel.
    int32_t wheelAt_ = 0, wheelTo_ = 0;
    uint64_t wheelArrive_ = 0;
    bool wheelTurning_ = false;
    uint32_t homings_ = 0;
};

} // namespace zedra::sim
