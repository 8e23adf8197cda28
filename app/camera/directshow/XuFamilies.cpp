// The nine sensor families behind the extension unit. Each converts the
// application's microseconds and hundredths of gain into its exposure
// control's layout and its gain and flip registers, and back. Conversions
// truncate the floating-point result; a register access that fails is
// repeated once and the repeat's status ends the operation. A read that
// fails is a failure, never a converted zero; a divisor that the device's
// values would make zero or negative ends the operation with E_FAIL.
#include "app/camera/directshow/XuFamilies.h"

#include "app/camera/directshow/UvcVendorProtocol.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace zedra::plat::uvc;

namespace {

// Drives the sensors behind the extension unit. A device path is looked up in a table of USB ids
// to give a row, the row selects one of five classes, and the resulting object answers range, get
// and set requests through the register and control calls of ZVSCMOSXUWIN. Where a class serves
// two rows that differ, a bool fixed at construction tells them apart. No device value is cached,
// so a get asks the device again. As conversions truncate, it can return slightly less than was
// set.
void put(int* out, int v)
{
    if (out)
        *out = v;
}

// Exposure and gain ranges: minimum, maximum and default of each.
struct Ranges {
    // Only the maxima differ between families; modelRange supplies the shared minima and defaults
    // itself.
    int expMax;
    int gainMax;
};

// What every family shares: the ranges and the exposure control's bytes.
class XuFamily : public ZVSCMOSXUWIN {
public:
    explicit XuFamily(Ranges r) : m_ranges(r) {}

    // Each of the three outputs may be null, and put then skips it. An item other than exposure or
    // gain gets the family's otherItem status with the outputs untouched.
    int32_t modelRange(int item, int* minimum, int* maximum, int* def) override
    {
        if (item == XU_EXPOSURE) {
            put(minimum, 100), put(maximum, m_ranges.expMax), put(def, 10000);
            return kOk;
        }
        if (item == XU_GAIN) {
            put(minimum, 100), put(maximum, m_ranges.gainMax), put(def, 100);
            return kOk;
        }
        return otherItem();
    }

protected:
    // The answer for an item the family does not handle; XuFamily1 overrides it for one of its
    // rows.
    virtual HResult otherItem() const { return kNotImpl; }

    // The exposure control's n bytes; a short answer is a failure.
    HResult readExposure(uint8_t* b, uint32_t n)
    {
        uint32_t got = 0;
        const HResult hr = getControl(uvcvendor::kXuExposure, b, n, &got);
        if (!succeeded(hr))
            return hr;
        // A successful call that returned fewer bytes would leave the rest of b at the caller's
        // zeros and convert into a false exposure, so it is refused.
        return got == n ? kOk : kInvalidArg;
    }
    HResult writeExposure(const uint8_t* b, uint32_t n) { return setControl(uvcvendor::kXuExposure, b, n); }

    // Read-modify-write of a 16-bit register: f maps the old value to the new.
    template <typename F> HResult modify(int16_t address, F f)
    {
        // A failed read ends here, so the register is never written from a made-up old value. Only
        // the low 16 bits of f's result are written.
        uint16_t old = 0;
        const HResult hr = readRegisterTwice(address, &old);
        if (!succeeded(hr))
            return hr;
        return writeRegisterTwice(address, uint16_t(f(old)));
    }
    HResult readBit(int16_t address, int bit, int* value)
    {
        uint16_t v = 0;
        const HResult hr = readRegisterTwice(address, &v);
        // On failure *value is left as the caller had it.
        if (succeeded(hr))
            *value = (v >> bit) & 1;
        return hr;
    }

