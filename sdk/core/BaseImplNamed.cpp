// Named properties, feature queries and device slots of the camera object:
// reads and writes by name (the camera's own records first, the device's
// named properties for every other name), answers to feature questions,
// raw-format facts, vendor requests, defect reset, self trigger and the
// hardware-event switch, the focus-motor record and the auto-focuser's commands.
#include "sdk/core/BaseImpl.h"
#include "sdk/runtime/Trace.h"
#include "sdk/core/DefectTable.h"
#include "sdk/core/ILFC.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/PixelFormats.h"
#include "sdk/core/PlBase.h"
#include "sdk/core/StreamState.h"
#include "sdk/pipeline/BayerPattern.h"
#include "sdk/usb/CUsb.h"
#include "sdk/usb/ModelTable.h"
#include "sdk/usb/UsbProtocol.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zedra {

namespace {

// The AD-offset record: "$1A", the payload, "#2D", zeros to 20 bytes, at EEPROM address 72.
constexpr uint32_t kAdOffsetAddress = 72;
constexpr uint32_t kAdOffsetRecord = 20;
// What the 20-byte record leaves after its 3-byte head and 3-byte tail.
constexpr uint32_t kAdOffsetPayloadMax = 14;
// Plain byte arrays without a terminating zero, so they are copied and compared with an explicit
// length of 3.
constexpr char kAdHead[3] = {'$', '1', 'A'}, kAdTail[3] = {'#', '2', 'D'};

// Bits a sample of each format occupies in the frame the host receives.
constexpr uint8_t kStoredBits[kPixelFormatCount] = {8, 10, 12, 14, 16, 12, 16, 24, 24, 8,
                                                    12, 12, 12, 11, 16, 16, 16, 16, 16, 10};

// Exact, case-sensitive match. Neither pointer may be null, which is why the public entry points
// test the name before their first comparison.
bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Copies n bytes to out, within the caller's capacity when it gave one.
HRESULT answer(void* out, uint32_t capacity, const void* data, size_t n)
{
    if (!out) return ZC_E_POINTER;
    // Capacity 0 means the caller stated no size, and the copy then relies on out having room. For
    // the 56 bytes of "stat", 0 and 56 pass, while 40 is refused before a byte is written.
    if (capacity && capacity < n) return ZC_E_INVALIDARG;
    std::memcpy(out, data, n);
    return ZC_S_OK;
}

} // namespace

// ---- AD-offset record -------------------------------------------------------------------

HRESULT BaseImpl::writeAdOffset(const uint8_t* payload, uint32_t length)
{
    // Checked before the device is opened. The limit also keeps the copies below inside rec: 3 +
    // 14 + 3 fills its 20 bytes exactly.
    if (length > kAdOffsetPayloadMax) {
        ZTRACE_ERROR("%s: too long, must not excceed %u", "GWrAdOffset", kAdOffsetPayloadMax);
        return ZC_E_INVALIDARG;
    }
    if (!payload && length) return ZC_E_POINTER;
    if (const int32_t hr = EnsureOpen(); hr < 0) return hr;
    if (!dev_) return ZC_E_NOTIMPL;
    uint8_t rec[kAdOffsetRecord] = {};
    std::memcpy(rec, kAdHead, 3);
    if (length) std::memcpy(rec + 3, payload, length);
    // The tail follows the payload directly and so marks its length. With a 2-byte payload the
    // head takes bytes 0 to 2, the payload 3 and 4, the tail 5 to 7, and the rest stays zero.
    std::memcpy(rec + 3 + length, kAdTail, 3);
    // The full 20 bytes go out even for a short payload, so nothing of a longer earlier record
    // remains behind the new tail.
    int32_t hr = dev_->WriteEEPROM(kAdOffsetAddress, rec, sizeof rec);
    ZTRACE_DEBUG("%s: write eeprom, hr = 0x%08x", "GWrAdOffset", uint32_t(hr));
    if (hr < 0) return hr;
    ZTRACE_DEBUG("%s: hr = 0x%08x", "GWrAdOffset", uint32_t(hr));
    // WriteEEPROM may succeed with a positive result; callers get plain ZC_S_OK instead.
    return ZC_S_OK;
}

