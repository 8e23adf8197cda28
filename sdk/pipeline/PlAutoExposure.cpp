// The auto-exposure step on the grab thread, the setters of the controller's
// range and of the exposure time, and the marking of the measured rectangle.
#include "sdk/pipeline/PlAutoExposure.h"

#include "sdk/runtime/Trace.h"
#include "sdk/pipeline/FrameExposure.h"
#include "sdk/pipeline/PlGrabSteps.h"
#include "sdk/pipeline/PlStages.h"

#include <algorithm>

namespace zedra {

namespace {

// Runs the auto-exposure step for a frame: a brightness is taken from the camera's own figures or
// from the pixels, then handed to AutoExposureControl under engineLock. The resulting time and
// gain are compared with the last applied ones, and the decision travels in an AeOutcome so that
// PL_AutoExposure can run the callbacks after the lock is released. The setters change the same
// limits, last time and search state under that lock. The rectangle marking is separate and only
// inverts pixels of the output image.
bool isYuv(uint8_t f) { return f == 5 || f == 6 || f == 7 || f == 11; }

// What one step decided under the lock, acted on after it.
struct AeOutcome {
    // Zero raises no event; otherwise kEventAeStable or kEventAeOnceFailed.
    int code = 0;
    // Set when time or gain differs from the last applied pair; the gain below has a meaning only
    // then.
    bool apply = false;
    uint16_t gain = 0;
};

// The order of the tests is the priority: the peak measure for raw frames, then the camera's sums,
// then a mean chosen by pixel format. A result of -1 makes the caller skip the step.
template <typename T>
int measure(PlEngineT<T>* e, const void* data, const PlRect& rect, int w, int h) {
    const uint8_t f = e->pixelFormat;
    const uint8_t percent = e->setting.aePercent;
    const bool raw = IsRawPixelFormat(f);
    constexpr bool sixteen = sizeof(T) == 2;
    const auto* samples = static_cast<const T*>(data);
    // A percent of 0, or of 100 and more, selects the mean instead of the peak measure.
    if (percent >= 1 && percent <= 99 && raw) {
        // The choice is made at compile time because each kernel accepts only its own sample
        // pointer type.
        if constexpr (sixteen)
            return PeakAverageIntensityUshort(percent, w, h, rect, e->bitDepth, samples, e->aeHistogram.data());
        else
            return PeakAverageIntensityByte(percent, w, h, rect, samples, e->aeHistogram.data());
    }
    if (e->model && (e->model->flags & kModelIspSums))
        return GetAverageIntensityIsp(w, h, rect, e->model->maxBitDepth, data, f, sixteen);
    if (raw) {
        if constexpr (sixteen) return AvgIntensityUshort(w, h, rect, e->bitDepth, samples);
        else return AvgIntensityByte(w, h, rect, samples);
    }
    // YUV411 and YUV444 frames carry no luma the measure could read: their
    // brightness would always look black, so they are left out rather than
    // driven to the longest exposure.
    if (f == 6 || f == 11) return AvgIntensityYuv(w, h, rect, static_cast<const uint8_t*>(data), e->lumaOffset, f);
    // Formats 6 and 11 have returned above, so only 5 and 7 end here.
    if (isYuv(f)) return -1;
    if (f == 9) return AvgIntensityGmcy(w, h, rect, static_cast<const uint8_t*>(data));
    // The 16-bit engine measures this format at a fixed depth of 12, whatever bitDepth says; the
    // 8-bit engine reads it like format 9.
    if (f == 10) {
        if constexpr (sixteen) return AvgIntensityGmcy(w, h, rect, 12, samples);
        else return AvgIntensityGmcy(w, h, rect, static_cast<const uint8_t*>(data));
    }
    return -1; // RGB888 without the camera's sums
}

template <typename T>
AeOutcome autoExposure(PlEngineT<T>* e, const void* data, const PlRect* roi, const FrameInfo* frame) {
    AeOutcome out;
    int brightness;
    if (e->deviceMeasuresBrightness) {
        if (!frame) return out;
        const uint8_t percent = e->setting.aePercent;
        // The cap is applied while the value is still unsigned, so a huge reading becomes 255 and
        // not a negative int.
        brightness = int(std::min<uint32_t>(percent >= 1 && percent <= 99 ? framePeakBrightness(*frame)
                                                                         : frameMeanBrightness(*frame),
                                            255));
    } else {
        if (!data) return out;
        PlRect rect = e->aeRectPx;
        int w = e->width, h = e->height;
        if (roi) {
            // A rectangle that reaches outside the region is refused rather than clipped, and no
            // control step is taken.
            if (rect.left < roi->left || rect.right > roi->right || rect.top < roi->top || rect.bottom > roi->bottom) {
                ZTRACE_DEBUG("%s: bad roi, ae = [%d, %d, %d, %d], roi = [%d, %d, %d, %d]", "AutoExposure", rect.left,
                             rect.top, rect.right, rect.bottom, roi->left, roi->top, roi->right, roi->bottom);
                return out;
            }
            // The data starts at the region's corner: with roi.left = 600, a rectangle edge at 700
            // becomes 100, and the frame size becomes that of the region.
            rect = {rect.left - roi->left, rect.top - roi->top, rect.right - roi->left, rect.bottom - roi->top};
            w = roi->right - roi->left;
            h = roi->bottom - roi->top;
        }
        brightness = measure(e, data, rect, w, h);
        if (brightness < 0) return out;
    }

    // Locked only now, so that scanning the pixels does not hold up the setters.
    std::lock_guard lock(e->engineLock);
    auto& s = e->setting;
    // Kept to recognise below that this step brought the status back to 0.
    const int32_t before = e->aeStatus;
    const int r = AutoExposureControl(e, brightness, frame);
    if (r == kAeStable && s.aeMode == 1 && e->aeThreshold != s.aeThldTrigger) {
        ZTRACE_DEBUG("%s: conv, old = %d, new = %d", "AutoExposure", int(e->aeThreshold), int(s.aeThldTrigger));
        e->aeThreshold = s.aeThldTrigger;
    }
    // A frame that does not show the current settings yet says nothing about stability, so
    // kAeNotReady leaves the flag alone.
    if (r == kAeStable) e->aeStable = 1;
    else if (r != kAeNotReady) e->aeStable = 0;
    // A once run switches itself off when it ends, either way, and PL_AutoExposure then returns
    // early on later frames. In the other modes every stable step reports the event again.
    if (s.aeMode == 2) {
        if (r == kAeStable || r == kAeGaveUp) {
            s.aeMode = 0;
            out.code = r == kAeStable ? kEventAeStable : kEventAeOnceFailed;
        }
    } else if (r == kAeStable) {
        out.code = kEventAeStable;
    }

    // The last applied values are compared and updated under the lock as
    // well: PL_SetExpoTime writes them from other threads.
    if (s.expoTime == e->lastTime && s.gain == e->lastGain) {
        ZTRACE_DEBUG("%s: idle, %u, %hu", "PL_AutoExposure", s.expoTime, s.gain);
        // When the status has just returned to 0 with nothing to apply, the count starts one short
        // of the interval, at 2 for the default of 3, instead of at 0.
        if (e->aeStatus == 0 && before != 0)
            e->aeFrameCount = int32_t(e->model ? e->model->aeFrameInterval : 3) - 1;
    } else {
        ZTRACE_DEBUG("%s: call, new = %u, %hu, old = %u, %hu", "PL_AutoExposure", s.expoTime, s.gain, e->lastTime,
                     e->lastGain);
        // Recorded before the callback runs, so the next step compares against what was requested
        // here.
        e->lastTime = s.expoTime;
        e->lastGain = s.gain;
        e->aeFrameCount = 0;
        out.apply = true;
        // Copied out because the setting may change once the lock is released.
        out.gain = s.gain;
    }
    return out;
}

template <typename T>
void invertRect(PlEngineT<T>* e, T* image, int w, int h) {
    PlRect r = e->aeRectPx;
    // The shift into the region is in unbinned pixels, so it has to come before the division by
    // the binning factor.
    if (const PlRect* roi = e->frameRoi) r = {r.left - roi->left, r.top - roi->top, r.right - roi->left, r.bottom - roi->top};
    if (e->frameBinning > 1) {
        const int b = e->frameBinning;
        r = {r.left / b, r.top / b, r.right / b, r.bottom / b};
    }
    // Right and bottom are exclusive; clipping keeps the loops inside the image.
    const int x0 = std::max(r.left, 0), x1 = std::min(r.right, w);
    const int y0 = std::max(r.top, 0), y1 = std::min(r.bottom, h);
    if (x0 >= x1 || y0 >= y1) return;
    const int bpp = e->bytesPerPixel;
    // With four samples per pixel, the fourth stays unchanged.
    const int channels = std::min(bpp, 3);
    const size_t pitch = OutputPitch<T>(w, bpp) / sizeof(T);
    // The operand of ~ is promoted to int, so the outer cast is needed to get 255 or 65535.
    const T full = T(~T(0));
    for (int y = y0; y < y1; ++y) {
        // Rows are stored bottom-up: for h = 480, image row 0 is stored row 479.
        T* row = image + size_t(h - 1 - y) * pitch;
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < channels; ++c) row[size_t(x) * bpp + c] = T(full - row[size_t(x) * bpp + c]);
    }
}

template <typename T>
void showAeRect(PlEngineT<T>* e, T* image, int w, int h) {
    // Rejected calls return before the counter moves, so they do not disturb the blinking.
    if (!e || !image || w <= 0 || h <= 0) return;
    // Marked on three frames out of four, so the rectangle blinks.
    if (e->overlayCount++ % 4 == 0) return;
    invertRect(e, image, w, h);
}

} // namespace