    const Ranges m_ranges;
};

// Start and end lines packed as two 20-bit (mask 0xF) or 18-bit (mask 0x3) numbers.
void packStartEnd(uint8_t* b, int start, int end)
{
    b[0] = uint8_t(start), b[1] = uint8_t(start >> 8), b[2] = uint8_t((start >> 16) & 0xF);
    b[3] = uint8_t(end), b[4] = uint8_t(end >> 8), b[5] = uint8_t((end >> 16) & 0xF);
}

// Frame length and exposure lines, 16 bits each.
void packLengthLines(uint8_t* b, int length, int lines)
{
    // Lowest byte first, the length before the lines: 3100 and 622 become 1C 0C 6E 02.
    b[0] = uint8_t(length), b[1] = uint8_t(length >> 8), b[2] = uint8_t(lines), b[3] = uint8_t(lines >> 8);
}

// Rows 1 and 3: exposure in the sensor's integration and line-length registers.
class XuFamily1 : public XuFamily {
public:
    explicit XuFamily1(bool row3) : XuFamily({1000000, 500}), m_row3(row3) {}

    int32_t modelGet(int item, int* value) override
    {
        if (!value)
            return kPointer;
        switch (item) {
        case XU_EXPOSURE: {
            uint16_t lines = 0, length = 0;
            HResult hr = readRegisterTwice(0x3012, &lines);
            if (succeeded(hr))
                hr = readRegisterTwice(0x300C, &length);
            // The product is taken in double because two full 16-bit registers multiplied would
            // overflow an int. With 3826 lines of length 1000 the result is 9998 us.
            if (succeeded(hr))
                *value = int(lines * double(length) * 0.5 / 191.325);
            return hr;
        }
        case XU_GAIN: {
            uint16_t g = 0;
            const HResult hr = readRegisterTwice(0x305E, &g);
            // Bits 4 to 6 hold the whole gain less one, the low four bits sixteenths. 0x2018 gives
            // 1 + 1 + 8/16 = 2.5, reported as 250.
            if (succeeded(hr))
                *value = int((((g >> 4) & 7) + 1 + (g & 0xF) * 0.0625) * 100);
            return hr;
        }
        case XU_VFLIP: return readBit(0x301D, 9, value);
        case XU_HFLIP: return readBit(0x301D, 8, value);
        default: return otherItem();
        }
    }

    int32_t modelSet(int item, int value) override
    {
        switch (item) {
        case XU_EXPOSURE: {
            uint16_t length = 0;
            const HResult hr = readRegisterTwice(0x300C, &length);
            if (!succeeded(hr))
                return hr;
            if ((length >> 1) == 0)
                return kFail; // a line length of 0 or 1 would divide by zero
            // The inverse of the read, using the line length now in the sensor. At length 1000,
            // 10000 us gives 10000 * 191.325 / 500, cut to 3826 lines.
            return writeRegisterTwice(0x3012, uint16_t(int(value * 191.325 / (length >> 1))));
        }
        case XU_GAIN: {
            // A gain of 250 gives x = 1.5, so whole is 1 and the fraction 8 sixteenths: 0x2018 is
            // written. Bit 0x2000 is set in each gain write.
            const double x = value / 100.0 - 1;
            const int whole = int(x);
            return writeRegisterTwice(0x305E, uint16_t(0x2000 | whole << 4 | int((x - whole) * 16)));
        }
        case XU_VFLIP:
        case XU_HFLIP: {
            const uint16_t bit = item == XU_VFLIP ? 0x200 : 0x100, other = item == XU_VFLIP ? 0x100 : 0x200;
            uint16_t old = 0;
            HResult hr = readRegisterTwice(0x301D, &old);
            if (!succeeded(hr))
                return hr;
            // Switching on keeps the other flip and adds this one; switching off keeps only the
            // other. From 0x100, vertical on gives 0x300 and vertical off gives 0x100. Bits
            // outside these two are written as 0.
            const uint16_t now = value ? uint16_t((old & 0x300) | bit) : uint16_t(old & other);
            // Row 1 writes once; row 3 repeats and writes the bridge's copy only after a good write.
            hr = m_row3 ? writeRegisterTwice(0x301D, now) : writeRegister(0x301D, now);
            if (m_row3 && !succeeded(hr))
                return hr;
            // The shift moves the two flip bits down to bits 0 and 1 of the bridge's byte. Row 1
            // gets here even after a failed sensor write, and then that failure is what it
            // returns.
            const HResult bridge = writeRegister8(0x2106, uint8_t(now >> 8));
            return succeeded(hr) ? bridge : hr;
        }
        default: return otherItem();
        }
    }

protected:
    // The two rows answer an unknown item with different codes, so a caller cannot rely on
    // kNotImpl alone.
    HResult otherItem() const override { return m_row3 ? kNotImpl : kInvalidArg; }

private:
    const bool m_row3;
};

// Rows 2 and 4: start and end lines in six bytes.
class XuFamilyStartEnd : public XuFamily {
public:
    // Row 2: 20-bit lines of 550 / 66 us; row 4: 18-bit lines of 2200 / 96.098 us.
    explicit XuFamilyStartEnd(bool row4) : XuFamily({2000000, row4 ? 3000 : 5000}), m_row4(row4) {}

