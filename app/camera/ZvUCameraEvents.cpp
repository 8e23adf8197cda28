// The library camera's events: frames and stills, snapshots, the preview
// resolution change, capture mode and triggers. All on the GUI thread.
#include "app/camera/ZvUCamera.h"

#include "app/camera/ZvCameraHost.h"
#include "app/camera/ZvDfc.h"
#include "app/shell/FrameUtils.h"
#include "app/camera/LibraryCalls.h"
#include "app/view/ZvVideoView.h"

#include <QTimerEvent>

#include <utility>

using camera_detail::api;
using camera_detail::ok;

namespace {

// The two steps are independent, so a caller can ask for either one alone. All work is in place on
// 24-bit pixels.
void turnOver(uint8_t* data, int width, int height, bool flip, bool swap)
{
    if (flip)
        flipRgbRows(data, width, height);
    // Row by row: where a row has fill bytes, one pass over the whole buffer
    // would fall out of step with the pixels from the second row on.
    const std::size_t stride = rgbRowStride(uint32_t(width));
    // The swap covers only the colour bytes of a row: with rows padded to 4 bytes, 5 pixels give
    // 15 bytes to swap and the next row starts at byte 16.
    if (swap)
        for (int y = 0; y < height; ++y)
            swapRedBlue(data + std::size_t(y) * stride, width * 3);
}

} // namespace

// A pulled frame as the views take it: top-down, red first.
void ZvUCamera::toTopDownRgb(uint8_t* data, int width, int height) const
{
    // The flags say what the library has already done, so they are negated: only the missing steps
    // are made up for here.
    turnOver(data, width, height, !pullsTopDown, !pullsRgb);
}

// A pulled frame as the video writer takes it: a bottom-up, blue-first bitmap.
const uint8_t* ZvUCamera::videoBitmap(const uint8_t* data, int width, int height)
{
    // Only with both flags off is the pulled frame already in the writer's layout, and then no
    // copy is made.
    if (!pullsTopDown && !pullsRgb)
        return data;
    const std::size_t bytes = frameBytes(width, height);
    // Work on a copy, because the caller still needs the frame in its pulled layout. The returned
    // pointer refers to this member and holds only until the next call.
    videoFrame.assign(data, data + bytes);
    // Here the flags are not negated: what the library turned is turned back, the reverse of
    // toTopDownRgb.
    turnOver(videoFrame.data(), width, height, pullsTopDown, pullsRgb);
    return videoFrame.data();
}

void ZvUCamera::onEventCome(uint flag, uint)
{
    // Events are queued from library threads, so one may still arrive when there is no open
    // handle.
    if (!handle)
        return;
    switch (flag) {
    case 1: { // exposure changed by auto exposure
        // Trigger mode runs on its own exposure time, kept in P_TriggerSwitch. Storing a reading
        // here would overwrite the video exposure that onCaptureModeChanged puts back later.
        if (triggerMode || !currentParams[P_AutoExposureEnable].value)
            return;
        unsigned short gain = 0;
        if (ok(sdkHr(api().cam_get_ExpoAGain, handle, &gain)))
            emit sendEvent(EVT_GAIN_CHANGED, gain);
        unsigned time = 0;
        if (ok(sdkHr(api().cam_get_ExpoTime, handle, &time))) {
            currentParams[P_ExposureTime].value = time;
            emit sendEvent(EVT_EXPOSURE_TIME_CHANGED, int(time));
        }
        return;
    }
    case 2: { // one-shot white balance done
        // The result of the call is not checked: these starting values are what the panel gets if
        // the call leaves them untouched.
        int temp = 6503, tint = 1000;
        sdkHr(api().cam_get_TempTint, handle, &temp, &tint);
        emit sendEvent(EVT_WB_TINT, tint);
        emit sendEvent(EVT_WB_TEMP, temp);
        return;
    }
    case 4:
        onFrameReady();
        return;
    case 5:
        onStillReady();
        return;
    case 8: // one-shot black balance done
        // The signal carries a pointer to the member array, not a copy of the three values.
        if (ok(sdkHr(api().cam_get_BlackBalance, handle, blackBalance)))
            emit setBbVal(blackBalance);
        return;
    case 9:
    case 15: { // flat-field or fixed-pattern capture progress
        // One option value packs the progress: bits 8 to 15 are the step, bits 16 to 23 the total.
        // 0x0A0300 gives step 3 of 10. The fallback -1 marks a failed read.
        const int v = getOption(flag == 9 ? 27 : 103, -1);
        if (v < 0)
            return;
        if (flag == 9)
            emit ffcCapture((v >> 8) & 0xFF, (v >> 16) & 0xFF);
        else
            emit fpncCapture((v >> 8) & 0xFF, (v >> 16) & 0xFF);
        return;
    }
    case 128:
        emit sendEvent(EVT_ERROR, ERROR_CAMERA);
        return;
    case 129:
        emit sendEvent(EVT_ERROR, ERROR_SURPRISE_REMOVAL);
        return;
    default:
        return;
    }
}

