// The Ethernet camera's capability word, region alignment, frame-rate limits,
// named properties and I/O-line settings.
#include "sdk/core/PixelFormats.h"
#include "sdk/net/GCam.h"
#include "sdk/net/GDesc.h"
#include "sdk/net/GEng.h"
#include "sdk/net/GImpl.h"
#include "sdk/net/GigeProtocol.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/ModelTable.h"
#include <algorithm>
#include <cstring>
#include <string>

namespace zedra {

using namespace gige;

namespace {
// A negative code for a buffer too short for the value. The branches that return it do so before
// copying, so the caller's buffer is left untouched.
constexpr int32_t kMoreData = int32_t(0x800700EA);
} // namespace

// Null when there is no camera information or the index lies past the list, so callers must test
// it. The pointer leads into info_ and must not outlive it.
const GResolution* GImpl::currentRes() const
{
    if (!info_ || resolution >= info_->desc.resolutions.size()) return nullptr;
    return &info_->desc.resolutions[resolution];
}

// Translates the descriptor into capability bits. Most bits follow from a parameter id being
// listed or from a flags2 bit; without camera information the word is 0.
uint32_t GImpl::GetCaps() const
{
    if (!info_) return 0;
    const GDesc& d = info_->desc;
    auto has = [&](uint32_t id) { return d.has(id); };
    uint32_t c = 0;
    // Either source is enough: the model's flag or the descriptor's own bit.
    if ((Cam::model && (Cam::model->flag & 0x100000000000000ull)) || (d.flags2 & 0x40)) c |= 0x10000;
    if (d.flags2 & 0x2) c |= 0x4;
    if (has(20)) c |= 0x8;
    if (has(72)) c |= 0x10;
    if (has(21)) c |= 0x20;
    // Sets three bits at once: 0x20000000, 0x10000000 and 0x2.
    if (d.ioctrol) c |= 0x30000002;
    if (d.flags2 & 0x10) c |= 0x40;
    if (has(24)) c |= 0x80;
    if (has(26)) c |= 0x100;
    if (has(8272) || has(8273) || has(8275)) c |= 0x200;
    if (has(23)) c |= 0x400;
    if (has(67)) c |= 0x1000;
    if (has(71)) c |= 0x2000;
    if (has(54) || has(55) || has(56)) c |= 0x4000;
    if (d.flags2 & 0x4) c |= 0x20000;
    if (d.flags2 & 0x20) c |= 0x40000;
    if (has(81)) c |= 0x100000;
    if (has(84)) c |= 0x800000;
    if (has(85)) c |= 0x1000000;
    if (has(86)) c |= 0x2000000;
    if (has(87)) c |= 0x4000000;
    if (has(88)) c |= 0x8000000;
    // Includes 0x800000, the same bit that id 84 sets, so that bit alone does not tell which of
    // the two ids is present.
    if (has(89)) c |= 0x40800000;
    return c;
}

// Widens the rectangle to the camera's steps, then to its least size. Without descriptor flag 0x8
// it is cleared, and the call still reports success.
int32_t GImpl::AlignIspRect(CamRect& r)
{
    if (!info_ || !(info_->desc.flags & 0x8)) {
        r = {};
        return 0;
    }
    const GDesc& d = info_->desc;
    // Steps of 0, 1 and 2 leave the value as it is, which also keeps 0 out of the division. With a
    // step of 16, a left of 37 becomes 32, while a right of 101 becomes 112 through the rounding
    // up below.
    auto down = [](int32_t v, uint32_t step) { return step > 2 ? int32_t(uint32_t(v) / step * step) : v; };
    auto up = [](int32_t v, uint32_t step) { return step > 2 ? int32_t((uint32_t(v) + step - 1) / step * step) : v; };
    r.left = down(r.left, d.roifactor[0]);
    r.top = down(r.top, d.roifactor[1]);
    r.right = up(r.right, d.roifactor[2]);
    r.bottom = up(r.bottom, d.roifactor[3]);
    const GResolution* res = currentRes();
    const int32_t w = res ? int32_t(res->width) : 0, h = res ? int32_t(res->height) : 0;
    // All zeros stand for the whole current resolution. The test follows the rounding, so a left
    // of 5 with a step of 8 and zeros elsewhere also ends up here.
    if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) {
        r.right = w;
        r.bottom = h;
    }
    const int32_t minW = d.roimin[0] > 2 ? d.roimin[0] : 0, minH = d.roimin[1] > 2 ? d.roimin[1] : 0;
    // A rectangle that is too narrow grows towards the side with more room. With w 1920 and a
    // minimum of 64, 100..120 has 1800 free on the right and becomes 100..164; 1900..1910 has more
    // on the left and becomes 1846..1910.
    if (r.right - r.left < minW) {
        if (r.left < w - r.right) r.right = r.left + minW;
        else r.left = r.right - minW;
    }
    if (r.bottom - r.top < minH) {
        if (r.top < h - r.bottom) r.bottom = r.top + minH;
        else r.top = r.bottom - minH;
    }
    return 0;
}

