// The I/O control types of USB cameras, each a read or write of the camera
// logic's I/O registers. A register read that fails is answered with its
// error: a zero in its place would read as a real line state or count.
#include "sdk/usb/CIoUsb.h"
#include "sdk/usb/CUsb.h"
#include <cmath>
#include <thread>

namespace zedra {

namespace {
constexpr int32_t kOk = 0, kFalse = 1;
constexpr int32_t kNotImpl = int32_t(0x80004001);
constexpr int32_t kInvalidArg = int32_t(0x80070057);
constexpr int32_t kPointer = int32_t(0x80004003);
} // namespace

// usb is kept by reference, here and in perLine_, so it must outlive this object. readTime divides
// by clock, so clock must not be 0.
CIoUsb::CIoUsb(CUsb& usb, double clock, bool twoExtraLines)
    : usb_(usb), perLine_(usb), clock_(clock), twoExtraLines_(twoExtraLines)
{
}

int32_t CIoUsb::read(uint16_t reg, uint16_t* value)
{
    *value = 0;
    return usb_.bReadReg(reg, value);
}

// The qualified call runs CUsb's own bWriteReg even where a derived camera would override it.
int32_t CIoUsb::write(uint16_t reg, uint16_t value) { return usb_.CUsb::bWriteReg(reg, value); }

int32_t CIoUsb::writeList(std::initializer_list<std::pair<uint16_t, uint16_t>> list)
{
    for (const auto& [reg, value] : list)
        if (const int32_t hr = write(reg, value); hr < 0) return hr;
    return kOk;
}

// Joins the two words and rounds to the nearest microsecond: high 1 and low 0 at a clock of 72 are
// 65536 ticks, so 910 us. After a failed read us keeps what the caller put there.
int32_t CIoUsb::readTime(uint16_t reg, int32_t* us)
{
    uint16_t high = 0, low = 0;
    if (const int32_t hr = read(reg, &high); hr < 0) return hr;
    if (const int32_t hr = read(uint16_t(reg + 1), &low); hr < 0) return hr;
    *us = int32_t(std::lround((double(high) * 65536.0 + low) / clock_));
    return kOk;
}

int32_t CIoUsb::writeTime(uint16_t reg, uint32_t ticks)
{
    return writeList({{reg, uint16_t(ticks >> 16)}, {uint16_t(reg + 1), uint16_t(ticks)}});
}

// Drops the fraction of a tick: 3 us at a clock of 1.5 is 4 ticks, which readTime rounds back to
// 3. A negative time is taken as unsigned, so -1 counts as 4294967295 us.
uint32_t CIoUsb::ticksOf(int32_t us) const
{
    const double t = std::trunc(double(uint32_t(us)) * clock_);
    // The cap comes before the cast, since converting a double beyond the uint32_t range is
    // undefined.
    return t >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(t);
}

int32_t CIoUsb::writeOutputs()
{
    return write(0xEC22, uint16_t(outputBits_[0] + 2 * outputBits_[1] + 4 * outputBits_[2]));
}

int32_t CIoUsb::writeLineValues()
{
    return writeList({{0xEC0B, lineValues_[0]}, {0xEC0D, lineValues_[1]}, {0xEC0F, lineValues_[2]}});
}

int32_t CIoUsb::writeSourceTimes()
{
    for (uint16_t i = 0; i < 4; ++i)
        if (const int32_t hr = writeTime(uint16_t(0xEC11 + 2 * i), sourceTicks_[i]); hr < 0) return hr;
    return kOk;
}

int32_t CIoUsb::putTriggerCount(uint16_t count)
{
    if (count == 0) return kInvalidArg;
    const int32_t hr = write(0xEC03, count);
    // Kept only once the camera took it, so triggerCount() stays at the last accepted count.
    if (hr >= 0) count_ = count;
    return hr;
}

// source_ also picks the time slot for types 15 and 16, and it changes even if the register write
// fails.
int32_t CIoUsb::setTriggerSource(uint8_t source)
{
    source_ = source;
    return write(0xEC01, source);
}

int32_t CIoUsb::write_UART(const uint8_t* data, uint16_t length)
{
    for (uint16_t i = 0; i < length; ++i) {
        if (const int32_t hr = write(0xEC58, data[i]); hr < 0) return hr;
        std::this_thread::yield();
    }
    return int32_t(length);
}

int32_t CIoUsb::read_UART(uint8_t* buffer, uint16_t length)
{
    uint16_t v = 0;
    if (const int32_t hr = read(0xEA60, &v); hr < 0) return hr;
    if (buffer && length >= 2) {
        buffer[0] = uint8_t(v >> 8);
        buffer[1] = uint8_t(v);
    }
    return 2;
}

// Odd types read and even types set, so type 7 reads back what type 8 sets. Type 55 may come
// without out because its value is the return value.
int32_t CIoUsb::IoControl(uint32_t line, uint32_t type, int32_t value, int32_t* out)
{
    if (type & 1) {
        if (!out && type != 55) return kPointer;
        return get(line, type, out);
    }
    return set(line, type, value);
}

int32_t CIoUsb::get(uint32_t line, uint32_t type, int32_t* out)
{
    // A plain register read into out.
    auto plain = [&](uint16_t reg, uint16_t mask = 0xFFFF) {
        uint16_t v = 0;
        const int32_t hr = read(reg, &v);
        if (hr >= 0) *out = v & mask;
        return hr;
    };
    // A register chosen by the line; a line without one reads 0.
    auto byLine = [&](std::initializer_list<std::pair<uint32_t, uint16_t>> regs) {
        for (const auto& [l, reg] : regs)
            if (l == line) return plain(reg);
        *out = 0;
        return kOk;
    };
    if (out) *out = 0;
    switch (type) {
    case 1: *out = line == 0 ? 1 : line == 1 ? 2 : line == 2 ? (twoExtraLines_ ? 3 : 1) : line == 3 ? (twoExtraLines_ ? 3 : 2) : 1; return kOk;
    case 3: {
        if (line < 2 || line > 3) {
            *out = line == 1 ? 1 : 0;
            return kOk;
        }
        if (!twoExtraLines_) {
            *out = line == 3 ? 1 : 0;
            return kOk;
        }
        uint16_t v = 0;
        if (const int32_t hr = read(0xEA04, &v); hr < 0) return hr;
        *out = (v >> (line - 2)) & 1;
        return kOk;
    }
    case 5: *out = line <= 1 ? 5 : line <= 3 ? 2 : 0; return kOk;
    case 7: {
        if (line < 1 || line > 3) return kOk;
        uint16_t v = 0;
        if (const int32_t hr = read(0xEA22, &v); hr < 0) return hr;
        *out = ((v >> (line - 1)) & 1) ? 0 : 1;
        return kOk;
    }
    case 9: return plain(0xEA02);
    case 11: return byLine({{0, 0xEA0B}, {2, 0xEA0D}, {3, 0xEA0F}});
    case 13: return plain(0xEA01);
    case 15: {
        // Sources 0, 1, 2 and 5 have their own time; 3 and 4 take the one
        // their selector word names (another word reads 0).
        int slot = source_ <= 2 ? source_ : source_ == 5 ? 3 : -1;
        // Source 3 with selector3_ at 1 gives slot 1, read from 0xEA13 and 0xEA14; source 5 uses
        // slot 3, read from 0xEA17 and 0xEA18.
        if (source_ == 3 || source_ == 4) {
            const uint16_t sel = source_ == 3 ? selector3_ : selector4_;
            if (sel <= 2) slot = sel;
        }
        if (slot < 0) return kOk;
        return readTime(uint16_t(0xEA11 + 2 * slot), out);
    }
    case 17: return plain(0xEA03);
    case 19: return plain(0xEA07);
    case 21: return plain(0xEA08);
    case 29: return plain(0xEA09);
    case 31: return byLine({{1, 0xEA19}, {2, 0xEA1A}, {3, 0xEA1B}});
    case 33: *out = altTimer_ ? 1 : 0; return kOk;
    case 35: return readTime(altTimer_ ? 0xEA20 : 0xEA1C, out);
    case 37: return readTime(0xEA1E, out);
    case 39: return plain(0xEA23, 0x7);
    case 41: return plain(0xEA56);
    case 43: return plain(0xEA55);
    case 45: return plain(0xEA57);
    case 47: return plain(0xEA61);
    case 49: return plain(0xEA67);
    case 51: return plain(0xEA68);
    case 53: return plain(0xEA77);
    case 55: {
        // The value is the call's result.
        uint16_t v = 0;
        const int32_t hr = read(0xEA37, &v);
        return hr < 0 ? hr : int32_t(v);
    }
    case 59: {
        if (line > 3 || line == 1) return kInvalidArg;
        uint16_t v = 0;
        if (const int32_t hr = read(0xEA4B, &v); hr < 0) return hr;
        *out = (v >> (line == 0 ? 0 : line - 1)) & 1;
        return kOk;
    }
    case 61:
    case 63:
    case 65:
        if (line > 3) return kInvalidArg;
        if (line == 0) return kOk; // line 0 has no per-line value
        return perLine_.get(type, line, out);
    case 67: return byLine({{0, 0xEA80}, {1, 0xEA82}, {2, 0xEA81}, {3, 0xEA82}});
    case 69: return byLine({{0, 0xEA83}, {2, 0xEA84}, {3, 0xEA85}});
    case 71: return plain(0xEA86);
    default: return kNotImpl;
    }
}

int32_t CIoUsb::set(uint32_t line, uint32_t type, int32_t value)
{
    // Only the low 16 bits reach a register: 0x10001 is written as 1, while on tests the full
    // value.
    const uint16_t v16 = uint16_t(value);
    const bool on = value != 0;
    switch (type) {
    case 4: {
        if (line != 2 && line != 3) return kFalse;
        uint16_t now = 0;
        if (const int32_t hr = read(0xEA04, &now); hr < 0) return hr;
        const uint16_t dir = on ? 1 : 0;
        return write(0xEC04, line == 2 ? uint16_t((now & 2) + dir) : uint16_t(((dir * 2) & 0x1FF) | (now & 1)));
    }
    case 8:
        if (line >= 1 && line <= 3) outputBits_[line - 1] = on ? 0 : 1;
        return writeOutputs();
    case 10: return write(0xEC02, v16);
    case 12:
        if (line == 0) lineValues_[0] = v16;
        else if (line == 2 || line == 3) lineValues_[line - 1] = v16;
        return writeLineValues();
    case 14: return setTriggerSource(uint8_t(value));
    case 16: {
        const uint32_t ticks = ticksOf(value);
        if (source_ <= 2 || source_ == 5) {
            sourceTicks_[source_ == 5 ? 3 : source_] = ticks;
        } else if (source_ == 3 || source_ == 4) {
            const uint16_t sel = source_ == 3 ? selector3_ : selector4_;
            if (sel <= 2) sourceTicks_[sel] = ticks; // another selector stores nothing
        }
        return writeSourceTimes();
    }
    case 18: return putTriggerCount(v16);
    // selector3_ steers types 15 and 16 for source 3, so it follows only a write the camera
    // accepted.
    case 20: {
        const int32_t hr = write(0xEC07, v16);
        if (hr >= 0) selector3_ = v16;
        return hr;
    }
    case 22: return value == 0 ? kInvalidArg : write(0xEC08, v16);
    // A pulse: the leading 0 makes the 1 a change even if the register was left at 1.
    case 24: return writeList({{0xEC27, 0}, {0xEC27, 1}, {0xEC27, 0}});
    case 30: {
        const int32_t hr = write(0xEC09, v16);
        if (hr >= 0) selector4_ = v16;
        return hr;
    }
    case 32: {
        if (line < 1 || line > 3) return kInvalidArg;
        const int32_t hr = write(uint16_t(0xEC19 + line - 1), v16);
        if (hr >= 0) outputModes_[line - 1] = v16;
        return hr;
    }
    // Only the choice is kept here; the time moves to the other register pair with the next type
    // 36, which writes 0 to the pair not chosen.
    case 34: altTimer_ = on; return kOk;
    case 36: {
        const uint32_t ticks = ticksOf(value);
        if (const int32_t hr = writeTime(0xEC20, altTimer_ ? ticks : 0); hr < 0) return hr;
        return writeTime(0xEC1C, altTimer_ ? 0 : ticks);
    }
    case 38: return writeTime(0xEC1E, ticksOf(value));
    case 40: return write(0xEC23, v16);
    case 42: return writeList({{0xEC04, 0}, {0xEC56, v16}});
    case 44: return write(0xEC55, v16);
    case 46: return writeList({{0xEC57, uint16_t(on)}, {0xEC59, uint16_t(!on)}});
    case 48: return write(0xEC61, uint16_t(on));
    case 50: return write(0xEC67, v16);
    case 52: return write(0xEC68, v16);
    case 54: return write(0xEC77, uint16_t(on));
    case 56: return write(0xEC37, v16);
    case 58: return write(0xEC70, uint16_t(on));
    case 62:
    case 64:
    case 66: return perLine_.put(type, line, v16);
    default: return kNotImpl;
    }
}

} // namespace zedra