// The order of the steps matters: correction and video take the frame as pulled, while views,
// processor, snapshots and trigger results take it after it has been turned over in place.
void ZvUCamera::onFrameReady()
{
    if (frameBuffer.empty())
        return;
    int w = 0, h = 0;
    if (sdkHr(api().cam_PullImage, handle, static_cast<void*>(frameBuffer.data()), 24, &w, &h) != 0)
        return;
    // A size that does not fit the buffer is not a frame we can use.
    const std::size_t bytes = frameBytes(w, h);
    // frameBytes gives 0 for an impossible size, so that case needs its own test: 0 would pass the
    // comparison with the buffer.
    if (bytes == 0 || bytes > frameBuffer.size())
        return;
    unsigned frames = 0, ms = 0, total = 0;
    if (ok(sdkHr(api().cam_get_FrameRate, handle, &frames, &ms, &total))) {
        // Frames over elapsed milliseconds: 30 frames in 1500 ms give 20 per second. A zero time
        // gives 0 instead of a division by zero.
        frameRate = ms ? float(double(frames) * 1000.0 / double(ms)) : 0.0f;
        frameCount = total;
    }
    ++framesSinceStart;
    updateAverageFrameRate(framesSinceStart);

    uint8_t* data = frameBuffer.data();
    // Correction data belongs to one frame size, so other sizes pass through unchanged. It is
    // gathered and applied in the pulled layout, before any turning over.
    if (dfc && dfc->width() == w && dfc->height() == h) {
        if (dfc->addFrame(data))
            dfc->correct(data);
    }
    // This must come before toTopDownRgb: videoBitmap judges the layout by the pull flags, which
    // no longer describe the buffer after that call. While a processor is active, the raw frame is
    // not recorded.
    if (recording && !isProcessing())
        writeVideoFrame(videoBitmap(data, w, h), w, h);
    toTopDownRgb(data, w, h);
    deliverFrame(data, w, h);
    // A time lapse without its own timer is paced by the arriving frames.
    if (timeLapseRunning && !timeLapseHasTimer())
        onAutoCaptureTimeout();
    // A frame handed to the processor goes no further here: it serves no pending snapshot and
    // counts for no trigger run.
    if (isProcessing()) {
        feedProcessor(data, w, h, 8);
        return;
    }
    // With equal resolutions a preview frame serves as the still. Otherwise onStillReady answers
    // the request; the opposite tests keep one request from being served by both.
    if (currentParams[P_SnapResolution].value == currentParams[P_PreviewResolution].value) {
        savePendingFrame(data, w, h);
        emitPendingSnapshot(data, w, h);
    }
    // A frame after a run ended by itself (or after a stop) belongs to no run:
    // it ends none. Ending one would make the panel send a stop, which on
    // some models lets another frame out: a run without end.
    if (!triggerMode || triggerRunDone)
        return;
    if (triggerType == TRIGGER_SEQUENCE) {
        ++sequenceCount;
        emit multiTriggerd(copyFrame(data, w, h));
        // Only software-triggered sequences end by count: with a number of 3, the third frame
        // stops the timer and reports the end. With an outside source, frames keep being passed on
        // until the mode or settings change.
        if (sequenceCount >= currentParams[P_TriggerNumber].value &&
            currentParams[P_TriggerSource].value == softwareSource()) {
            stopTriggerTimer();
            triggerRunDone = true;
            emit sendEvent(EVT_TRIGGER_DONE, 0);
        }
    } else if (triggerType == TRIGGER_SINGLE) {
        // A loop has no branch here, since it ends only by a stop or a failed trigger.
        triggerRunDone = true;
        emit sendEvent(EVT_TRIGGER_DONE, 0);
    }
}