    int32_t modelGet(int item, int* value) override
    {
        if (!value)
            return kPointer;
        switch (item) {
        case XU_EXPOSURE: {
            uint8_t b[6] = {};
            const HResult hr = readExposure(b, 6);
            if (!succeeded(hr))
                return hr;
            // Only the valid bits of each third byte count: two for row 4, four for row 2.
            const int mask = m_row4 ? 3 : 0xF;
            const int start = b[0] | b[1] << 8 | (b[2] & mask) << 16, end = b[3] | b[4] << 8 | (b[5] & mask) << 16;
            *value = m_row4 ? int((end - start - 1) * 2200 / 96.098) : int((end - start) * 550.0 / 66);
            return kOk;
        }
        case XU_GAIN: {
            uint16_t lo = 0, hi = 0;
            HResult hr = readRegisterTwice(m_row4 ? 0x3014 : 0x30E8, &lo);
            if (succeeded(hr) && !m_row4)
                hr = readRegisterTwice(0x30E9, &hi);
            if (!succeeded(hr))
                return hr;
            // The code counts steps of 0.3 dB, so the gain is 10 to the power of code * 3 / 200.
            // Code 20 gives 1.995, reported as 199. Row 2 spreads the code over two registers, row
            // 4 keeps it in one byte.
            const int v = m_row4 ? lo & 0xFF : uint16_t(hi * 256 + lo);
            *value = int(std::pow(10.0, v * 3 / 200.0) * 100);
            return kOk;
        }
        case XU_VFLIP: return m_row4 ? readBit(0x3007, 0, value) : readBit(0x304F, 0, value);
        case XU_HFLIP: return m_row4 ? readBit(0x3007, 1, value) : readBit(0x304E, 0, value);
        default: return otherItem();
        }
    }