// Gives the time of one line in sensor clock ticks, the unit get_MaxFrameRate divides by. It is
// the larger of the resolution's fixed minimum and a value worked out from the window width.
uint32_t GImpl::lineTime() const
{
    const GResolution* r = currentRes();
    if (!r) return 0;
    // The high-depth timing needs both a model that goes beyond 8 bits and a current pixel format
    // that does.
    const bool high = Cam::model && modelEntryOf(Cam::model) && modelEntryOf(Cam::model)->maxbitdepth > 8 &&
                      pixelFormatInfo(pixelFormat()).bits > 8;
    const uint32_t least = high ? r->lineTimeHigh : r->lineTime8;
    const size_t di = high ? 1 : 0;
    // Without a divisor for this depth there is nothing to compute, and the fixed minimum stands.
    if (r->divisors.size() <= di) return least;
    const GDesc& d = info_->desc;
    const uint64_t width = window.right > window.left ? uint64_t(window.right - window.left) : r->width;
    const uint64_t pixels = r->pixels ? r->pixels : uint64_t(d.vminmargin + r->height) * r->width;
    const uint64_t f = pixels * r->divisors[di];
    if (f == 0) return least;
    // Adding f / 2 rounds to the nearest tick. A width of 1920, a clock of 72000000, 2000000
    // pixels and a divisor of 30 give 2304.
    const uint64_t t = (width * d.sensorclock + f / 2) / f;
    return t > 0xFFFFFFFFull ? least : std::max<uint32_t>(uint32_t(t), least);
}

// Divides the sensor clock by the ticks of one frame, which are lines times line time. The result
// is rounded down, and is 0 without a resolution.
uint32_t GImpl::get_MaxFrameRate()
{
    const GResolution* r = currentRes();
    if (!r) return 0;
    const GDesc& d = info_->desc;
    // A line count given by the resolution is used as it stands; vminmargin is added only to the
    // window height or, failing a window, the full height.
    const uint64_t lines =
        r->lines ? r->lines : uint64_t(window.bottom > window.top ? window.bottom - window.top : int32_t(r->height)) + d.vminmargin;
    // bandwidth acts as a percentage: 50 doubles the line time and so halves the rate. The lower
    // bound of 1 prevents a division by zero.
    uint64_t b = uint64_t(lineTime()) * 100 / std::max<uint32_t>(bandwidth, 1);
    // The cap has to be even: 65535 would be rounded up to 65536 by the next step and no longer
    // fit 16 bits. Below the cap, 1001 becomes 1002.
    b = std::min<uint64_t>(b, 65534);
    b = (b + 1) & ~uint64_t(1);
    return (lines && b) ? uint32_t(d.sensorclock / (lines * b)) : 0;
}

uint32_t GImpl::get_MinFrameRate()
{
    const GResolution* r = currentRes();
    if (!r) return 1;
    const GDesc& d = info_->desc;
    const bool high = pixelFormatInfo(pixelFormat()).bits > 8;
    const uint64_t den = uint64_t(high ? r->lineTimeHigh : r->lineTime8) * d.vminmax;
    // Adding 1 after rounding down keeps the rate above what the longest frame allows: a clock of
    // 72000000, a line time of 1000 and a vminmax of 65535 give 1.09, returned as 2.
    return den ? uint32_t(d.sensorclock / den + 1) : 1;
}