void ZvUCamera::onStillReady()
{
    int w = 0, h = 0;
    // The first call passes no buffer and only asks for the size; the second one fetches the
    // pixels.
    if (sdkHr(api().cam_PullStillImage, handle, static_cast<void*>(nullptr), 24, &w, &h) != 0)
        return;
    const std::size_t bytes = frameBytes(w, h);
    if (bytes == 0)
        return;
    std::vector<uint8_t> still(bytes);
    if (sdkHr(api().cam_PullStillImage, handle, static_cast<void*>(still.data()), 24, static_cast<int*>(nullptr),
              static_cast<int*>(nullptr)) != 0)
        return;
    toTopDownRgb(still.data(), w, h);
    if (currentParams[P_SnapResolution].value != currentParams[P_PreviewResolution].value) {
        savePendingFrame(still.data(), w, h);
        emitPendingSnapshot(still.data(), w, h);
    }
}

void ZvUCamera::onCaptureImageClicked(bool)
{
    if (!handle)
        return;
    if (triggerMode) {
        if (!frameBuffer.empty())
            emit imageCaptured(copyFrame(frameBuffer.data(), bmi.width, bmi.height));
        return;
    }
    // In live mode this only raises a request, which a later frame or still fulfils. If the
    // library refuses the snap, the request is withdrawn, or a later picture would answer a
    // capture already reported as failed.
    captureRequested = true;
    const int64_t snap = currentParams[P_SnapResolution].value;
    if (snap != currentParams[P_PreviewResolution].value &&
        sdkHr(api().cam_Snap, handle, unsigned(snap)) != 0) {
        captureRequested = false;
        emit sendEvent(EVT_ERROR, ERROR_CAPTURE);
    }
}

void ZvUCamera::quickSnap(bool)
{
    if (!handle)
        return;
    if (triggerMode) {
        if (!frameBuffer.empty())
            saveFrameImage(copyFrame(frameBuffer.data(), bmi.width, bmi.height));
        return;
    }
    // Same scheme as onCaptureImageClicked, but with its own request flag, so both kinds of
    // request can be pending together.
    quickSaveRequested = true;
    const int64_t snap = currentParams[P_SnapResolution].value;
    if (snap != currentParams[P_PreviewResolution].value &&
        sdkHr(api().cam_Snap, handle, unsigned(snap)) != 0) {
        quickSaveRequested = false;
        emit sendEvent(EVT_ERROR, ERROR_CAPTURE);
    }
}

void ZvUCamera::onCurPreviewResIndexChanged(int index)
{
    if (!handle || index < 0 || index == currentParams[P_PreviewResolution].value)
        return;
    currentParams[P_PreviewResolution].value = index;
    // Unless sameStillSet is on, the still resolution follows the preview, and captures then come
    // from preview frames without cam_Snap.
    if (!sameStillSet)
        currentParams[P_SnapResolution].value = index;
    auto fail = [this] { emit sendEvent(EVT_ERROR, ERROR_RESOLUTION); };
    // The stream is stopped before the size changes and restarted only once the buffer fits the
    // new size.
    if (!ok(sdkHr(api().cam_Stop, handle)))
        return fail();
    frameCount = 0;
    framesSinceStart = 0;
    int w = 0, h = 0;
    if (!ok(sdkHr(api().cam_put_eSize, handle, unsigned(index))) || !frameSize(&w, &h))
        return fail();
    // The limit depends on the frame size, so it is worked out anew; trigger mode runs with 0.
    putOption(17, triggerMode ? 0 : frameRateLimit(w, h));
    frameBuffer.clear();
    // The correction data was gathered at the old size and cannot be used for the new one.
    if (dfc) {
        emit sendEvent(EVT_DFC_RESET, 0);
        dfc.reset();
    }
    allocateFrame(w, h);
    if (sdkHr(api().cam_StartPullModeWithCallback, handle, &ZvUCamera::cameraEventCallback,
              static_cast<void*>(this)) != 0)
        return fail();
    refreshAuxRects();
    emit sendEvent(EVT_RESOLUTION_CHANGED, 0);
    if (triggerMode) {
        // In trigger mode no frame may come for a long time, so the view gets a picture of the new
        // size at once. The copy is needed because the QImage only borrows frameBuffer.
        if (auto* live = dynamic_cast<ZvVideoView*>(cameraHost()->currentView())) {
            const QImage blank(frameBuffer.data(), w, h, int(rgbRowStride(uint32_t(w))), QImage::Format_RGB888);
            live->setImage(blank.copy());
            live->fitToWindow();
        }
        // The outside trigger source, frame count and exposure are sent again after the restart.
        if (hasIoLines() && (flags() & 0x100000)) {
            triggerType = TRIGGER_SEQUENCE; // frames of outside triggers, counted from now
            triggerRunDone = false;
            sdkHr(api().cam_IoControl, handle, 0u, 14u, int(currentParams[P_TriggerSource].value),
                  static_cast<int*>(nullptr));
            sdkHr(api().cam_IoControl, handle, 0u, 18u, int(currentParams[P_TriggerNumber].value),
                  static_cast<int*>(nullptr));
            sdkHr(api().cam_put_ExpoTime, handle, unsigned(currentParams[P_TriggerSwitch].value));
        }
    }
    elapsed.start();
}