    int32_t modelSet(int item, int value) override
    {
        switch (item) {
        case XU_EXPOSURE: {
            uint8_t b[6];
            if (m_row4) {
                // For 10000 us l is 436, packed as 688 and 1125. The read takes one more off the
                // difference and finds 436 again. An l of 0 is raised to the shortest exposure,
                // one line.
                const int l = int(value * 96.098 / 2200);
                l == 0 ? packStartEnd(b, 1123, 1125) : l > 1117 ? packStartEnd(b, 8, l + 8) : packStartEnd(b, 1124 - l, 1125);
            } else {
                // For 10000 us l is 1200, packed as 3300 and 4500. Normally the end stays at 4500
                // and the start moves; beyond 4490 lines the start stays at 9 and the end moves
                // out, up to the 20-bit limit. An l of 0 becomes one line.
                const int l = int(value * 66.0 / 550);
                l == 0 ? packStartEnd(b, 4499, 4500)
                : l > 4490 ? packStartEnd(b, 9, std::min(l + 9, 0xFFFFF))
                           : packStartEnd(b, 4500 - l, 4500);
            }
            return writeExposure(b, 6);
        }
        case XU_GAIN: {
            if (value <= 0)
                return kInvalidArg; // no logarithm of nothing
            if (m_row4)
                return writeRegisterTwice(0x3014, uint16_t(int(std::log10(value / 100.0) * 20 * 10 / 3)));
            // The inverse of the read's power: a gain of 200 gives 20.07, cut to code 20. The low
            // byte is written first, and the upper three bits only if that succeeded.
            const int x = int(std::log10(value / 100.0) * 200 / 3);
            const HResult hr = writeRegisterTwice(0x30E8, uint16_t(x & 0xFF));
            return succeeded(hr) ? writeRegisterTwice(0x30E9, uint16_t((x >> 8) & 7)) : hr;
        }
        case XU_VFLIP:
        case XU_HFLIP:
            if (m_row4) {
                // Vertical is bit 1 and horizontal bit 2, so 3 - bit is the other flip. From 3,
                // vertical off leaves 2. Bits above these two are written as 0.
                const int bit = item == XU_VFLIP ? 1 : 2, other = 3 - bit;
                return modify(0x3007, [&](uint16_t old) { return value ? (old & 3) | bit : old & other; });
            }
            if (item == XU_HFLIP)
                return writeRegisterTwice(0x304E, uint16_t(value != 0));
            {
                // For row 2 the vertical flip takes three registers, the last two sharing one
                // value. The sequence stops at the first failure, so a failed call can leave the
                // flip set without its companions.
                HResult hr = writeRegisterTwice(0x304F, uint16_t(value != 0));
                const uint16_t aux = value ? 0xFE : 0x02;
                if (succeeded(hr))
                    hr = writeRegisterTwice(0x3081, aux);
                return succeeded(hr) ? writeRegisterTwice(0x3083, aux) : hr;
            }
        default: return otherItem();
        }
    }

private:
    const bool m_row4;
};

// Rows 5 and 9: a 16-bit line count packed into three bytes; coarse and fine gain.
class XuFamily5 : public XuFamily {
public:
    XuFamily5() : XuFamily({2000000, 1500}) {}

    int32_t modelGet(int item, int* value) override
    {
        if (!value)
            return kPointer;
        switch (item) {
        case XU_EXPOSURE: {
            uint8_t b[3] = {};
            HResult hr = readExposure(b, 3);
            // The control is read a second time here because readExposure, unlike the register
            // reads, does not repeat by itself. A short answer is retried too.
            if (!succeeded(hr))
                hr = readExposure(b, 3);
            if (!succeeded(hr))
                return hr;
            // The 16-bit count lies across three bytes: four bits, then eight, then the upper half
            // of the last. 00 2A 30 gives 0x2A3, which is 675 lines or 10000 us.
            const int lines = (b[0] & 0xF) << 12 | b[1] << 4 | b[2] >> 4;
            *value = int(lines * 0.5 * 2200 / 74.25);
            return kOk;
        }
        case XU_GAIN: {
            uint16_t c = 0, f = 0;
            HResult hr = readRegisterTwice(0x3E08, &c);
            if (succeeded(hr))
                hr = readRegisterTwice(0x3E09, &f);
            if (!succeeded(hr))
                return hr;
            // The fine code counts from 32, so 32 adds nothing to the base gain of its coarse
            // step.
            const double fine = int(f) - 32;
            switch (c) {
            case 3: *value = int(fine * 3.1 + 100); break;
            case 7: *value = int(fine * 6.3 + 200); break;
            case 15: *value = int(fine * 13 + 400); break;
            case 31: *value = int(fine * 25 + 800); break;
            default: break; // a coarse code of no known step: the gain stays unreported
            }
            return kOk;
        }
        case XU_VFLIP: return readBit(0x3221, 6, value);
        case XU_HFLIP: return readBit(0x3221, 2, value);
        default: return otherItem();
        }
    }

