/*
 * Runs the focus motor by numbered actions, with the settings in live_ and a reference copy in
 * saved_. Open loads and clamps the stored record, sends settings and position counter to the
 * device and reads the counter back. SetNewPosition then works on live_, on device registers or on
 * both, one action at a time under the mutex. CloseUSB stores the record again if the two copies
 * differ.
 */
#include "sdk/usb/accessories/CLFC.h"
#include "platform/time/Clock.h"
#include "sdk/core/EepromCfgBlock.h"
#include "sdk/runtime/Trace.h"
#include <algorithm>
#include <cstring>

namespace zedra {

namespace {
constexpr uint8_t kBulkEndpoint = 1;
constexpr uint32_t kSlots = 4;
constexpr uint8_t kCfgVersion = 2;
constexpr uint32_t kCfgAreaLimit = 128;
constexpr uint64_t kTemperatureCacheMs = 2000;
constexpr int32_t kNoTemperature = -2730;

// Device registers.
constexpr uint16_t kRegThermistorPresent = 0, kRegPosition = 1, kRegMove = 2, kRegSteps = 3, kRegDirection = 4,
                   kRegInit5 = 5, kRegMoveFlag = 6, kRegMoveSpeed = 7, kRegMaxPosition = 8, kRegDigitalTemp = 9,
                   kRegReverse = 16, kRegSetCounter = 0xFF00, kRegInitFF01 = 0xFF01;
constexpr uint16_t kThermistor = kRegReverse; // read: the thermistor's 12-bit ADC value

// Range (minimum, maximum, default) of each setting pair, by either action number.
struct Range {
    int32_t lo, hi, def;
};
// Either number of a pair gives the same range, so a caller may ask with the set or the get
// action; false means the action has no range.
bool rangeOf(int32_t action, Range* r)
{
    switch (action) {
    case 5: case 6: case 7: case 8: case 13: case 14: *r = {0, 0, 0}; return true;
    case 9: case 10: *r = {0, 1000, 100}; return true;
    case 11: case 12: *r = {0, 5000, 1000}; return true;
    case 15: case 16: *r = {0, 255, 0}; return true;
    case 27: case 28: *r = {0, 65000, 60000}; return true;
    default: return false;
    }
}

// Sets a bounded word: E_INVALIDARG outside its range, S_FALSE when unchanged.
HRESULT setWord(int32_t& field, int32_t value, int32_t lo, int32_t hi)
{
    if (value < lo || value > hi) return ZC_E_INVALIDARG;
    if (field == value) return ZC_S_FALSE;
    field = value;
    return ZC_S_OK;
}

HRESULT answer(void* out, int32_t value)
{
    // A null out is answered with S_FALSE, not with an error, and nothing is written.
    if (!out) return ZC_S_FALSE;
    *static_cast<int32_t*>(out) = value;
    return ZC_S_OK;
}
} // namespace

CLFC::CLFC(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path)
    : CUsb(resolutionIndex, kBulkEndpoint, model, cfg, path, kSlots, false)
{
}

int32_t CLFC::openAccessory()
{
    if (const int32_t hr = bOpenUSB(false, false); hr < 0) return hr;
    const EepromCfg block = LoadEEPROMCfg(*this);
    // Version 2 is what CloseUSB writes. An older or shorter record is ignored as a whole and the
    // defaults of LfcSettings stay.
    if (block.version > 1 && block.payload.size() >= sizeof(LfcSettings)) {
        std::memcpy(&live_, block.payload.data(), sizeof live_);
        live_.word0 = 0;
        // The limits match those of the setting actions, so a stored value can't bypass them;
        // 65000 also keeps maxPosition within its 16-bit register.
        live_.maxPosition = std::clamp(live_.maxPosition, 0, 65000);
        live_.word12 = std::clamp(live_.word12, 0, 1000);
        live_.word8 = std::clamp(live_.word8, 0, 5000);
        live_.word16 = std::clamp(live_.word16, 0, 255);
        restored_ = true;
    }
    // Taken after clamping, so a corrected value alone causes no EEPROM write at close. A position
    // that reads back differently below still counts as a change.
    saved_ = live_;
    for (auto [reg, value] : {std::pair<uint16_t, uint16_t>{kRegInit5, 80}, {kRegDigitalTemp, 20}, {kRegInitFF01, 0},
                              {kRegReverse, live_.reverse}, {kRegMaxPosition, uint16_t(live_.maxPosition)}}) {
        if (const int32_t hr = writeAcc(reg, value); hr < 0) return hr;
    }
    // The counter takes the stored position, or 0 without a record, so absolute positions carry on
    // from the last session. This must come before readPosition, which overwrites live_.position.
    if (const int32_t hr = writeAcc(kRegSetCounter, uint16_t(live_.position)); hr < 0) return hr;
    return readPosition();
}

void CLFC::CloseUSB()
{
    // The record has to be saved while the device is still open, hence before CUsb::CloseUSB. The
    // comparison covers the position too, so a mere move leads to a save. LfcSettings has no
    // padding, which keeps memcmp exact.
    if (IsOpened() && std::memcmp(&live_, &saved_, sizeof live_) != 0) {
        SaveEEPROMCfg(*this, kCfgVersion, reinterpret_cast<const uint8_t*>(&live_), sizeof live_, kCfgAreaLimit);
        saved_ = live_;
    }
    CUsb::CloseUSB();
}

int32_t CLFC::readPosition()
{
    uint16_t p = 0;
    const int32_t hr = bReadFPGA(kRegPosition, &p);
    if (hr >= 0) live_.position = p;
    return hr;
}

int32_t CLFC::moveTo(int32_t target)
{
    // The motor takes a step count, not a target, so the distance must start from the device's
    // present position; the cached one may be stale after a move or a stop.
    if (const int32_t hr = readPosition(); hr < 0) return hr;
    const int32_t d = target - int32_t(live_.position);
    if (d == 0) return writeAcc(kRegMove, 0);
    const bool towardZero = d < 0;
    // From 500 to 200, d is -300: with reverse 0 the direction is 1 and the step count 300; with
    // reverse 1 the direction is 0. kRegMove comes last because it starts the motion with the
    // values set before it.
    const std::pair<uint16_t, uint16_t> writes[] = {
        {kRegDirection, towardZero == (live_.reverse == 0) ? 1 : 0},
        {kRegSteps, uint16_t(towardZero ? -d : d)},
        {kRegMoveSpeed, 100},
        {kRegMoveFlag, live_.flag29},
        {kRegMove, 1},
    };
    int32_t hr = 0;
    for (auto [reg, value] : writes)
        if ((hr = writeAcc(reg, value)) < 0) return hr;
    return hr;
}

int32_t CLFC::readTemperature()
{
    uint16_t present = 0;
    if (const int32_t hr = bReadFPGA(kRegThermistorPresent, &present); hr < 0) return hr;
    float celsius;
    uint16_t a = 0;
    if (present) {
        if (const int32_t hr = bReadFPGA(kThermistor, &a); hr < 0) return hr;
    }
    // A reading of 4075 or more falls back to the digital sensor, which also keeps the divisor at
    // 21 or above. For a = 2048 the resistance is 20480 / 2047, about 10 kOhm, which the table
    // gives as 25 degrees.
    if (present && a < 4075) {
        celsius = thermistorCelsius(10.0f * float(a) / float(4095 - a));
    } else {
        // 0x1900 holds 200 units, so 25 degrees; 0xFFE0 gives 2048 - 2047 = 1 unit below zero, so
        // -0.125.
        uint16_t v = 0;
        if (const int32_t hr = bReadFPGA(kRegDigitalTemp, &v); hr < 0) return hr;
        // Upper 11 bits, two's complement, 0.125 degrees a unit.
        celsius = (v & 0x8000) ? -(2048 - v / 32) * 0.125f : (v >> 5) * 0.125f;
    }
    const int32_t t = int32_t(celsius * 10);
    // kNoTemperature marks an empty cache, so a value at or below it is not stored. The return is
    // 0 all the same, which is why temperature() tests the cache again.
    if (t > kNoTemperature) {
        tempTenths_ = t;
        tempTimeMs_ = plat::nowMs();
    }
    return 0;
}

int32_t CLFC::temperature(int32_t* tenths)
{
    // Requests within two seconds share one sensor read; after that, a failed read returns its
    // error instead of the old value.
    if (tempTenths_ <= kNoTemperature || plat::nowMs() - tempTimeMs_ > kTemperatureCacheMs) {
        if (const int32_t hr = readTemperature(); hr < 0) return hr;
    }
    if (tempTenths_ <= kNoTemperature) return ZC_E_FAIL;
    *tenths = tempTenths_;
    return ZC_S_OK;
}

HRESULT CLFC::SetNewPosition(int32_t action, int32_t value, void* out)
{
    // Held for the whole action, because a move is a read followed by several register writes that
    // must not mix with another command.
    std::lock_guard lock(mutex_);
    auto* o = static_cast<int32_t*>(out);
    switch (action) {
    case 1:
        if (value < 0 || value > live_.maxPosition) {
            ZTRACE_ERROR("%s: target position out of range", "SetNewPosition");
            return ZC_E_INVALIDARG;
        }
        return moveTo(value);
    case 2:
        // With a null out the device is not read at all, and the answer is still S_OK.
        if (o) {
            if (const int32_t hr = readPosition(); hr < 0) return hr;
            *o = int32_t(live_.position);
        }
        return ZC_S_OK;
    case 3:
        // A negative count would wrap to a position beyond the travel.
        if (value < 0 || value > live_.maxPosition) return ZC_E_INVALIDARG;
        // Gives the present place a new number without moving the motor; the read back brings
        // live_.position into line.
        if (const int32_t hr = writeAcc(kRegSetCounter, uint16_t(value)); hr < 0) return hr;
        return readPosition();
    case 5:
        live_.reverse = value != 0;
        return writeAcc(kRegReverse, live_.reverse);
    case 6: return answer(out, live_.reverse);
    case 7: return setWord(live_.word0, value, 0, 0);
    case 8: return answer(out, live_.word0);
    case 9: return setWord(live_.word12, value, 0, 1000);
    case 10: return answer(out, live_.word12);
    case 11: return setWord(live_.word8, value, 0, 5000);
    case 12: return answer(out, live_.word8);
    case 13: {
        const uint8_t f = value != 0;
        if (f == live_.flag29) return ZC_S_FALSE;
        live_.flag29 = f;
        return ZC_S_OK;
    }
    case 14: return answer(out, live_.flag29);
    case 15: return setWord(live_.word16, value, 0, 255);
    case 16: return answer(out, live_.word16);
    case 20: {
        if (!o) return ZC_S_FALSE;
        return temperature(o);
    }
    case 22: {
        if (!o) return ZC_S_FALSE;
        uint16_t moving = 0;
        if (const int32_t hr = bReadFPGA(kRegMove, &moving); hr < 0) return hr;
        *o = moving != 0;
        return ZC_S_OK;
    }
    case 23:
        // Stops the motor: the step count is cleared first, then the move register.
        if (const int32_t hr = writeAcc(kRegSteps, 0); hr < 0) return hr;
        return writeAcc(kRegMove, 0);
    case 27: {
        const HRESULT hr = setWord(live_.maxPosition, value, 0, 65000);
        // S_FALSE ends here as well, so an unchanged limit causes no register write.
        if (hr != ZC_S_OK) return hr;
        return writeAcc(kRegMaxPosition, uint16_t(value));
    }
    case 28: return answer(out, live_.maxPosition);
    case 253:
    case 254:
    case 255: {
        Range r;
        // Here value names a setting action: action 254 with value 27 answers 65000, the highest
        // maxPosition.
        if (!rangeOf(value, &r)) return ZC_E_INVALIDARG;
        return answer(out, action == 253 ? r.lo : action == 254 ? r.hi : r.def);
    }
    default: return ZC_E_INVALIDARG;
    }
}

} // namespace zedra