// ---- capture mode and triggers ---------------------------------------------------------------

void ZvUCamera::onCaptureModeChanged(bool videoMode)
{
    if (!handle || !currentParams[P_TriggerSwitch].valid)
        return;
    // Back to video: the trigger timer goes first so it fires no more, then the video exposure
    // time and auto exposure state replace the trigger settings.
    if (videoMode) {
        stopTriggerTimer();
        triggerMode = false;
        putOption(17, frameRateLimit(bmi.width, bmi.height));
        putOption(11, 0);
        sdkHr(api().cam_put_ExpoTime, handle, unsigned(currentParams[P_ExposureTime].value));
        sdkHr(api().cam_put_AutoExpoEnable, handle, int(currentParams[P_AutoExposureEnable].value));
        return;
    }
    triggerMode = true;
    putOption(17, 0);
    sdkHr(api().cam_put_AutoExpoEnable, handle, 0);
    // With I/O lines the model flag decides, whatever source is chosen; without them, source 0
    // means software.
    const bool software =
        hasIoLines() ? !(flags() & 0x100000) : currentParams[P_TriggerSource].value == 0;
    // Option 11 is 0 for video, 1 for software triggers and 2 for outside ones; other methods read
    // it back to tell which applies.
    putOption(11, software ? 1 : 2);
    applyIoOptions(cameraHost()->ioOptions());
    if (hasIoLines() && !software) {
        triggerType = TRIGGER_SEQUENCE; // frames of outside triggers, counted from now
        triggerRunDone = false;
        sdkHr(api().cam_IoControl, handle, 0u, 14u, int(currentParams[P_TriggerSource].value),
              static_cast<int*>(nullptr));
        sdkHr(api().cam_IoControl, handle, 0u, 18u, int(currentParams[P_TriggerNumber].value),
              static_cast<int*>(nullptr));
        sdkHr(api().cam_put_ExpoTime, handle, unsigned(currentParams[P_TriggerSwitch].value));
    }
}

void ZvUCamera::stopTriggerTimer()
{
    if (triggerTimerId) {
        killTimer(triggerTimerId);
        triggerTimerId = 0;
    }
}

void ZvUCamera::startTriggerTimer()
{
    stopTriggerTimer();
    // The exposure is in microseconds and the timer in milliseconds: 200000 gives 200 + 500 = 700
    // ms, leaving half a second beyond the exposure. The first trigger is sent at once, as the
    // timer fires only after a full period.
    triggerTimerId = startTimer(int(currentParams[P_TriggerSwitch].value / 1000 + 500));
    sdkHr(api().cam_Trigger, handle, (unsigned short)1);
}

void ZvUCamera::timerEvent(QTimerEvent* event)
{
    // Other timers belong to the base class. The test for 0 covers the state in which no trigger
    // timer runs.
    if (event->timerId() != triggerTimerId || triggerTimerId == 0) {
        ZvCamera::timerEvent(event);
        return;
    }
    if (triggerType != TRIGGER_SEQUENCE && triggerType != TRIGGER_LOOP)
        return;
    // A refused trigger ends the run, so the timer does not keep repeating a failing call.
    if (!ok(sdkHr(api().cam_Trigger, handle, (unsigned short)1))) {
        stopTriggerTimer();
        emit sendEvent(EVT_TRIGGER_DONE, 0);
    }
}