    int32_t modelSet(int item, int value) override
    {
        switch (item) {
        case XU_EXPOSURE: {
            // At least one line is always asked for. 10000 us gives 675 lines, packed as 00 2A 30.
            const int l = std::max(1, int(value * 74.25 * 2 / 2200));
            const uint8_t b[3] = {uint8_t((l >> 12) & 0xF), uint8_t((l >> 4) & 0xFF), uint8_t((l << 4) & 0xFF)};
            return writeExposure(b, 3);
        }
        case XU_GAIN: {
            uint16_t coarse;
            double fine;
            // Each coarse step covers a doubling of the gain with its own fine step size. A gain
            // of 300 takes coarse 7 and fine 100 / 6.3 = 15.87, written as 47 after the offset of
            // 32; it reads back as 294. Over the range 100 to 1500 the fine code stays within 32
            // to 63.
            if (value <= 199)
                coarse = 3, fine = (value - 100) / 3.1;
            else if (value <= 399)
                coarse = 7, fine = (value - 200) / 6.3;
            else if (value <= 799)
                coarse = 15, fine = (value - 400) / 13.0;
            else
                coarse = 31, fine = (value - 800) / 25.0;
            const HResult hr = writeRegisterTwice(0x3E08, coarse);
            return succeeded(hr) ? writeRegisterTwice(0x3E09, uint16_t(int(fine + 32) & 0xFF)) : hr;
        }
        // Each flip is a pair of bits, set and cleared together; modelGet looks at the upper bit
        // of the pair. The other flip's pair is kept in both cases.
        case XU_VFLIP: return modify(0x3221, [&](uint16_t old) { return value ? old | 0x60 : old & 0x9F; });
        case XU_HFLIP: return modify(0x3221, [&](uint16_t old) { return value ? old | 0x06 : old & 0xF9; });
        default: return otherItem();
        }
    }
};

// Row 6: a 16-bit start and a 20-bit end in five bytes; a gain code of 11 bits; no horizontal flip.
class XuFamily6 : public XuFamily {
public:
    XuFamily6() : XuFamily({2000000, 5000}) {}

    int32_t modelGet(int item, int* value) override
    {
        if (!value)
            return kPointer;
        switch (item) {
        case XU_EXPOSURE: {
            uint8_t b[5] = {};
            const HResult hr = readExposure(b, 5);
            if (!succeeded(hr))
                return hr;
            // The start has 16 bits, the end 20, with its top four in the low half of the last
            // byte.
            const int start = b[0] | b[1] << 8, end = b[2] | b[3] << 8 | (b[4] & 0xF) << 16;
            *value = int((end - start) * 264.0 / 36);
            return kOk;
        }
        case XU_GAIN: {
            uint16_t lo = 0, hi = 0;
            HResult hr = readRegisterTwice(0x300A, &lo);
            if (succeeded(hr))
                hr = readRegisterTwice(0x300B, &hi);
            if (!succeeded(hr))
                return hr;
            const int v = hi * 256 + lo;
            // The gain is 2048 / (2048 - code): code 1024 gives 200.
            if (v >= 2048)
                return kFail; // no gain code of the sensor: the divisor would be zero or negative
            *value = 204800 / (2048 - v);
            return kOk;
        }
        case XU_VFLIP: return readBit(0x301A, 0, value);
        default: return otherItem();
        }
    }

    int32_t modelSet(int item, int value) override
    {
        switch (item) {
        case XU_EXPOSURE: {
            // For 10000 us l is 1363, so the start is 3187 and the end 4550. An l of 0 becomes one
            // line. Past 4537 lines the start stays at 12 and the end moves out instead, which is
            // why only the end needs 20 bits.
            const int l = int(value * 36.0 / 264);
            const int start = l == 0 ? 4549 : l > 4537 ? 12 : 4550 - l;
            const int end = l == 0 ? 4550 : l > 4537 ? std::min(l + 12, 0xFFFFF) : 4550;
            const uint8_t b[5] = {uint8_t(start), uint8_t(start >> 8), uint8_t(end), uint8_t(end >> 8),
                                  uint8_t((end >> 16) & 0xF)};
            return writeExposure(b, 5);
        }
        case XU_GAIN: {
            if (value <= 0)
                return kInvalidArg;
            // Solves the read's formula for the code: a gain of 200 gives 1024, written as low
            // byte 0 and then high bits 4. The test above keeps the division from meeting zero.
            const int a = int((1 - 100.0 / value) * 2048);
            const HResult hr = writeRegisterTwice(0x300A, uint16_t(a & 0xFF));
            return succeeded(hr) ? writeRegisterTwice(0x300B, uint16_t((a >> 8) & 7)) : hr;
        }
        // Bit 0 is the flip. Bit 1 is carried over in both cases and the higher bits are written
        // as 0.
        case XU_VFLIP: return modify(0x301A, [&](uint16_t old) { return value ? (old & 3) | 1 : old & 2; });
        default: return otherItem();
        }
    }
};

// Rows 7 and 8: frame length and exposure lines, 16 bits each.
class XuFamilyLines : public XuFamily {
public:
    explicit XuFamilyLines(bool row8) : XuFamily({2000000, row8 ? 5000 : 1500}), m_row8(row8) {}