// Runs no callback and does not look at the mode; the engine must not be null.
template <typename T>
int AutoExposure(PlEngineT<T>* e, const void* data, const PlRect* roi, const FrameInfo* frame) {
    return autoExposure(e, data, roi, frame).code;
}

template <typename T>
void PL_AutoExposure(PlEngineT<T>* e, const void* data, const PlRect* roi, const FrameInfo* frame) {
    if (!e) return;
    {
        // The mode is switched from API threads under the lock.
        std::lock_guard lock(e->engineLock);
        // The scope ends here because autoExposure takes the same lock itself.
        if (e->setting.aeMode == 0) return;
    }
    // Exposure and gain must not be moved by this step while correction frames are being captured.
    if (e->ffc.capturing || e->dfc.capturing || e->fpnc.capturing) return;
    const AeOutcome o = autoExposure(e, data, roi, frame);
    // The new exposure is applied before the event is announced, both without holding engineLock.
    if (o.apply) e->callbacks.exposureApply(o.gain);
    if (o.code != 0) e->callbacks.eventNotify(uint32_t(o.code));
}

// Each limit is handled on its own, so a refused one does not stop the others.
template <typename T>
void PL_SetAutoExpoRange(PlEngineT<T>* e, uint32_t maxTime, uint32_t minTime, uint16_t maxGain, uint16_t minGain) {
    if (!e) return;
    const PlModelInfo* m = e->model;
    const bool gainRange = m && m->hasGainRange();
    std::lock_guard lock(e->engineLock);
    if (maxTime) {
        // With a device range of 10 to 1000, a request of 5000 is stored as 1000, while 5 lies
        // below the range and leaves the old limit.
        const uint32_t v = std::min(maxTime, e->devMaxTime);
        if (v >= e->devMinTime) e->aeMaxTime = v;
    }
    if (maxGain && gainRange) {
        const uint16_t v = std::min(maxGain, m->gainMax);
        if (v >= m->gainMin) e->aeMaxGain = v;
    }
    if (minTime) {
        // The mirror case: with the same range, 5 is raised to 10 and 2000 is ignored.
        const uint32_t v = std::max(minTime, e->devMinTime);
        if (v <= e->devMaxTime) e->aeMinTime = v;
    }
    if (minGain && gainRange) {
        const uint16_t v = std::max(minGain, m->gainMin);
        if (v <= m->gainMax) e->aeMinGain = v;
    }
    ZTRACE_DEBUG("%s: %u, %u, %hu, %hu", "PL_SetAutoExpoRange", e->aeMinTime, e->aeMaxTime, e->aeMinGain,
                 e->aeMaxGain);
}