// The length must be the one the record was written with, because the tail is looked for right
// behind that many payload bytes. A record written with 2 bytes has its tail at offset 5; a read
// of 4 bytes looks at offset 7 and fails. The caller's buffer is filled only after head and tail
// both match.
HRESULT BaseImpl::readAdOffset(uint8_t* payload, uint32_t length)
{
    if (!payload) return ZC_E_POINTER;
    if (length > kAdOffsetPayloadMax) return ZC_E_INVALIDARG;
    if (const int32_t hr = EnsureOpen(); hr < 0) return hr;
    if (!dev_) return ZC_E_NOTIMPL;
    uint8_t rec[kAdOffsetRecord] = {};
    const int32_t hr = dev_->ReadEEPROM(kAdOffsetAddress, rec, sizeof rec);
    if (hr < 0) {
        ZTRACE_ERROR("%s: read eeprom, hr = 0x%08x", "GRdAdOffset", uint32_t(hr));
        return hr;
    }
    // A record of another length, or none, is never handed out in part.
    if (uint32_t(hr) < sizeof rec || std::memcmp(rec, kAdHead, 3) != 0 || std::memcmp(rec + 3 + length, kAdTail, 3) != 0) {
        ZTRACE_ERROR("%s: crc err", "GRdAdOffset");
        return ZC_E_WRITE_VERIFY;
    }
    std::memcpy(payload, rec + 3, length);
    return ZC_S_OK;
}

// ---- named reads and writes -----------------------------------------------------------