    int32_t modelGet(int item, int* value) override
    {
        if (!value)
            return kPointer;
        switch (item) {
        case XU_EXPOSURE: {
            uint8_t b[4] = {};
            const HResult hr = readExposure(b, 4);
            if (!succeeded(hr))
                return hr;
            const int lines = int16_t(uint16_t(b[2] | b[3] << 8));
            *value = m_row8 ? int(lines * 13500.0 / 840) : int(lines * 1478.0 / 36);
            return kOk;
        }
        case XU_GAIN: {
            if (!m_row8) {
                uint16_t g = 0;
                const HResult hr = readRegisterTwice(0x350B, &g);
                // The upper part is the whole gain, the low four bits sixteenths: 0x28 gives 200 +
                // 50 = 250.
                if (succeeded(hr))
                    *value = (g >> 4) * 100 + (((g & 0xF) * 100) >> 4);
                return hr;
            }
            uint16_t hi = 0, lo = 0;
            HResult hr = readRegisterTwice(0x0204, &hi);
            if (succeeded(hr))
                hr = readRegisterTwice(0x0205, &lo);
            if (!succeeded(hr))
                return hr;
            const int v = hi * 256 + lo;
            if (v >= 1024)
                return kFail; // the divisor would be zero or negative
            *value = 102400 / (1024 - v);
            return kOk;
        }
        case XU_VFLIP: return m_row8 ? readBit(0x0101, 9, value) : readBit(0x3820, 2, value);
        case XU_HFLIP: return m_row8 ? readBit(0x0101, 8, value) : readBit(0x3820, 3, value);
        default: return otherItem();
        }
    }

    int32_t modelSet(int item, int value) override
    {
        switch (item) {
        case XU_EXPOSURE: {
            uint8_t b[4];
            if (m_row8) {
                // For 10000 us l is 622, sent with the usual frame length of 3100. From 3078 lines
                // on the frame grows with the exposure and stays 22 lines longer, until the length
                // meets its 16-bit limit. An l of 0 becomes one line. The 64-bit product leaves
                // room for large microsecond values.
                const int64_t l = int64_t(value) * 840 / 13500;
                l == 0 ? packLengthLines(b, 3100, 1)
                : l < 3078 ? packLengthLines(b, 3100, int(l))
                : l + 22 > 65535 ? packLengthLines(b, 65535, 65513)
                                 : packLengthLines(b, int(l + 22), int(l));
            } else {
                // The same scheme with row 7's numbers: 10000 us gives 243 lines in a frame of
                // 802, and longer exposures keep the frame 4 lines ahead.
                const int64_t l = int64_t(value) * 36 / 1478;
                l == 0 ? packLengthLines(b, 802, 1)
                : l < 798 ? packLengthLines(b, 802, int(l))
                : l + 4 > 65535 ? packLengthLines(b, 65535, 65531)
                                : packLengthLines(b, int(l + 4), int(l));
            }
            return writeExposure(b, 4);
        }
        case XU_GAIN: {
            // Whole gains go to the upper bits and hundredths become sixteenths: 250 gives 32 + 8
            // = 0x28.
            if (!m_row8)
                return writeRegisterTwice(0x350B, uint16_t((value / 100) * 16 + (value % 100) * 16 / 100));
            if (value <= 0)
                return kInvalidArg;
            // The inverse of 1024 / (1024 - code): a gain of 200 gives 512, written as low byte 0
            // and then high bits 2. If the low byte fails, the high bits are not touched.
            const int g = int((1 - 100.0 / value) * 1024);
            const HResult hr = writeRegisterTwice(0x0205, uint16_t(g & 0xFF));
            return succeeded(hr) ? writeRegisterTwice(0x0204, uint16_t((g >> 8) & 3)) : hr;
        }
        case XU_VFLIP:
        case XU_HFLIP:
            return m_row8 ? setFlip8(item == XU_VFLIP, value != 0) : setFlip7(item == XU_VFLIP, value != 0);
        default: return otherItem();
        }
    }

private:
    // Only the chosen flip's bit changes: the other flip stays as it was.
    HResult setFlip7(bool vertical, bool on)
    {
        const uint16_t bit = vertical ? 0x4 : 0x8;
        return modify(0x3820, [&](uint16_t old) { return on ? old | bit : old & ~bit; });
    }