template <typename T>
int PL_SetExpoTime(PlEngineT<T>* e, uint32_t t) {
    ZTRACE_DEBUG("%s: %u", "PL_SetExpoTime", t);
    if (!e) return 0;
    // std::clamp needs its low bound not above the high one; the inner max ensures that even if
    // the device limits are reversed, and the result is then devMinTime.
    const uint32_t v = std::clamp(t, e->devMinTime, std::max(e->devMinTime, e->devMaxTime));
    std::lock_guard lock(e->engineLock);
    // Written together with the setting, so the next step sees this time as already applied.
    e->lastTime = v;
    e->aeFrameCount = 0;
    e->aeStatus = 0;
    e->setting.expoTime = v;
    return 0;
}

void ShowAeRectByte(PlEngine8* e, uint8_t* image, int w, int h) { showAeRect(e, image, w, h); }
void ShowAeRectUshort(PlEngine16* e, uint16_t* image, int w, int h) { showAeRect(e, image, w, h); }

#define ZEDRA_INSTANTIATE(T)                                                                       \
    template int AutoExposure<T>(PlEngineT<T>*, const void*, const PlRect*, const FrameInfo*);     \
    template void PL_AutoExposure<T>(PlEngineT<T>*, const void*, const PlRect*, const FrameInfo*); \
    template void PL_SetAutoExpoRange<T>(PlEngineT<T>*, uint32_t, uint32_t, uint16_t, uint16_t);   \
    template int PL_SetExpoTime<T>(PlEngineT<T>*, uint32_t);
// Makes the templates linkable for both sample types, as their bodies are visible only here.
ZEDRA_INSTANTIATE(uint8_t)
ZEDRA_INSTANTIATE(uint16_t)
#undef ZEDRA_INSTANTIATE

} // namespace zedra