// Sends the rate together with the line time of this moment, so the pair reflects the window,
// pixel format and resolution in force at the call.
int32_t GImpl::put_FrameRate(uint32_t rate)
{
    if (!(Cam::model->flag & 0x4000000000ull)) return kHrNotImpl;
    return put(4113, {int32_t(rate), int32_t(lineTime())});
}

// ---- Properties -------------------------------------------------------------

int32_t GImpl::readBlock(uint32_t id, uint32_t extraMs, uint8_t* out, int32_t length)
{
    if (!out || length <= 0) return ZC_E_INVALIDARG;
    // The local reference keeps the camera object alive through the call even if cam_ is reset
    // meanwhile.
    const std::shared_ptr<GCam> c = cam_;
    if (!c) return kHrUnexpected;
    std::vector<uint8_t> reply;
    const int32_t hr = c->get(id, {0}, reply, 0xFFFF, extraMs);
    if (hr < 0) return hr;
    // The count copied into the caller's buffer.
    const size_t n = std::min<size_t>(reply.size(), size_t(length));
    std::memcpy(out, reply.data(), n);
    return int32_t(n);
}

// The meaning of a non-negative result depends on the key: 0 for texts, the byte count for blocks,
// "mac" and "eepromsize", and the value itself for "revision".
int32_t GImpl::GetProperty(const char* key, void* out, int32_t length)
{
    if (!key) return ZC_E_INVALIDARG;
    const std::shared_ptr<GCam> c = cam_;
    if (!c || !info_) return kHrUnexpected;
    const std::string k = key;
    // With a null out the value is still read, and only the status is reported.
    auto intOut = [&](uint32_t id) {
        int32_t v = 0;
        const int32_t hr = getPara(id, v);
        if (hr >= 0 && out) std::memcpy(out, &v, 4);
        return hr;
    };
    auto copyText = [&](const std::string& t) {
        if (!out) return ZC_E_POINTER;
        // Room for the terminator is required: an 8-character text needs a length of at least 9.
        if (length <= int32_t(t.size())) return kMoreData;
        std::memcpy(out, t.c_str(), t.size() + 1);
        return ZC_S_OK;
    };
    if (k == "gvcptimeout") return intOut(kParaGvcpTimeout);
    if (k == "gvcpretry") return intOut(kParaGvcpRetry);
    if (k == "gvcplost") return intOut(kParaGvcpLost);
    if (k == "gvspwaitpercent") {
        // The stored setting, else what the stream would get.
        const int32_t v = int32_t(streamWaitPercent());
        if (out) std::memcpy(out, &v, 4);
        return 0;
    }
    if (k == "gvsplost" || k == "hostip" || k == "packetsize" || k == "nflowapi" || k == "nflowdrv" || k == "nic" ||
        k == "mbps" || k == "drvtime" || k == "stat") {
        if (!out) return ZC_E_POINTER;
        // "stat" uses a fixed size of 56; for the other keys a length of zero or less counts as 4.
        return c->query(key, out, k == "stat" ? 56 : (length > 0 ? length : 4));
    }
    if (k == "oemid") {
        uint32_t v = 0;
        const int32_t hr = query(73, 0, v);
        if (hr >= 0 && out) std::memcpy(out, &v, 4);
        return hr;
    }
    if (k == "productiondate") {
        const std::string& p = info_->pdate;
        if (p.size() == 8) return copyText(p);
        // A six-digit date gets its century here: "230415" is returned as "20230415". Lengths
        // other than 6 and 8 are refused.
        if (p.size() == 6) return copyText("20" + p);
        return kHrUnexpected;
    }
    if (k == "revision") return info_->revision;
    if (k == "hwversion") return copyText(info_->desc.hwver);
    if (k == "fwversion") return copyText(info_->desc.fwver);
    if (k == "fpgaversion") return copyText(info_->desc.fpgaver);
    if (k == "mcuversion") return info_->desc.sixth.empty() ? kHrNotImpl : copyText(info_->desc.sixth);
    if (k == "name") return copyText(c->name());
    // The keys with a tilde fetch the block through readBlock, whereas plain "name" returns the
    // name the camera object holds.
    if (k == "~oem") return readBlock(kParaOem, 40, static_cast<uint8_t*>(out), length);
    if (k == "~productdate") return readBlock(kParaProductDate, 40, static_cast<uint8_t*>(out), length);
    if (k == "~name") return readBlock(kParaName, 40, static_cast<uint8_t*>(out), length);
    // The extra time grows with the buffer: 4096 bytes give 160 + 40 = 200 ms. A negative length
    // is raised to 0 first, since it would turn into a huge unsigned number.
    if (k == "enum") return readBlock(kParaEnum, uint32_t(std::max(length, 0)) * 40 / 1024 + 40, static_cast<uint8_t*>(out), length);
    if (k == "ip") {
        if (!out) return ZC_E_POINTER;
        if (length <= int32_t(info_->ip.size())) return kMoreData;
        std::memcpy(out, info_->ip.c_str(), info_->ip.size() + 1);
        return ZC_S_OK;
    }
    if (k == "mac") {
        if (!out) return ZC_E_POINTER;
        if (length < 6) return kMoreData;
        std::memcpy(out, info_->mac, 6);
        return 6;
    }
    if (k == "eepromsize") {
        if (!out) return ZC_E_POINTER;
        const uint32_t v = info_->desc.eepromSize;
        std::memcpy(out, &v, 4);
        return 4;
    }
    return kHrNotImpl;
}

