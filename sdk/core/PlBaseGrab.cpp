// The processing settings' share of the way from the device to a frame:
// front-buffer preparation, one traced grab, defect repair and the automatic-
// exposure step on a raw frame, the camera's level range from a frame
// trailer, and the frame-size rule of the front buffers.
#include "sdk/runtime/Trace.h"
#include "sdk/core/DefectTable.h"
#include "sdk/core/FrameBuffers.h"
#include "sdk/core/FrameTime.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/PixelFormats.h"
#include "sdk/core/PlBase.h"
#include "sdk/pipeline/PlEngine.h"
#include "sdk/pipeline/PlGrabSteps.h"
#include "sdk/usb/Cam.h"
#include "sdk/usb/ModelTable.h"

#include <cstdio>

namespace zedra {

namespace {
// Frames in these two codes hold packed samples: frameBytes rounds their size up to a multiple of
// 16 bytes, and AutoExposureStep leaves their defects for a later step.
constexpr uint8_t kRaw12Pack = 12, kRaw10Pack = 19;
constexpr uint64_t kHwLevelRange = 1ull << 41;

// A code beyond the format table counts as not wide, so the table is not read out of range and
// such a frame takes the 8-bit path.
bool wideFormat(uint8_t f) { return f < kPixelFormatCount && pixelFormatInfo(f).bits > 8; }

void formatUtc(uint64_t ns, char (&out)[48])
{
    UtcTime t{};
    if (UtcTimeFromNs(ns, &t))
        std::snprintf(out, sizeof out, "%04hu%02hu%02huT%02hu:%02hu:%02hu.%03hu.%03hu.%03hu", t.year, t.month, t.day,
                      t.hour, t.minute, t.second, t.millisecond, t.microsecond, t.nanosecond);
    else
        std::snprintf(out, sizeof out, "%llu", static_cast<unsigned long long>(ns));
}

FrontBuffer::Rect fromCam(const CamRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// The window is set and smaller than the full frame.
bool smallerThan(const FrontBuffer::Rect& r, int32_t w, int32_t h)
{
    // All four edges at zero mean that no window is set, which is not the same as an empty window.
    if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) return false;
    // One shorter side is enough: 1920x1080 within 1920x1200 counts as smaller.
    return r.right - r.left < w || r.bottom - r.top < h;
}
} // namespace

// Computes the buffer size from the window when frameRoiFlag is set, otherwise from the given
// size. For 300 pixels, packed 12-bit needs 450 bytes and rounds up to 464; packed 10-bit needs
// 375 and rounds up to 384.
uint32_t FrontBuffer::frameBytes(int32_t width, int32_t height) const
{
    uint64_t area = frameRoiFlag ? uint64_t(int64_t(frameRoi.right - frameRoi.left) * (frameRoi.bottom - frameRoi.top))
                                 : uint64_t(int64_t(width) * height);
    // A rectangle with one pair of edges reversed gives a negative area; without this it would
    // turn into a huge unsigned size.
    if (int64_t(area) < 0) area = 0;
    uint64_t bytes;
    if (pixelFormat == 7 || pixelFormat == 8) bytes = 3 * area;
    else if (pixelFormat == kRaw12Pack) bytes = (3 * area / 2 + 15) & ~uint64_t(15);
    else if (pixelFormat == kRaw10Pack) bytes = (10 * area / 8 + 15) & ~uint64_t(15);
    else if (wideFormat(pixelFormat) || pixelFormat == 6 || pixelFormat == 11) bytes = 2 * area;
    else bytes = area;
    // The extra bytes come after the rounding, so the total need not be a multiple of 16.
    return uint32_t(bytes + extraBytes);
}

// Gives the current resolution's size after the device's own binning. An index out of range falls
// back to resolution 0, and without model information the size is 0x0.
void PlBase::fullSize(int32_t& w, int32_t& h) const
{
    const uint32_t r = resolution < ZEDRACAM_MAX_RES ? resolution : 0;
    w = int32_t(info_ ? info_->res[r].width : 0);
    h = int32_t(info_ ? info_->res[r].height : 0);
    const uint8_t bh = device_ ? device_->binH : 1, bv = device_ ? device_->binV : 1;
    // The division binds before the mask, so the binned size is rounded down to an even number:
    // 1936 / 3 = 645 becomes 644. An unbinned size is left as it is.
    if (bh > 1) w = w / bh & ~1;
    if (bv > 1) h = h / bv & ~1;
}

// Records window, format and an empty frame description in the buffer before a grab. frameBytes,
// the defect repair and the exposure step later rely on these values rather than on the current
// settings.
void PlBase::PrepareFrontBuffer(FrontBuffer* fb)
{
    if (!fb) return;
    if (device_) {
        fb->sensorWindow = fromCam(device_->window);
        fb->frameRoi = fromCam(device_->frameRoi);
        // A pending window is written from here only for models that are neither network nor
        // grabber ones. The mark is cleared first, so one request leads to one write.
        if (!(info_->flag & (mflag::kNetwork | mflag::kGrabber)) && device_->windowPending) {
            device_->windowPending = 0;
            device_->bWriteRoi(device_->frameRoi);
        }
    }
    int32_t w, h;
    fullSize(w, h);
    fb->roiFlag = smallerThan(fb->sensorWindow, w, h);
    if (fb->roiFlag) fb->frameRoiFlag = smallerThan(fb->frameRoi, w, h);
    fb->pixelFormat = pixelFormat_;
    // grabInto fills the description only on success, so clearing it here keeps a failed grab from
    // showing the previous frame's data.
    fb->info = ::FrameInfo{};
}

int32_t PlBase::GrabFrame(FrontBuffer* fb, int32_t width, int32_t height, void* stop)
{
    if (!fb) return -1;
    return grabInto(fb->block.get(), fb->info, width, height, stop);
}

// Passes a result of zero or below straight back, with the counter and the description untouched.
// Only a positive result counts as a frame.
int32_t PlBase::grabInto(void* data, ::FrameInfo& info, int32_t width, int32_t height, void* stop)
{
    const int32_t r = GrabOne(data, width, height, stop);
    if (r <= 0) {
        ZTRACE_VERBOSE("%s: %d", "GrabFrame", r);
        return r;
    }
    ++frameCounter;
    // Comes before the trace check, because callers need the description whether or not tracing is
    // on.
    GrabbedInfo(data, width, height, info);
    if (!traceVerboseOn()) return r;
    const unsigned long long ts = info.timestamp;
    // The richest description wins: position data first, then focus data, then a bare sequence
    // number or timestamp. Each branch prints only fields that its flag announces, besides the
    // sequence and time.
    if (info.flag & ZEDRACAM_FRAMEINFO_GPS) {
        char start[48], end[48];
        formatUtc(info.utcStart, start);
        formatUtc(info.utcEnd, end);
        // Position is held in integers: a longitude of 12345678 prints as 12.345678, and an
        // altitude of 1500 as 1.500.
        trace_printf("%s: %u, seq = %u, ts = %llu, utcstart = %s, utcend = %s, longitude = %.6f, latitude = %.6f, "
                     "altitude = %.3f, satellite = %hu",
                     "GrabFrame", frameCounter, info.seq, ts, start, end, info.longitude / 1e6, info.latitude / 1e6,
                     info.altitude / 1e3, info.satellites);
    } else if (info.flag & ZEDRACAM_FRAMEINFO_FOCUS) {
        trace_printf("%s: %u, seq = %u, ts = %llu, fv = %llu, lum = %u", "GrabFrame", frameCounter, info.seq, ts,
                     static_cast<unsigned long long>(info.focus), info.luminance);
    } else if (info.flag & (ZEDRACAM_FRAMEINFO_SEQ | ZEDRACAM_FRAMEINFO_TIMESTAMP)) {
        // A frame without any of these flags is traced only at every hundredth count, to keep the
        // log short.
        trace_printf("%s: %u, seq = %u, ts = %llu", "GrabFrame", frameCounter, info.seq, ts);
    } else if (frameCounter % 100 == 0) {
        trace_printf("%s: %u", "GrabFrame", frameCounter);
    }
    return r;
}

// A stored value of 1 forces true and -1 forces false. Any other value gives true unless raw
// output is on without negativeRaw. With no store the answer is true.
bool PlBase::IspCondition() const
{
    const int32_t isp = store_ ? store_->ispEnable() : 0;
    const bool plainRaw = store_ && store_->rawOutput && !store_->negativeRaw;
    return isp == 1 || (isp != -1 && !plainRaw);
}

bool PlBase::defectListForm() const { return IspCondition(); }

// Repairs the samples in place, using the defect list for the current resolution, list form and
// skip setting. Without data, a table or a matching engine the samples stay as they are.
void PlBase::DefectCorrectSamples(void* data, uint8_t format, const PlRect* roi, uint32_t frameWidth,
                                  uint32_t frameHeight)
{
    if (!data || !defects_ || !defects_->present()) return;
    const DefectList* table = defects_->DefectListFor(resolution, defectListForm(), skip != 0);
    if (!table || table->count <= 0) return;
    const uint32_t r = resolution < ZEDRACAM_MAX_RES ? resolution : 0;
    // These are the unbinned dimensions, unlike those from fullSize, because the table's
    // coordinates refer to them.
    const int32_t w = int32_t(info_ ? info_->res[r].width : 0), h = int32_t(info_ ? info_->res[r].height : 0);
    // The table is in the resolution's pixels: a frame binned by the device
    // (or otherwise of another size) has other coordinates.
    if (!roi && frameWidth && frameHeight && (int32_t(frameWidth) != w || int32_t(frameHeight) != h)) return;
    if (roi && (roi->left < 0 || roi->top < 0 || roi->right > w || roi->bottom > h)) return;
    // The sample width must match the engine's type, since the data pointer is cast to it. A wide
    // frame without a 16-bit engine is left alone rather than read as bytes.
    if (plModel_.maxBitDepth > 8 && e16_ && wideFormat(format))
        PL_DefectCorrect(e16_, table, w, h, static_cast<uint16_t*>(data), roi);
    else if (e8_ && !wideFormat(format))
        PL_DefectCorrect(e8_, table, w, h, static_cast<uint8_t*>(data), roi);
}

// Must follow the grab, because the size check in DefectCorrectSamples uses the width and height
// that GrabbedInfo filled in. The window is passed only when it is really smaller than the frame.
void PlBase::DefectCorrectFrame(FrontBuffer* fb)
{
    if (!fb) return;
    const PlRect roi{fb->frameRoi.left, fb->frameRoi.top, fb->frameRoi.right, fb->frameRoi.bottom};
    DefectCorrectSamples(fb->block.get(), fb->pixelFormat, fb->frameRoiFlag ? &roi : nullptr, fb->info.width,
                         fb->info.height);
}

void PlBase::AutoExposureStep(FrontBuffer* fb)
{
    if (!fb) return;
    // Packed frames are repaired once unpacked (raw preparation).
    if (fb->pixelFormat != kRaw12Pack && fb->pixelFormat != kRaw10Pack) DefectCorrectFrame(fb);
    // Placed after the repair, so triggered frames are still corrected even when they do not drive
    // the exposure.
    if (!aeInTrigger && device_ && device_->triggerMode) return;
    PlRect rect{};
    const PlRect* roi = nullptr;
    if (fb->frameRoiFlag) {
        rect = {fb->frameRoi.left, fb->frameRoi.top, fb->frameRoi.right, fb->frameRoi.bottom};
        if (upsideDown) {
            int32_t w, h;
            fullSize(w, h);
            // Mirrors the window vertically; the old top is saved because the next line overwrites
            // it. With a height of 1000, rows 100 to 300 become 700 to 900.
            const int32_t top = rect.top;
            rect.top = h - rect.bottom;
            rect.bottom = h - top;
        }
        roi = &rect;
    }
    if (plModel_.maxBitDepth > 8 && e16_ && wideFormat(fb->pixelFormat))
        PL_AutoExposure(e16_, fb->block.get(), roi, &fb->info);
    else if (e8_ && !wideFormat(fb->pixelFormat))
        PL_AutoExposure(e8_, fb->block.get(), roi, &fb->info);
}

// Reads the range that the camera appends after the pixels and gives it to the engine. It checks
// no buffer length, so the caller must ensure that at least 2130 bytes follow the last sample.
template <typename E>
void PlBase::levelRangeFromTrailer(const uint8_t* data, const PlRect* roi, int32_t width, int32_t height, E* e,
                                   const EventHook& post, size_t sampleBytes)
{
    if (!data || !e) return;
    if (roi) {
        width = roi->right - roi->left;
        height = roi->bottom - roi->top;
    }
    if (width <= 0 || height <= 0) return;
    // The factors are widened before multiplying, so a large frame does not overflow 32 bits. For
    // 640x480 in one-byte samples the trailer starts at byte 307200.
    const uint8_t* trailer = data + size_t(width) * size_t(height) * sampleBytes;
    // Bit 0 of this byte tells whether the trailer carries a range; if it is clear, the present
    // range stays.
    if (!(trailer[2129] & 1)) return;
    uint8_t low = trailer[2112], high = trailer[2120];
    // An empty or reversed pair is replaced by the full range, so the engine gets low below high.
    if (low >= high) low = 0, high = 255;
    for (int i = 0; i < 4; ++i) {
        e->setting.levelLow[i] = low;
        e->setting.levelHigh[i] = high;
    }
    // Posted after the engine's levels are set, so a listener that reads them finds the new ones.
    if (post) post(12, 0, nullptr);
    const uint16_t lows[4] = {low, low, low, low}, highs[4] = {high, high, high, high};
    SaveLevelRange(lows, highs);
}

void PlBase::LevelRangeFromTrailer8(const uint8_t* data, const PlRect* roi, int32_t width, int32_t height,
                                    PlEngine8* e, const EventHook& post)
{
    if (info_ && (info_->flag & kHwLevelRange)) levelRangeFromTrailer(data, roi, width, height, e, post, 1);
}

// Two bytes per sample only move the trailer's start; the levels themselves are still single
// bytes, 0 to 255.
void PlBase::LevelRangeFromTrailer16(const uint8_t* data, const PlRect* roi, int32_t width, int32_t height,
                                     PlEngine16* e, const EventHook& post)
{
    if (info_ && (info_->flag & kHwLevelRange)) levelRangeFromTrailer(data, roi, width, height, e, post, 2);
}

// Uses the size from the frame's description, so it must run after a successful grab. The 2130 in
// the check is the last trailer byte read, 2129, plus one.
void PlBase::LevelRangeFromFrame(const FrontBuffer* fb)
{
    if (!fb || !fb->block || !(info_ && (info_->flag & kHwLevelRange))) return;
    const int32_t w = int32_t(fb->info.width), h = int32_t(fb->info.height);
    const size_t sample = wideFormat(fb->pixelFormat) ? 2 : 1;
    // A frame without its trailer (a short read, a device that sends none)
    // leaves the range alone rather than reading past the buffer.
    if (w <= 0 || h <= 0 || fb->size < size_t(w) * size_t(h) * sample + 2130) return;
    if (sample == 2 && e16_)
        LevelRangeFromTrailer16(fb->block.get(), nullptr, w, h, e16_, postEvent);
    else if (sample == 1 && e8_)
        LevelRangeFromTrailer8(fb->block.get(), nullptr, w, h, e8_, postEvent);
}

// The order of the tests matters: the counter advances only in mode 1, and only the call that
// brings it to 2 stores a range. Later trailers change nothing in the store.
void PlBase::SaveLevelRange(const uint16_t* low, const uint16_t* high)
{
    // A one-shot request keeps the second trailer's values as a fixed range.
    if (levelRangeMode != 1 || ++levelRangeOnce != 2 || !store_) return;
    ZTRACE_DEBUG("%s: low = (%hu, %hu, %hu, %hu), high = (%hu, %hu, %hu, %hu)", "SaveLevelRange", low[0], low[1],
                 low[2], low[3], high[0], high[1], high[2], high[3]);
    store_->putLevelRange(0, low, high);
}

} // namespace zedra