void ZvUCamera::onEventTrigger(eTriggerType type)
{
    const ZvParamEntry& exposure = currentParams[P_TriggerSwitch];
    if (!handle || !exposure.valid || exposure.value == 0 || !triggerMode)
        return;
    triggerType = type;
    // Every command, a new start included, first cancels the repeating timer, so two runs never
    // overlap.
    stopTriggerTimer();
    // The panel answers the end of a run with a stop; the run is over already.
    const bool ended = std::exchange(triggerRunDone, type == TRIGGER_STOP);
    const bool counts = currentParams[P_TriggerNumber].valid;
    auto putExposure = [this, &exposure] { sdkHr(api().cam_put_ExpoTime, handle, unsigned(exposure.value)); };
    switch (type) {
    case TRIGGER_SINGLE:
        putExposure();
        sdkHr(api().cam_Trigger, handle, (unsigned short)1);
        return;
    case TRIGGER_SEQUENCE:
        putExposure();
        // onFrameReady compares this count with the wanted number, so it must be zero before the
        // first trigger goes out.
        sequenceCount = 0;
        if (counts)
            sdkHr(api().cam_Trigger, handle, (unsigned short)currentParams[P_TriggerNumber].value);
        else
            startTriggerTimer(); // the library cannot count: repeat single triggers
        return;
    case TRIGGER_LOOP:
        putExposure();
        // 0xFFFF asks for frames without end, until a count of 0 stops them.
        if (counts)
            sdkHr(api().cam_Trigger, handle, (unsigned short)0xFFFF);
        else
            startTriggerTimer();
        return;
    // The flag's former value decides: after a run that ended by itself nothing is sent, while a
    // running loop gets the 0 that stops it.
    case TRIGGER_STOP:
        if (!ended)
            sdkHr(api().cam_Trigger, handle, (unsigned short)0);
        return;
    }
}

void ZvUCamera::onTriggerTimeChanged(qulonglong us)
{
    ZvParamEntry& e = currentParams[P_TriggerSwitch];
    if (!handle || !e.valid || !triggerMode)
        return;
    // Out-of-range times are refused only for outside triggers; with software triggers they are
    // accepted.
    if (int64_t(us) < e.minimum || us > uint64_t(e.maximum)) {
        const bool external = hasIoLines() ? getOption(11, 0) == 2 : currentParams[P_TriggerSource].value != 0;
        if (external) {
            emit sendEvent(EVT_WARNING, WARNING_EXPTIME_RANGE);
            return;
        }
    }
    // The library takes a 32-bit time, so 5000000000 is stored as 4294967295 instead of wrapping
    // round.
    e.value = int64_t(std::min<qulonglong>(us, 0xFFFFFFFFull));
    // A software run sends its exposure when it starts. Outside triggers have no such start, so
    // the new time must go out now.
    if (currentParams[P_TriggerSource].value != softwareSource())
        sdkHr(api().cam_put_ExpoTime, handle, unsigned(e.value));
}

void ZvUCamera::onTriggerSourceChanged(int source)
{
    if (!handle || !currentParams[P_TriggerSource].valid || !triggerMode)
        return;
    stopTriggerTimer();
    currentParams[P_TriggerSource].value = source;
    // With I/O lines the source picks a line and leaves the trigger mode alone; without them it
    // switches the mode itself between software and outside.
    if (hasIoLines()) {
        if (getOption(11, 0) == 2) {
            triggerType = TRIGGER_SEQUENCE; // frames of outside triggers, counted from now
            triggerRunDone = false;
            sdkHr(api().cam_IoControl, handle, 0u, 14u, source, static_cast<int*>(nullptr));
        }
    } else {
        putOption(11, source != 0 ? 2 : 1);
    }
}

void ZvUCamera::onTriggerNumberChanged(int n)
{
    if (!handle || !triggerMode)
        return;
    ZvParamEntry& e = currentParams[P_TriggerNumber];
    // The upper bound is raised to at least the lower one, since std::clamp is undefined for
    // reversed bounds: a range of 1 to 0 yields 1.
    e.value = std::clamp<int64_t>(n, e.minimum, std::max(e.minimum, e.maximum));
    // For software triggers the number is passed along with cam_Trigger when a run starts.
    if (currentParams[P_TriggerSource].value != softwareSource())
        sdkHr(api().cam_IoControl, handle, 0u, 18u, int(e.value), static_cast<int*>(nullptr));
}
