// Status, capture start and the per-frame capture and apply steps of the
// three corrections. Each capture sees the frame as it is where its own
// correction applies: flat frames raw, dark frames after the flat field,
// fixed-pattern frames after both.
#include "sdk/pipeline/PlCorrection.h"

#include "sdk/kernels/CorrectionKernels.h"
#include "sdk/kernels/PixelKernels.h"
#include "sdk/pipeline/PlStages.h"
#include "sdk/runtime/ProcessConfig.h"
#include "sdk/runtime/Trace.h"

#include <cstring>

namespace zedra {

namespace {

// Learns correction data by summing frames, then applies it to later frames.
// PL_StartCorrectionCapture arms a CorrectionState; each frame that passes the stage's checks is
// added to its 32-bit sums, and the frame that reaches framesToAverage turns the sums into planes
// and sets present. Raw and mono frames use the single plane, colour frames the three colour
// planes, while both share the sums, counters and flags. Status calls and capture steps of one
// correction meet under its mutex, and notifications go out after that mutex is released. Status 1
// is refused until present is set.
constexpr uint32_t kDiscard = 0xFFFFFFFFu;
constexpr uint32_t kMarkedDarkFrame = 0x200; // FrameInfo flag of a frame taken with the shutter closed

// The callbacks are optional, and calling an empty std::function would throw
// std::bad_function_call.
void notify(const std::function<void()>& fn) {
    if (fn) fn();
}

// Buffers are sized for the engine's full frame, not the current one, so a smaller frame fits
// without another size. The casts come before the product, so it is not computed in int.
template <typename T>
size_t maxSamples(const PlEngineT<T>* e) {
    return size_t(e->width) * size_t(e->height);
}

// A frame the planes can hold (frames are never larger than the engine's).
template <typename T>
bool fits(const PlEngineT<T>* e, int w, int h) {
    return w > 0 && h > 0 && w <= e->width && h <= e->height;
}

// Byte position of red within a pixel: 2 in B,G,R order, 0 in R,G,B order. Green is at 1 in both.
int redIndex(const PlEngine8* e) { return e->colorBgr ? 2 : 0; }

// Describes a packed colour frame to the kernels. A pixel counts as at least 3 bytes, and rows are
// padded to a multiple of 4: with w = 5 and 3 bytes per pixel, 15 + 3 = 18 is masked down to a
// stride of 16.
ColorFrame colorFrame(const PlEngine8* e, uint8_t* px, int w, int h) {
    const int bpp = e->bytesPerPixel < 3 ? 3 : e->bytesPerPixel;
    return {px, w, h, (size_t(w) * bpp + 3) & ~size_t(3), bpp, redIndex(e)};
}

// The shared frame of every capture step: take the lock, add the frame,
// finish after the last one, release, notify.
template <typename T, typename D, typename Add, typename Finish>
void captureStep(PlEngineT<T>* e, CorrectionState<D>& s, std::mutex& m, const std::function<void()>& done,
                 size_t sumCount, Add add, Finish finish) {
    {
        // The lock covers the adding and the finishing together, so a status call from another
        // thread sees the counters, flags and sums either before or after a whole frame.
        std::lock_guard lock(m);
        // Frames outside a capture leave here without a notification. When the sums cannot be had,
        // the frame is not counted and capturing stays set, so the next frame tries again.
        if (!s.capturing || !s.sums.ensure(sumCount)) return;
        add(s.sums.data());
        ++s.framesAccumulated;
        // The count can be 0 here, because discarding existing data resets it while a capture may
        // still be running. The next frame then ends that capture: 1 >= 0 holds, and the divisor
        // falls back to 1, which matches the single frame in the sums.
        if (s.framesAccumulated >= s.framesToAverage) {
            finish(s.sums.data(), s.framesToAverage ? s.framesToAverage : 1u);
            // Cleared whether or not finish produced data. If it did not, present keeps its former
            // value, so the end of a capture alone does not mean that data exist.
            s.capturing = false;
        }
    }
    (void)e;
    // Sent for each frame added, not just the last, so a listener can follow the progress. The
    // mutex is not recursive: a callback that asks for PL_CorrectionStatus on this thread would
    // deadlock if the lock were still held.
    notify(done);
}

// Mono frames get the default classes and pattern is not read; Bayer frames are classed by the
// colour table and the pattern.
template <typename T>
SampleClasses classesOf(const PlEngineT<T>* e, uint8_t pattern, bool mono) {
    if (mono) return SampleClasses{};
    return BayerClasses(e->bayerColorTable, pattern);
}

// Samples are summed packed, w * h in a row without padding, so the same index means the same
// pixel only while the frame size stays the same during a capture. The frame count is not handed
// to the gains kernel, unlike in the dark and fixed-pattern captures.
template <typename T>
void ffcCapture(PlEngineT<T>* e, const T* v, int w, int h, uint8_t pattern, bool mono) {
    if (!fits(e, w, h)) return;
    const size_t n = size_t(w) * h;
    captureStep(e, e->ffc, e->ffcLock, e->callbacks.ffcNotify, maxSamples(e),
                [&](uint32_t* sums) { AccumulatePlane(sums, v, n); },
                [&](const uint32_t* sums, uint32_t) {
                    if (!e->ffc.plane.ensure(maxSamples(e))) return;
                    // present is set only when the kernel reports success; a false result leaves
                    // the flag as it was.
                    if (FfcGainsPlane(sums, w, h, classesOf(e, pattern, mono), e->bitDepth, e->ffc.plane.data()))
                        e->ffc.present = true;
                });
}

template <typename T>
void dfcCapture(PlEngineT<T>* e, const T* v, int w, int h, uint8_t pattern, const FrameInfo* info) {
    if (!fits(e, w, h)) return;
    // When only marked frames are wanted, a frame without info or without the flag is passed over
    // before captureStep, so it neither counts towards the average nor sends a notification.
    if (e->dfcMarkedFramesOnly && !(info && (info->flag & kMarkedDarkFrame))) return;
    const size_t n = size_t(w) * h;
    captureStep(e, e->dfc, e->dfcLock, e->callbacks.dfcNotify, maxSamples(e),
                [&](uint32_t* sums) { AccumulatePlane(sums, v, n); },
                [&](const uint32_t* sums, uint32_t frames) {
                    if (!e->dfc.plane.ensure(maxSamples(e))) return;
                    DarkPlane(sums, n, frames, e->dfc.plane.data());
                    e->dfc.present = true;
                    // The hot pixels are those of this dark frame only; the
                    // list is read on this same thread by the repair.
                    e->hotPixels.clear();
                    // Mono samples all weigh the same. Bayer samples get the usual luma weights by
                    // colour: class 1 is green, and red is 2 or 0 depending on the byte order.
                    // With colorBgr set, classes 2,1,1,0 give 0.299, 0.587, 0.587, 0.114.
                    double weights[4] = {1, 1, 1, 1};
                    if (!e->mono()) {
                        const SampleClasses c = BayerClasses(e->bayerColorTable, pattern);
                        const int red = e->colorBgr ? 2 : 0;
                        for (int i = 0; i < 4; ++i)
                            weights[i] = c.of[i] == 1 ? 0.587 : c.of[i] == red ? 0.299 : 0.114;
                    }
                    // Works on the averaged plane just stored, not on the sums, so it has to
                    // follow DarkPlane.
                    DarkHotPixels(e->dfc.plane.data(), w, h, weights, e->bitDepth, e->hotPixels);
                });
}

template <typename T>
void fpncCapture(PlEngineT<T>* e, const T* v, int w, int h, uint8_t pattern, bool mono) {
    if (!fits(e, w, h)) return;
    const size_t n = size_t(w) * h;
    captureStep(e, e->fpnc, e->fpncLock, e->callbacks.fpncNotify, maxSamples(e),
                [&](uint32_t* sums) { AccumulatePlane(sums, v, n); },
                [&](const uint32_t* sums, uint32_t frames) {
                    if (!e->fpnc.plane.ensure(maxSamples(e))) return;
                    if (FpncOffsetsPlane(sums, w, h, classesOf(e, pattern, mono), frames, e->fpnc.plane.data()))
                        e->fpnc.present = true;
                });
}

// Gets all three planes or returns false. After false, out may be filled only in part and must not
// be used.
template <typename D>
bool colourPlanes(CorrectionState<D>& s, size_t n, D* out[3]) {
    for (int p = 0; p < 3; ++p) {
        if (!s.colour[p].ensure(n)) return false;
        out[p] = s.colour[p].data();
    }
    return true;
}

// The read-only counterpart of colourPlanes: it allocates nothing and returns false as soon as one
// plane has no data, which is how the apply stages skip a correction that has no colour data.
template <typename D>
bool colourReady(const CorrectionState<D>& s, const D* out[3]) {
    for (int p = 0; p < 3; ++p) {
        out[p] = s.colour[p].data();
        if (!out[p]) return false;
    }
    return true;
}

// Neither on nor present is tested here, and a discard clears those flags without touching the
// planes. A non-null plane therefore does not show that the correction is in use; that decision
// belongs to the caller.
template <typename T>
void ffcApply(PlEngineT<T>* e, T* v, int w, int h) {
    const uint32_t* gains = e->ffc.plane.data();
    if (!gains || !fits(e, w, h)) return;
    // These calls reach the kernels, not the stages of the same name below: the argument lists
    // differ. if constexpr drops the branch for the other sample width, whose pointer types would
    // not compile.
    if constexpr (sizeof(T) == 1) FfcApplyByte(uint32_t(w), uint32_t(h), v, e->bitDepth, gains, e->useSimd);
    else FfcApplyUshort(uint32_t(w), uint32_t(h), v, e->bitDepth, gains, e->useSimd);
}

template <typename T>
void dfcApply(PlEngineT<T>* e, T* v, int w, int h) {
    const T* dark = e->dfc.plane.data();
    if (!dark || !fits(e, w, h)) return;
    if constexpr (sizeof(T) == 1) DfcApplyByte(uint32_t(w), uint32_t(h), v, dark, e->useSimd);
    else DfcApplyUshort(uint32_t(w), uint32_t(h), v, dark, e->useSimd);
}

template <typename T>
void hotPixelRepair(PlEngineT<T>* e, T* v, int w, int h) {
    // Three conditions must hold: a dark capture has listed pixels, the camera setting has the
    // defect flag, and the process-wide switch is on.
    if (e->hotPixels.empty() || !(e->setting.flags & kFlagDefect) || !processConfig().enableDefect) return;
    // The step is 1 for mono and 2 for Bayer data, where the same colour repeats at every second
    // sample of a row or column.
    RepairHotPixels(v, w, h, e->mono() ? 1 : 2, e->hotPixels);
}

template <typename T>
void fpncApply(PlEngineT<T>* e, T* v, int w, int h) {
    const int32_t* off = e->fpnc.plane.data();
    if (!off || !fits(e, w, h)) return;
    FpncApplyPlane(v, size_t(w) * h, off, e->maxValue());
}

// D follows from the state argument, while T is named explicitly by the caller. Off succeeds even
// without data; on needs present.
template <typename T, typename D>
HRESULT setStatus(CorrectionState<D>& s, std::mutex& m, const std::function<void()>& done, const char* name,
                  uint32_t status) {
    ZTRACE_DEBUG("%s: 0x%08x", name, status);
    {
        std::lock_guard lock(m);
        if (status == 0) {
            s.on = false;
            return ZC_S_OK;
        }
        if (status == 1) {
            if (!s.present) return ZC_E_UNEXPECTED;
            s.on = true;
            return ZC_S_OK;
        }
        // For example, 0xFF000010 sets 16 frames. 0xFF000000 has a zero count and falls through to
        // the invalid-argument return, and the discard word fails the mask test, since masking it
        // gives 0xFFFFFF00. With at most 255 frames of 16-bit samples, a sum reaches 255 * 65535 =
        // 16,711,425, well within 32 bits.
        if ((status & 0xFFFFFF00u) == 0xFF000000u && (status & 0xFF)) {
            s.framesToAverage = uint8_t(status);
            return ZC_S_OK;
        }
        if (status != kDiscard) return ZC_E_INVALIDARG;
        // Sums taken before a discard (the frame geometry changes with it)
        // must not end up in the data of the running capture.
        if (s.capturing) {
            s.sums.zero();
            s.framesAccumulated = 0;
        }
        // Tested after the sums are reset, so a first capture still starts over although there are
        // no data to discard.
        if (!s.present) return ZC_S_FALSE;
        s.on = false;
        s.present = false;
        s.framesToAverage = 0;
        s.framesAccumulated = 0;
    }
    // Reached only when data were really discarded; the other outcomes return from inside the
    // block without a notification.
    notify(done);
    return ZC_S_OK;
}

} // namespace

template <typename T>
HRESULT PL_SetCorrectionStatus(PlEngineT<T>* e, Correction c, uint32_t status) {
    if (!e) return ZC_E_UNEXPECTED;
    // Indexed by the value of Correction, so the order must match the enum: Ffc, Dfc, Fpnc.
    static constexpr const char* kNames[] = {"PL_SetFfcStatus", "PL_SetDfcStatus", "PL_SetFpncStatus"};
    return withCorrection(e, c, [&](auto& s, std::mutex& m, const std::function<void()>& done, const char*) {
        const HRESULT hr = setStatus<T>(s, m, done, kNames[int(c)], status);
        return hr;
    });
}

template <typename T>
HRESULT PL_SetFfcStatus(PlEngineT<T>* e, uint32_t status) {
    return PL_SetCorrectionStatus(e, Correction::Ffc, status);
}
template <typename T>
HRESULT PL_SetDfcStatus(PlEngineT<T>* e, uint32_t status) {
    return PL_SetCorrectionStatus(e, Correction::Dfc, status);
}
template <typename T>
HRESULT PL_SetFpncStatus(PlEngineT<T>* e, uint32_t status) {
    return PL_SetCorrectionStatus(e, Correction::Fpnc, status);
}

// The engine must not be null; unlike the status setter, this does not check. on, present and the
// existing planes are left alone, so the old data stay in use until the last frame of the new
// capture replaces them.
template <typename T>
void PL_StartCorrectionCapture(PlEngineT<T>* e, Correction c) {
    withCorrection(e, c, [](auto& s, std::mutex& m, const std::function<void()>&, const char*) {
        std::lock_guard lock(m);
        // The count is 0 after a discard, and a capture then takes a single frame.
        if (!s.framesToAverage) s.framesToAverage = 1;
        s.framesAccumulated = 0;
        s.sums.zero();
        s.capturing = true;
        return 0;
    });
}

template <typename T>
int32_t PL_CorrectionStatus(PlEngineT<T>* e, Correction c) {
    return withCorrection(e, c, [](auto& s, std::mutex& m, const std::function<void()>&, const char*) {
        std::lock_guard lock(m);
        int32_t v = !s.present ? 0 : s.on ? 1 : 2;
        // With data on, 16 frames wanted and 3 summed, the result is 1 | 16 << 16 | 3 << 8 =
        // 0x100301.
        if (s.capturing) v |= int32_t(s.framesToAverage) << 16 | int32_t(s.framesAccumulated) << 8;
        return v;
    });
}

// The templates are defined in this source file, so other files can link to them only for the
// sample types instantiated here.
#define ZEDRA_INSTANTIATE(T)                                                          \
    template HRESULT PL_SetCorrectionStatus<T>(PlEngineT<T>*, Correction, uint32_t); \
    template HRESULT PL_SetFfcStatus<T>(PlEngineT<T>*, uint32_t);                     \
    template HRESULT PL_SetDfcStatus<T>(PlEngineT<T>*, uint32_t);                     \
    template HRESULT PL_SetFpncStatus<T>(PlEngineT<T>*, uint32_t);                    \
    template void PL_StartCorrectionCapture<T>(PlEngineT<T>*, Correction);            \
    template int32_t PL_CorrectionStatus<T>(PlEngineT<T>*, Correction);
ZEDRA_INSTANTIATE(uint8_t)
ZEDRA_INSTANTIATE(uint16_t)
#undef ZEDRA_INSTANTIATE

// Stages of the frame paths.

void FfcCaptureRawByte(PlEngine8* e, uint8_t* v, int w, int h, uint8_t pattern, const FrameInfo*) {
    ffcCapture(e, v, w, h, pattern, false);
}
void FfcCaptureRawUshort(PlEngine16* e, uint16_t* v, int w, int h, uint8_t pattern, const FrameInfo*) {
    ffcCapture(e, v, w, h, pattern, false);
}
// The pattern value 4 has no effect, because classesOf ignores the pattern when mono is true.
void FfcCaptureMonoByte(PlEngine8* e, uint8_t* v, int w, int h, const FrameInfo*) { ffcCapture(e, v, w, h, 4, true); }
void FfcCaptureMonoUshort(PlEngine16* e, uint16_t* v, int w, int h, const FrameInfo*) {
    ffcCapture(e, v, w, h, 4, true);
}
void FfcApplyByte(PlEngine8* e, uint8_t* v, int w, int h) { ffcApply(e, v, w, h); }
void FfcApplyUshort(PlEngine16* e, uint16_t* v, int w, int h) { ffcApply(e, v, w, h); }

void DfcCaptureByte(PlEngine8* e, uint8_t* v, int w, int h, uint8_t pattern, const FrameInfo* info) {
    dfcCapture(e, v, w, h, pattern, info);
}
void DfcCaptureUshort(PlEngine16* e, uint16_t* v, int w, int h, uint8_t pattern, const FrameInfo* info) {
    dfcCapture(e, v, w, h, pattern, info);
}
void DfcApplyByte(PlEngine8* e, uint8_t* v, int w, int h) { dfcApply(e, v, w, h); }
void DfcApplyUshort(PlEngine16* e, uint16_t* v, int w, int h) { dfcApply(e, v, w, h); }
void HotPixelRepairByte(PlEngine8* e, uint8_t* v, int w, int h) { hotPixelRepair(e, v, w, h); }
void HotPixelRepairUshort(PlEngine16* e, uint16_t* v, int w, int h) { hotPixelRepair(e, v, w, h); }

void FpncCaptureRawByte(PlEngine8* e, uint8_t* v, int w, int h, uint8_t pattern, const FrameInfo*) {
    fpncCapture(e, v, w, h, pattern, false);
}
void FpncCaptureRawUshort(PlEngine16* e, uint16_t* v, int w, int h, uint8_t pattern, const FrameInfo*) {
    fpncCapture(e, v, w, h, pattern, false);
}
void FpncCaptureMonoByte(PlEngine8* e, uint8_t* v, int w, int h, const FrameInfo*) {
    fpncCapture(e, v, w, h, 4, true);
}
void FpncCaptureMonoUshort(PlEngine16* e, uint16_t* v, int w, int h, const FrameInfo*) {
    fpncCapture(e, v, w, h, 4, true);
}
void FpncApplyByte(PlEngine8* e, uint8_t* v, int w, int h) { fpncApply(e, v, w, h); }
void FpncApplyUshort(PlEngine16* e, uint16_t* v, int w, int h) { fpncApply(e, v, w, h); }

// Colour frames (8-bit engine only): three sums per pixel in frame order.

void FfcCaptureColorByte(PlEngine8* e, uint8_t* px, int w, int h, const FrameInfo*) {
    if (!fits(e, w, h)) return;
    const ColorFrame f = colorFrame(e, px, w, h);
    // Asks for three times the sums of a raw capture, one per colour channel, in the same buffer
    // the raw path uses.
    captureStep(e, e->ffc, e->ffcLock, e->callbacks.ffcNotify, 3 * maxSamples(e),
                [&](uint32_t* sums) { AccumulateColor(sums, px, w, h, f.stride, f.bytesPerPixel); },
                [&](const uint32_t* sums, uint32_t) {
                    uint32_t* planes[3];
                    // The order matters: the kernel writes through planes, which are all set only
                    // once colourPlanes has returned true.
                    if (colourPlanes(e->ffc, maxSamples(e), planes) && FfcGainsColor(sums, w, h, f.redIndex, planes))
                        e->ffc.present = true;
                });
}

void DfcCaptureColorByte(PlEngine8* e, uint8_t* px, int w, int h, const FrameInfo* info) {
    if (!fits(e, w, h)) return;
    // The same test as in dfcCapture. This colour capture does not rebuild the hot pixel list.
    if (e->dfcMarkedFramesOnly && !(info && (info->flag & kMarkedDarkFrame))) return;
    const ColorFrame f = colorFrame(e, px, w, h);
    captureStep(e, e->dfc, e->dfcLock, e->callbacks.dfcNotify, 3 * maxSamples(e),
                [&](uint32_t* sums) { AccumulateColor(sums, px, w, h, f.stride, f.bytesPerPixel); },
                [&](const uint32_t* sums, uint32_t frames) {
                    uint8_t* planes[3];
                    if (!colourPlanes(e->dfc, maxSamples(e), planes)) return;
                    DarkColor(sums, w, h, f.redIndex, frames, planes);
                    e->dfc.present = true;
                });
}

void FpncCaptureColorByte(PlEngine8* e, uint8_t* px, int w, int h, const FrameInfo*) {
    if (!fits(e, w, h)) return;
    const ColorFrame f = colorFrame(e, px, w, h);
    captureStep(e, e->fpnc, e->fpncLock, e->callbacks.fpncNotify, 3 * maxSamples(e),
                [&](uint32_t* sums) { AccumulateColor(sums, px, w, h, f.stride, f.bytesPerPixel); },
                [&](const uint32_t* sums, uint32_t frames) {
                    int32_t* planes[3];
                    if (colourPlanes(e->fpnc, maxSamples(e), planes) &&
                        FpncOffsetsColor(sums, w, h, f.redIndex, frames, planes))
                        e->fpnc.present = true;
                });
}

void FfcApplyColorByte(PlEngine8* e, uint8_t* px, int w, int h) {
    const uint32_t* planes[3];
    // colourReady must come before the kernel call, as it is what fills planes.
    if (fits(e, w, h) && colourReady(e->ffc, planes)) FfcApplyColor(colorFrame(e, px, w, h), planes);
}

void DfcApplyColorByte(PlEngine8* e, uint8_t* px, int w, int h) {
    const uint8_t* planes[3];
    if (fits(e, w, h) && colourReady(e->dfc, planes)) DfcApplyColor(colorFrame(e, px, w, h), planes);
}

void HotPixelRepairColorByte(PlEngine8* e, uint8_t* px, int w, int h) {
    if (e->hotPixels.empty() || !(e->setting.flags & kFlagDefect) || !processConfig().enableDefect) return;
    RepairHotPixelsColor(colorFrame(e, px, w, h), e->hotPixels);
}

void FpncApplyColorBgr(PlEngine8* e, uint8_t* px, int w, int h) {
    const int32_t* planes[3];
    if (fits(e, w, h) && colourReady(e->fpnc, planes)) FpncApplyColor(colorFrame(e, px, w, h), planes);
}
// One implementation serves both byte orders, because colorFrame takes the position of red from
// the engine's colorBgr at run time.
void FpncApplyColorRgb(PlEngine8* e, uint8_t* px, int w, int h) { FpncApplyColorBgr(e, px, w, h); }

} // namespace zedra
