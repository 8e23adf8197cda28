// The end of an Ethernet camera's stream: a complete frame's packets copied
// into a front buffer (or a buffer the packet driver filled), its length
// checked, the trailer decoded into the frame information, the exposure step,
// and the buffer handed to the device core.
#include "sdk/core/FrameBuffers.h"
#include "sdk/core/FrameTime.h"
#include "sdk/core/PixelFormats.h"
#include "sdk/net/GDesc.h"
#include "sdk/net/GEng.h"
#include "sdk/net/GImpl.h"
#include "sdk/net/GigeProtocol.h"
#include "sdk/runtime/Trace.h"
#include <cstring>

namespace zedra {

using namespace gige;

namespace {

// For 100 x 100 pixels, formats 7 and 8 take 30000 bytes. Format 12 needs 15000, rounded up to
// 15008, and format 19 needs 12500, rounded up to 12512, both to a multiple of 16. The special
// codes must be tested before the general rule of two bytes above 8 bits.
uint32_t imageBytesOf(uint32_t w, uint32_t h, uint8_t fmt)
{
    const uint64_t c = uint64_t(w) * h;
    uint64_t b;
    if (fmt == 7 || fmt == 8) b = 3 * c;
    else if (fmt == 12) b = (3 * c / 2 + 15) & ~uint64_t(15);
    else if (fmt == 19) b = (10 * c / 8 + 15) & ~uint64_t(15);
    else if (pixelFormatInfo(fmt).bits > 8 || fmt == 6 || fmt == 11) b = 2 * c;
    else b = c;
    return uint32_t(b);
}

// Writes by byte position, so the numbers used below are tied to the layout of FrameInfo and must
// follow any change to it. memcpy also allows unaligned addresses.
void putAt(FrameInfo& info, size_t pos, const void* v, size_t n) { std::memcpy(reinterpret_cast<uint8_t*>(&info) + pos, v, n); }

// A time that cannot be converted is printed as plain nanoseconds. The formatted form normally
// takes 29 characters plus the terminator.
void formatUtc(uint64_t ns, char* out, size_t cap)
{
    UtcTime t{};
    if (UtcTimeFromNs(ns, &t))
        std::snprintf(out, cap, "%04hu%02hu%02huT%02hu:%02hu:%02hu.%03hu.%03hu.%03hu", t.year, t.month, t.day, t.hour,
                      t.minute, t.second, t.millisecond, t.microsecond, t.nanosecond);
    else
        std::snprintf(out, cap, "%llu", static_cast<unsigned long long>(ns));
}

} // namespace

// Offsets count back from the end of the received data. Flags are only added to info.flag, so bits
// already set there remain.
void readGigeTrailer(const GDesc& d, const uint8_t* data, uint32_t length, FrameInfo& info)
{
    for (const GTrailerItem& t : d.trailer) {
        if (t.offset <= 0) continue;
        const uint32_t off = uint32_t(t.offset);
        // The item must lie inside the frame that came; a GPS record is
        // read only when all of it does.
        const uint32_t width = t.kind == kTrailerGps ? kGpsRecordBytes : trailerItemWidth(t.kind);
        // In 1000 bytes, an item at offset 24 with width 8 is read from 976 to 983. An offset
        // above the length would start before the data, and a width above the offset would run
        // past its end.
        if (off > length || width > off) continue;
        const uint8_t* p = data + length - off;
        uint32_t flag = 0;
        switch (t.kind) {
        case 0: putAt(info, 12, p, 4); flag = 0x1; break;
        case 1: {
            const uint64_t raw = rd64(p);
            uint64_t ts = raw;
            // tsclock is the divisor from ticks to the stored stamp: 1250000 ticks at 125 give
            // 10000. If it is not positive, the raw count is stored.
            if (d.tsclock > 0) {
                // A clock the description gives too fine for the count leaves
                // no time stamp: the quotient would not fit.
                const double us = double(raw) / d.tsclock;
                if (!(us < 18446744073709551616.0)) break;
                ts = uint64_t(us);
            }
            putAt(info, 16, &ts, 8);
            flag = 0x2;
            break;
        }
        case 2: putAt(info, 28, p, 4); flag = 0x4; break;
        case 3: putAt(info, 32, p, 2); flag = 0x8; break;
        case 4: putAt(info, 34, p, 2); flag = 0x10; break;
        case 5: putAt(info, 24, p, 4); flag = 0x20; break;
        case 6: putAt(info, 44, p, 4); flag = 0x80; break;
        case 7: putAt(info, 48, p, 8); flag = 0x80; break;
        // Kinds 8 and 9 set no flag, so info.flag does not tell whether these values arrived.
        case 8: putAt(info, 104, p, 4); break;
        case 9: putAt(info, 108, p, 4); break;
        case 10: putAt(info, 64, p, 4); flag = 0x100; break;
        case 11: putAt(info, 56, p, 8); flag = 0x100; break;
        case 12: putAt(info, 68, p, 4); flag = 0x100; break;
        case kTrailerGps:
            // The flag is set only if the record was accepted; onframe relies on it before
            // printing the position.
            if (ParseGpsRecord(&info, p)) flag = 0x40;
            break;
        default: break;
        }
        info.flag |= flag;
    }
}

// Asks front_ for an empty buffer, settles the frame length, then joins the packet payloads in the
// order given.
void GImpl::onSocketFrame(GPkt* const* packets, uint32_t count)
{
    FrontBuffer* fb = front_ ? front_(nullptr) : nullptr;
    if (!fb) return; // the device core counted the overflow
    uint64_t received = 0;
    for (uint32_t i = 0; i < count; ++i) received += packets[i]->payloadLength;
    // The total is summed in 64 bits and capped, so an oversized frame cannot wrap to a small
    // length that looks valid.
    const uint32_t length = fix_extrabytes(fb, uint32_t(std::min<uint64_t>(received, 0xFFFFFFFFu)));
    // fix_extrabytes has already handed the buffer back through done_, so it must not be touched
    // here.
    if (length == 0) return;
    uint8_t* dst = fb->block.get();
    uint32_t at = 0;
    for (uint32_t i = 0; i < count && at < length; ++i) {
        // Limits every copy to the accepted length, which fix_extrabytes has checked against the
        // buffer size.
        const uint32_t n = std::min(packets[i]->payloadLength, length - at);
        std::memcpy(dst + at, packets[i]->payload, n);
        at += n;
    }
    onframe(fb, length);
}

// The image is already in this buffer, so it is passed to front_ and nothing is copied.
void GImpl::onDriverFrame(FrontBuffer* buffer, uint32_t length)
{
    FrontBuffer* fb = front_ ? front_(buffer) : nullptr;
    if (!fb) return;
    const uint32_t l = fix_extrabytes(fb, length);
    if (l) onframe(fb, l);
}

// Accepts a frame by comparing its length with the image size computed from resolution, binning
// and pixel format. It returns 0 for a refused frame, after giving the buffer back as failed, so
// callers only have to stop.
uint32_t GImpl::fix_extrabytes(FrontBuffer* fb, uint32_t received)
{
    const GResolution* r = currentRes();
    uint32_t w = r ? r->width : 0, h = r ? r->height : 0;
    // The division comes before the mask, which rounds down to an even number: 1000 binned by 3
    // gives 333, then 332.
    if (binH > 1) w = w / binH & ~1u;
    if (binV > 1) h = h / binV & ~1u;
    const uint32_t image = imageBytesOf(w, h, fb->pixelFormat);
    const uint32_t extra = info_ ? info_->desc.extrabytes : 0;
    uint32_t length = 0;
    // Added in 64 bits so that the sum cannot wrap and match by accident.
    if (uint64_t(received) == uint64_t(image) + extra) {
        fb->extraBytes = extra;
        length = received;
    } else if (received >= image && received - image <= 8192) {
        // A surplus other than the described one is accepted up to 8192 bytes: with an image of
        // 10000 bytes, 10048 received leave 48 extra. Fewer bytes than the image leave length at
        // 0.
        fb->extraBytes = received - image;
        length = received;
    }
    // A frame the buffer cannot hold is refused as well.
    // The pipeline takes the frame's size from its frame information.
    fb->info.width = w;
    fb->info.height = h;
    if (length == 0 || length > fb->size) {
        ZTRACE_DEBUG("%s: bad length, frame = %u, extrabytes = %d, recv = %u", "fix_extrabytes", image, int(extra),
                     received);
        fb->extraBytes = 0;
        if (done_) done_(fb, false);
        return 0;
    }
    return length;
}

// Common end of both paths. The trailer is decoded first so that the exposure step and the
// receiver of the buffer find the frame information filled in.
void GImpl::onframe(FrontBuffer* fb, uint32_t length)
{
    FrameInfo& info = fb->info;
    const uint8_t* data = fb->block.get();
    if (fb->extraBytes > 0 && info_) readGigeTrailer(info_->desc, data, length, info);
    if (traceVerboseOn()) {
        const unsigned long long ts = info.timestamp;
        // GPS data is tested first because a frame may carry several flags and only one line is
        // traced.
        if (info.flag & 0x40) {
            char a[48], b[48];
            formatUtc(info.utcStart, a, sizeof a);
            formatUtc(info.utcEnd, b, sizeof b);
            trace_printf("%s: len = %u, seq = %u, ts = %llu, utcstart = %s, utcend = %s, longitude = %.6f, latitude = %.6f, "
                         "altitude = %.3f, satellite = %hu",
                         "onframe", length, info.seq, ts, a, b, info.longitude / 1e6, info.latitude / 1e6,
                         info.altitude / 1e3, info.satellites);
        } else if (info.flag & 0x80) {
            trace_printf("%s: len = %u, seq = %u, ts = %llu, fv = %llu, lum = %u", "onframe", length, info.seq, ts,
                         static_cast<unsigned long long>(info.focus), info.luminance);
        } else if (info.flag & 0x3) {
            // The three values occupy bytes 24 to 47 of the extra data, hence the minimum of 48.
            if ((traceFlags() & kTraceGigeDebug) && fb->extraBytes >= 48)
                trace_printf("%s: len = %u, seq = %u, ts = %llu, debug = %llu, %llu, %llu", "onframe", length, info.seq, ts,
                             static_cast<unsigned long long>(rd64(data + length - fb->extraBytes + 24)),
                             static_cast<unsigned long long>(rd64(data + length - fb->extraBytes + 32)),
                             static_cast<unsigned long long>(rd64(data + length - fb->extraBytes + 40)));
            else
                trace_printf("%s: len = %u, seq = %u, ts = %llu", "onframe", length, info.seq, ts);
        } else {
            trace_printf("%s: len = %u", "onframe", length);
        }
    }
    AutoExposureStep(fb);
    // Must stay last: this hands the buffer on, and it should not be used afterwards.
    if (done_) done_(fb, true);
}

} // namespace zedra