HRESULT BaseImpl::ReadPtr(const char* name, void* out, uint32_t value)
{
    // The meaning of value depends on the name: the buffer capacity for records that go through
    // answer(), the payload length for "adoffset", a register number for "fpga", a format for
    // "checkepf". A new name has to settle this for itself.
    if (!name) return ZC_E_POINTER;
    const ModelEntry* e = pl_ ? pl_->modelEntry() : nullptr;
    if (is(name, "cls")) {
        // Without a model entry the answer is an empty string, which still takes one byte for its
        // terminator.
        const char* cls = e && e->cls ? e->cls : "";
        return answer(out, value, cls, std::strlen(cls) + 1);
    }
    if (is(name, "stat")) {
        if (!out) return ZC_E_POINTER;
        if (isRemote()) return dev_ ? dev_->GetProperty("stat", out, int32_t(value)) : ZC_E_NOTIMPL;
        // Slots 0 to 3 are the stream counters and slots 4 and 5 the USB ones. The remaining slots
        // stay zero, as do 4 and 5 on a camera without a USB object. The counters are read without
        // opening the device.
        uint32_t stat[14] = {};
        stat[0] = st_->grabOk.load();
        stat[1] = st_->grabRetry.load();
        stat[2] = st_->grabErr.load();
        stat[3] = st_->seqGap;
        if (usb_) {
            stat[4] = usb_->frameRetries();
            stat[5] = usb_->badPackets();
        }
        return answer(out, value, stat, sizeof stat);
    }
    if (is(name, "colormatrix")) {
        if (!out) return ZC_E_POINTER;
        static const double kZero[9] = {};
        return answer(out, value, e ? e->colormatrix : kZero, sizeof kZero);
    }
    if (is(name, "wbgain")) {
        if (!out) return ZC_E_POINTER;
        // A missing model entry yields three zeros and success, not an error.
        const uint32_t g[3] = {e ? e->wbgain[0] : 0, e ? e->wbgain[1] : 0, e ? e->wbgain[2] : 0};
        return answer(out, value, g, sizeof g);
    }
    if (is(name, "triggertimeout")) {
        if (!out) return ZC_E_POINTER;
        const uint32_t t[3] = {e ? e->triggertimeout[0] : 0u, e ? e->triggertimeout[1] : 0u, e ? e->triggertimeout[2] : 0u};
        return answer(out, value, t, sizeof t);
    }
    if (is(name, "fpgaversion")) {
        if (!out) return ZC_E_POINTER;
        if (!usb_) return dev_ ? dev_->GetProperty(name, out, int32_t(value)) : ZC_E_NOTIMPL;
        if (const int32_t hr = EnsureOpen(); hr < 0) return hr;
        uint16_t v = 0;
        if (const int32_t hr = usb_->get_FpgaVersion(&v); hr < 0) return hr;
        char text[16];
        // High byte, dot, low byte: 0x0105 reads "1.5" and takes 4 bytes with its terminator. The
        // longest text, "255.255", needs 8 and fits.
        const int n = std::snprintf(text, sizeof text, "%hu.%hu", uint16_t(v >> 8), uint16_t(v & 0xFF));
        return answer(out, value, text, size_t(n) + 1);
    }
    if (is(name, "productiondate")) {
        if (!out) return ZC_E_POINTER;
        if (model_->flag & mflag::kNetwork) return dev_ ? dev_->GetProperty(name, out, int32_t(value)) : ZC_E_NOTIMPL;
        char sn[ZEDRACAM_MAX_SERIAL] = {};
        if (const HRESULT hr = get_SerialNumber(sn); hr < 0) return hr;
        // The two digits of the century come first, six characters of the serial number from
        // position 2 follow, and the zero-filled ninth byte ends the string. A serial number with
        // "230415" there gives "20230415".
        char date[9] = {'2', '0'};
        std::memcpy(date + 2, sn + 2, 6);
        return answer(out, value, date, sizeof date);
    }
    if (is(name, "adoffset")) return readAdOffset(static_cast<uint8_t*>(out), value);
    if (is(name, "fpga")) {
        if (!out) return ZC_E_POINTER;
        if (const int32_t hr = EnsureOpen(); hr < 0) return hr;
        // Writes one 16-bit word, so out must have room for two bytes; value is taken by the
        // register number and cannot state a capacity.
        return dev_ ? dev_->get_Reg(uint16_t(value), static_cast<uint16_t*>(out)) : ZC_E_NOTIMPL;
    }
    if (is(name, "defect")) {
        if (const int32_t hr = EnsureOpen(); hr < 0) return hr;
        return dev_ ? dev_->ReadDefectData(value, static_cast<uint8_t*>(out)) : ZC_E_NOTIMPL;
    }
    if (is(name, "~defect")) {
        if (!out) return ZC_E_POINTER;
        const uint32_t modes = e ? e->defectnum : 0;
        std::vector<uint32_t> counts(modes);
        for (uint32_t m = 0; m < modes; ++m) {
            const int32_t n = pl_ ? pl_->defects().list(m).count : 0;
            // A negative count from the table becomes 0 here; cast directly to unsigned it would
            // read as a huge number of defects.
            counts[m] = uint32_t(std::max(n, 0));
        }
        // With no defect modes the call succeeds and leaves out untouched.
        return modes ? answer(out, value, counts.data(), counts.size() * sizeof(uint32_t)) : ZC_S_OK;
    }
    if (is(name, "checkepf")) {
        CamByteList list;
        if (dev_) dev_->get_ExcludedFormats(list);
        const uint8_t* first = list.values;
        const uint8_t* end = first + std::min<uint16_t>(list.count, 8);
        // Both answers are success codes, so a caller has to compare with ZC_S_OK; a test for a
        // negative result would not tell them apart.
        return std::find(first, end, uint8_t(value)) != end ? ZC_S_OK : ZC_S_FALSE;
    }
    if (is(name, "epf")) {
        CamByteList list;
        if (dev_) dev_->get_ExcludedFormatsAt(uint8_t(value), list);
        const uint16_t n = std::min<uint16_t>(list.count, 8);
        if (n == 0) return ZC_E_NOTIMPL;
        if (!out) return ZC_E_POINTER;
        std::memcpy(out, list.values, n);
        // The positive result is the number of bytes copied, at most 8. value selects the list and
        // gives no capacity, so out needs room for 8 bytes.
        return n;
    }
    // Names not handled above belong to the device, which must be open before it is asked.
    if (const int32_t hr = EnsureOpen(); hr < 0) return hr;
    return dev_ ? dev_->GetProperty(name, out, int32_t(value)) : ZC_E_NOTIMPL;
}

