// The I/O lines of a USB camera (trigger input, strobe and user outputs,
// general-purpose lines, trigger and debounce counters) as registers of the
// camera's logic: settings are written at 0xEC00 and up and read back, with
// the line states and counters, at the same offsets from 0xEA00.
#pragma once
#include "sdk/core/CIo.h"
#include "sdk/usb/CIoUsbLines.h"
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace zedra {

class CUsb;

class CIoUsb final : public CIo {
public:
    // clock: counter ticks per microsecond of the interface's time values;
    // twoExtraLines: lines 2 and 3 can change direction.
    CIoUsb(CUsb& usb, double clock, bool twoExtraLines);

    int32_t IoControl(uint32_t line, uint32_t type, int32_t value, int32_t* out) override;
    void put_TriggerSource(int32_t source) override { source_ = uint8_t(source); }
    // Serial port: each byte a register write; a read gives one 16-bit word
    // (two bytes, the high one first).
    int32_t write_UART(const uint8_t* data, uint16_t length) override;
    int32_t read_UART(uint8_t* buffer, uint16_t length) override;

    // What the model's trigger routines use: the frames one trigger takes
    // (0 refused) and the trigger source (0..5, 5 the software trigger),
    // both written to the camera and kept.
    int32_t putTriggerCount(uint16_t count);
    int32_t setTriggerSource(uint8_t source);
    uint8_t triggerSource() const { return source_; }
    uint16_t triggerCount() const { return count_; }

private:
    int32_t get(uint32_t line, uint32_t type, int32_t* out);
    int32_t set(uint32_t line, uint32_t type, int32_t value);
    int32_t read(uint16_t reg, uint16_t* value);
    int32_t write(uint16_t reg, uint16_t value);
    // Registers written in order; the first failure ends the list.
    int32_t writeList(std::initializer_list<std::pair<uint16_t, uint16_t>> list);
    // A time in ticks as two registers (high, low) from reg on.
    int32_t readTime(uint16_t reg, int32_t* us);
    int32_t writeTime(uint16_t reg, uint32_t ticks);
    uint32_t ticksOf(int32_t us) const;
    int32_t writeOutputs();
    int32_t writeLineValues();
    int32_t writeSourceTimes();

    CUsb& usb_;
    CIoUsbLines perLine_;   // types 61 to 66
    double clock_;
    bool twoExtraLines_;
    bool altTimer_ = false; // types 33, 34
    uint8_t source_ = 5;
    uint16_t selector3_ = 0, selector4_ = 0;  // 0xEC07, 0xEC09
    uint16_t lineValues_[3] = {};             // lines 0, 2, 3: 0xEC0B, 0xEC0D, 0xEC0F
    uint32_t sourceTicks_[4] = {};            // A, B, C, D: 0xEC11..0xEC18
    uint16_t outputModes_[3] = {};            // lines 1..3: 0xEC19..0xEC1B
    uint8_t outputBits_[3] = {1, 1, 1};       // lines 1..3, stored inverted: 0xEC22
    uint16_t count_ = 0;                      // 0xEC03
};

} // namespace zedra