int32_t GImpl::writeText(uint32_t id, const void* value, int32_t length, bool zeroIsText)
{
    if (!value) return ZC_E_INVALIDARG;
    const char* text = static_cast<const char*>(value);
    // A length of -1 means zero-terminated text, counted without its terminator. With zeroIsText a
    // length of 0 means the same; otherwise 0 writes an empty value.
    const uint32_t n = (length == -1 || (zeroIsText && length == 0)) ? uint32_t(std::strlen(text)) : uint32_t(length);
    const std::shared_ptr<GCam> c = cam_;
    if (!c) return kHrUnexpected;
    // Text up to kPiece goes out in one command; anything longer is split by putPieces.
    if (n <= kPiece) return c->put(id, {}, true, 40, reinterpret_cast<const uint8_t*>(text), n);
    return putPieces(id, reinterpret_cast<const uint8_t*>(text), n, 40);
}

// For the numeric keys the setting travels in length and value is ignored. The text and block keys
// use value as the data and length as its size.
int32_t GImpl::PutProperty(const char* key, const void* value, int32_t length)
{
    if (!key) return ZC_E_INVALIDARG;
    const std::shared_ptr<GCam> c = cam_;
    if (!c) return kHrUnexpected;
    const std::string k = key;
    if (k == "heartbeattimeout") return put(kParaHeartbeatTimeout, {length});
    if (k == "gvcptimeout") return put(kParaGvcpTimeout, {length});
    if (k == "gvcpretry") return put(kParaGvcpRetry, {length});
    if (k == "gvcplost") return put(kParaGvcpLost, {length});
    if (k == "gvspwaitpercent") {
        waitPercent_ = length;
        return put(kStreamWaitPercent, {length});
    }
    if (k == "gvsplost") return put(kStreamLost, {length});
    if (k == "oem") return writeText(kParaOem, value, length, false);
    if (k == "productdate") return writeText(kParaProductDate, value, length, false);
    if (k == "name") return writeText(kParaName, value, length, true);
    if (k == "enum") {
        if (!value) return ZC_E_INVALIDARG;
        const char* text = static_cast<const char*>(value);
        const uint32_t n = length == -1 ? uint32_t(std::strlen(text)) : uint32_t(length);
        // A length given by the caller adds 80 ms per 1024 bytes, so 2048 bytes get 200 ms; text
        // measured here gets the flat 40.
        const uint32_t extra = length == -1 ? 40 : uint32_t(length) * 80 / 1024 + 40;
        return c->putBlock(kParaEnumWrite, reinterpret_cast<const uint8_t*>(text), n, extra);
    }
    if (k == "mac") {
        if (length != 6) return ZC_E_INVALIDARG;
        if (!value) return ZC_E_POINTER;
        return c->putBlock(kParaSetMac, static_cast<const uint8_t*>(value), 6, 40);
    }
    if (k == "ip") {
        if (length != 49) return ZC_E_INVALIDARG;
        if (!value) return ZC_E_POINTER;
        return c->putBlock(kParaSetIp, static_cast<const uint8_t*>(value), 49, 40);
    }
    if (k == "vendor") {
        // Accepts up to four whole 32-bit words. Words not supplied go out as zero: 8 bytes fill
        // w[0] and w[1] and leave the other two 0.
        if (!value || length < 0 || length > 16 || length % 4) return ZC_E_INVALIDARG;
        int32_t w[4] = {};
        std::memcpy(w, value, size_t(length));
        return put(70, {w[0], w[1], w[2], w[3]});
    }
    if (k == "reloadflash") return put(80, {0});
    return kHrNotImpl;
}