HRESULT BaseImpl::WritePtr(const char* name, const void* data, uint32_t value)
{
    if (!name) return ZC_E_POINTER;
    if (is(name, "framerate")) {
        // A nonzero value sets the frame-rate limit to 0; zero is accepted and changes nothing.
        // Neither case opens the device or looks at data.
        if (value) setFrameRateLimit(0);
        return ZC_S_OK;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (is(name, "adoffset")) return writeAdOffset(bytes, value);
    if (is(name, "~adoffset")) {
        const HRESULT hr = writeAdOffset(bytes, value);
        // A 2-byte payload is also handed to the device as a word after the record is stored.
        // Other lengths end here with the result of the write.
        if (hr < 0 || value != 2) return hr < 0 ? hr : ZC_S_OK;
        uint16_t word;
        std::memcpy(&word, bytes, sizeof word);
        // dev_ and bytes need no test here: writeAdOffset fails without a device, and it refuses a
        // null payload whose length is not zero.
        return dev_->put_AdOffset(word);
    }
    if (const int32_t hr = EnsureOpen(); hr < 0) return hr;
    if (!dev_) return ZC_E_NOTIMPL;
    if (is(name, "defect")) return dev_->WriteDefect(value, bytes);
    if (is(name, "fpga")) {
        if (!data) return ZC_E_POINTER;
        uint16_t words[2];
        // Four bytes are read from data, the register number and then its new value. A value of 0
        // means that no size was given; 1 to 3 would make the copy run past the buffer.
        if (value && value < sizeof words) return ZC_E_INVALIDARG; // the caller's buffer is shorter
        std::memcpy(words, data, sizeof words);
        return dev_->put_Reg(words[0], words[1]);
    }
    return dev_->PutProperty(name, data, int32_t(value));
}

// ---- feature questions ------------------------------------------------------------------

int32_t BaseImpl::query_Feature(const char* name)
{
    // Answers share one signed result with the error codes: yes or no comes back as 1 or 0,
    // defaults as their own value, errors as negative codes.
    if (!name) return ZC_E_INVALIDARG;
    const ModelEntry* e = pl_ ? pl_->modelEntry() : nullptr;
    const uint32_t caps = dev_ ? dev_->GetCaps() : 0;
    const uint64_t f = model_->flag;
    auto bit = [](bool b) { return b ? 1 : 0; };
    if (is(name, "triggermix")) return bit(caps & 0x2);
    if (is(name, "nosupportbandwidth")) return bit(f & mflag::kGrabber);
    if (is(name, "supportbandwidth")) return bit(!(f & mflag::kGrabber));
    if (is(name, "issupportgain")) return bit(e && e->gainmax > e->gainmin);
    if (is(name, "islooptriggersupport")) return bit(caps & 0x40);
    if (is(name, "supportenisp")) return bit(ispSwitchable());
    if (is(name, "usm")) return bit(caps & 0x8);
    if (is(name, "usecpulut")) return bit(caps & 0x4);
    if (is(name, "is2630")) return bit(pl_ && pl_->get_UsbOption());
    // The questions above can be answered without a model entry. The table below reads e while it
    // is built, so this test must stay ahead of it.
    if (!e) return ZC_E_INVALIDARG;
    const struct {
        const char* name;
        int32_t value;
    } defaults[] = {
        {"defres", e->defres},
        {"defpixelformat", e->defpixelformat},
        {"defhighfullwell", e->defhighfullwell},
        {"defdenoise", e->defdenoise},
        {"defcg", e->defcg},
        {"defspeed", e->defspeed},
        {"defAntiShutter", e->defAntiShutter},
        {"defReadoutMode", e->defReadoutMode},
        {"deftriggercancelmode", e->deftriggercancelmode},
        {"defCDS", e->defCDS},
        {"deflownoise", bit(e->deflownoise)},
        {"deflowpower", bit(e->deflowpower)},
        {"deftec", bit(e->deftec)},
        {"defskip", bit(e->defskip)},
        {"lowpowertime", int32_t(e->lowpowertime)},
        {"defusm", e->defusm},
        {"deffanspeed", e->deffanspeed},
        {"deftectarget", e->deftectarget},
        {"defHdrK", e->defHdrK},
        {"defHdrB", e->defHdrB},
        {"defHdrThreshold", e->defHdrThreshold},
        {"defectnum", int32_t(e->defectnum)},
    };
    for (const auto& d : defaults)
        if (is(name, d.name)) return d.value;
    if (is(name, "isepf")) {
        // Asks for the excluded formats of each preview resolution and stops at the first list
        // that is not empty. Without a device the loop does not run and the answer is 0.
        for (uint32_t r = 0; dev_ && r < model_->preview; ++r) {
            CamByteList list;
            dev_->get_ExcludedFormatsAt(uint8_t(r), list);
            if (list.count) return 1;
        }
        return 0;
    }
    // A maximum of 0 marks a model without voltage bias, so its default is not reported.
    if (is(name, "voltagebiasdef")) return e->voltagebiasmax ? int32_t(e->voltagebiasdef) : ZC_E_NOTIMPL;
    return ZC_E_INVALIDARG;
}

// The device can switch its image processor on and off when it lists ISP values.
bool BaseImpl::ispSwitchable() const
{
    if (!dev_) return false;
    std::vector<int32_t> list;
    dev_->get_IspOffsets(list);
    return (list.size() & 0x7FFF) != 0;
}

// ---- raw format -------------------------------------------------------------------------

uint32_t BaseImpl::RawFourCC(int32_t x, int32_t y) const
{
    // Tested first, so a mono model gets this code whatever the pixel format is.
    if (model_->flag & mflag::kMono) return kFourCCMono;
    const uint8_t f = pl_ ? pl_->pixelFormat() : 0;
    const uint8_t pattern = pl_ && pl_->modelEntry() ? pl_->modelEntry()->bayer : 0;
    switch (f) {
    case 0: case 1: case 2: case 3: case 4: case 12: case 13: case 14: case 15: case 16: case 17: case 18: case 19:
        // The mosaic's code depends on which pixel comes first, so the model's pattern is shifted
        // by the origin x, y.
        return bayerFourCC(uint32_t(BayerShift(pattern, x, y)));
    case 9: case 10: return bayerFourCC(1); // converted to a primary mosaic first
    case 5: return fourCC('Y', '4', '1', '1');
    case 6: return fourCC('V', 'U', 'Y', 'Y');
    case 7: return fourCC('Y', '4', '4', '4');
    case 8: return fourCC('R', 'G', 'B', '8');
    case 11: return fourCC('U', 'Y', 'V', 'Y');
    default: return 0;
    }
}

HRESULT BaseImpl::get_RawFormat(uint32_t* code, uint32_t* bitsPerPixel)
{
    const uint32_t c = RawFourCC(0, 0);
    if (c == 0) return ZC_E_UNEXPECTED;
    if (code) *code = c;
    const uint8_t f = pl_ ? pl_->pixelFormat() : 0;
    // Format 3 gives 14 bits. The fallback of 8 is reached on mono models alone, since on others a
    // format outside the table has code 0 and has already returned.
    if (bitsPerPixel) *bitsPerPixel = f < kPixelFormatCount ? kStoredBits[f] : 8;
    return ZC_S_OK;
}

// ---- device slots -------------------------------------------------------------------------

HRESULT BaseImpl::get_DeviceByteList(int8_t index, uint32_t* out)
{
    if (!out) return ZC_E_POINTER;
    CamByteList list;
    if (dev_) dev_->get_DeviceInfoBlock(list);
    const uint16_t n = std::min<uint16_t>(list.count, 8);
    if (n == 0) return ZC_E_NOTIMPL;
    // Index -1 asks for the number of entries, which is capped at 8; 0 to n - 1 then fetch the
    // entries one at a time.
    if (index == -1) {
        *out = n;
        return ZC_S_OK;
    }
    if (index < 0 || index >= n) return ZC_E_INVALIDARG;
    *out = list.values[index];
    return ZC_S_OK;
}

HRESULT BaseImpl::put_SelfTrigger(const SelfTrigger* record)
{
    if (!(model_->flag & mflag::bit(54))) return ZC_E_NOTIMPL;
    if (!record) return ZC_E_POINTER;
    return pl_ ? pl_->SetSelfTrigger(*record) : ZC_E_UNEXPECTED;
}

HRESULT BaseImpl::get_SelfTrigger(SelfTrigger* record)
{
    if (!(model_->flag & mflag::bit(54))) return ZC_E_NOTIMPL;
    if (!record) return ZC_E_POINTER;
    if (!pl_) return ZC_E_UNEXPECTED;
    *record = pl_->selfTrigger;
    return ZC_S_OK;
}

HRESULT BaseImpl::get_FocusMotor(FocusMotor* motor)
{
    if (!(model_->flag & mflag::bit(37))) return ZC_E_NOTIMPL;
    if (!motor) return ZC_E_POINTER;
    if (!pl_) return ZC_E_UNEXPECTED;
    // The focus-motor record is the processing settings' 28-byte frame-statistics record.
    static_assert(sizeof(FocusMotor) == 28);
    pl_->get_FrameStat(motor);
    return ZC_S_OK;
}

HRESULT BaseImpl::LFC(int32_t action, int32_t value, void* out)
{
    if (!(model_->flag & mflag::bit(49))) return ZC_E_NOTIMPL;
    ILFC* lens = lensFocus();
    return lens ? lens->SetNewPosition(action, value, out) : ZC_E_NOTIMPL;
}

HRESULT BaseImpl::ResetDefect()
{
    ZTRACE_DEBUG("%s", "ResetDefect");
    // A device with this capability resets its defects itself; the host's table is not touched and
    // the threads are not paused.
    if (dev_ && (dev_->GetCaps() & 0x10000)) return dev_->ResetDefect();
    if (!pl_) return ZC_E_UNEXPECTED;
    // The threads hold still while the table is read again.
    const bool wasStarted = started_;
    // The start state was saved first so that this pause and its release below stay paired. A
    // failed table read is returned after the release, so the stream does not stay held.
    if (wasStarted) pause(1);
    pl_->defects().DefectClear();
    pl_->GigeHook7(nullptr, 0);
    const int32_t hr = pl_->PlbInitDefect();
    if (wasStarted) pause(0);
    return hr;
}

HRESULT BaseImpl::SetHwEvent(uint32_t event, int32_t enable)
{
    if (!dev_) return ZC_E_NOTIMPL;
    // The event number is cut to its low 16 bits, and any nonzero enable counts as 1.
    return dev_->put_HwEventEnable(uint16_t(event), enable ? 1 : 0);
}

HRESULT BaseImpl::VenReq(int32_t maskFlag, uint8_t request, uint8_t direction, uint16_t index, uint16_t value,
                         void* data, uint32_t length, uint32_t* transferred)
{
    if (!usb_) return ZC_E_NOTIMPL;
    // Only the low byte of maskFlag decides. The same link mask is applied to value and index:
    // mask 0x00FF turns 0x1234 into 0x12CB. Request, direction and data pass unmasked here.
    if (maskFlag & 0xFF) {
        const uint16_t m = usbproto::linkMask(usb_->linkKey());
        value ^= m;
        index ^= m;
    }
    // Bit 7 of the direction byte is reduced to a flag; its other bits are ignored.
    const VenRequest req{(direction & 0x80) != 0, request, value, index};
    return usb_->VenReq(req, static_cast<uint8_t*>(data), length, transferred, true);
}

} // namespace zedra