    HResult setFlip8(bool vertical, bool on)
    {
        uint16_t old = 0;
        uint8_t bridge = 0;
        // Both old values are read before anything is written, so a failed read changes nothing on
        // the device.
        HResult hr = readRegisterTwice(0x0101, &old);
        if (succeeded(hr))
            hr = readRegister8(0x2106, &bridge);
        if (!succeeded(hr))
            return hr;
        const uint16_t bit = vertical ? 2 : 1;
        const uint16_t r = on ? uint16_t((old & 3) | bit) : uint16_t(old & 3 & ~bit);
        // In the bridge's byte bit 1 follows the vertical flip, while bit 0 runs the other way: it
        // is cleared when the horizontal flip goes on and set when it goes off.
        if (vertical)
            bridge = on ? uint8_t(bridge | 2) : uint8_t(bridge & 1);
        else
            bridge = on ? uint8_t(bridge & 2) : uint8_t(bridge | 1);
        hr = writeRegisterTwice(0x0101, r);
        // The bridge is changed only after the sensor has taken its new value.
        return succeeded(hr) ? writeRegister8(0x2106, bridge) : hr;
    }

    const bool m_row8;
};

// One row can have several ids, as boards with the same sensor handling share a class.
struct RowId {
    int row;
    const char* id;
};

// In the order the lookup tests them.
constexpr RowId kRowIds[] = {
    {1, "vid_0a47&pid_510a"}, {2, "vid_aa47&pid_510b"}, {2, "vid_aa47&pid_510c"}, {3, "vid_0a47&pid_310a"},
    {3, "vid_aa47&pid_310b"}, {4, "vid_aa47&pid_210a"}, {4, "vid_aa47&pid_210b"}, {5, "vid_aa47&pid_210c"},
    {6, "vid_aa47&pid_830a"}, {6, "vid_aa47&pid_830b"}, {7, "vid_aa47&pid_921b"}, {8, "vid_aa47&pid_12aa"},
    {8, "vid_aa47&pid_12ab"}, {9, "vid_aa47&pid_1301"},
};

} // namespace

int xuFamilyRow(const QString& devicePath)
{
    for (const RowId& r : kRowIds)
        if (devicePath.contains(QLatin1String(r.id)))
            return r.row;
    // Row 0 stands for no known sensor, and createXuAccessor turns it into a null pointer.
    return 0;
}

// The caller owns the object and has to test for null, which is the answer for a row outside 1 to
// 9.
std::unique_ptr<ZVSCMOSXUWIN> createXuAccessor(int row)
{
    switch (row) {
    case 1: return std::make_unique<XuFamily1>(false);
    case 2: return std::make_unique<XuFamilyStartEnd>(false);
    case 3: return std::make_unique<XuFamily1>(true);
    case 4: return std::make_unique<XuFamilyStartEnd>(true);
    case 5:
    case 9: return std::make_unique<XuFamily5>();
    case 6: return std::make_unique<XuFamily6>();
    case 7: return std::make_unique<XuFamilyLines>(false);
    case 8: return std::make_unique<XuFamilyLines>(true);
    default: return nullptr;
    }
}

std::unique_ptr<ZVSCMOSXUWIN> createXuAccessor(const QString& devicePath)
{
    return createXuAccessor(xuFamilyRow(devicePath));
}