// ---- I/O lines ---------------------------------------------------------------

void GImpl::put_TriggerSource(int32_t source)
{
    // The local copy is set before the command is sent and stays set whatever the command returns.
    // IoControl type 14 updates the same field.
    triggerSource_ = uint8_t(source);
    put(8286, {0, uint8_t(source)});
}

int32_t GImpl::IoControl(uint32_t line, uint32_t type, int32_t in, int32_t* out)
{
    // read and write are the type numbers for the two directions, with 0 where a direction does
    // not exist. A wide parameter is sent and read without the line number.
    struct Row {
        uint8_t read, write;
        uint16_t para;
        bool wide;
    };
    static constexpr Row kRows[] = {
        {1, 0, 8280, false},   {3, 4, 8281, false},   {5, 6, 8282, false},   {7, 8, 8283, false},
        {9, 10, 8284, true},   {11, 12, 8285, false}, {13, 14, 8286, false}, {15, 16, 8287, false},
        {17, 18, 8288, true},  {19, 20, 8289, true},  {21, 22, 8290, true},  {0, 24, 8291, false},
        {25, 26, 8292, false}, {27, 28, 8293, false}, {29, 30, 8294, true},  {31, 32, 8295, false},
        {33, 34, 8296, false}, {35, 36, 8297, false}, {37, 38, 8298, false}, {39, 40, 8299, false},
        {41, 42, 8300, false}, {43, 44, 8301, false}, {45, 46, 8302, false}, {47, 48, 8305, true},
        {49, 50, 8306, false}, {51, 52, 8307, true},  {53, 54, 8308, true},  {55, 56, 8310, true},
        {0, 58, 8311, false},  {59, 0, 8312, false},  {61, 62, 8313, false}, {63, 64, 8314, false},
        {65, 66, 8315, false}, {67, 0, 8316, false},  {69, 0, 8317, false},  {71, 0, 8318, false},
    };
    for (const Row& r : kRows) {
        // Type 0 must be ruled out here and below, or it would match the rows whose 0 marks an
        // absent direction.
        if (type != 0 && type == r.write) {
            if (type == 14) triggerSource_ = uint8_t(in);
            return r.wide ? put(r.para, {in}) : put(r.para, {int32_t(line), in});
        }
        if (type != 0 && type == r.read) {
            int32_t v = 0;
            int32_t hr;
            if (r.wide) {
                hr = getPara(r.para, v);
            } else {
                uint32_t u = 0;
                hr = query(r.para, int32_t(line), u);
                v = int32_t(u);
            }
            if (hr >= 0 && out) *out = v;
            return hr;
        }
    }
    // Reached by type 0 and by numbers absent from the table, such as 23 and 57.
    return ZC_E_INVALIDARG;
}

} // namespace zedra
