#pragma once
// What a camera asks of the main window: the current view, automatic file
// names, the time-lapse values, the I/O options, the processing views and
// the message box. The main window is the host; tests install their own.

#include "app/shell/ZvIoOptions.h"

#include <QString>

#include <cstdint>
#include <memory>

class QWidget;
class ZvView;
class ZvFrameProcessor;
class ZvCamera;

class ZvCameraHost {
public:
    virtual ~ZvCameraHost() = default;

    virtual ZvView* currentView() = 0;
    // Next automatic file path (kind 0 images, 1 videos); empty when none can
    // be made (the host has told the user then).
    virtual QString quickSaveFileName(int kind) = 0;
    virtual bool measureWithLayer() = 0;
    // Length per pixel in force for the current view, and of the chosen calibration.
    virtual double currentResolution() = 0;
    virtual double calibrationResolution() = 0;

    // Time-lapse: interval in seconds (0: a tick per frame), image count and
    // total seconds (0 or less: no limit), light compensation seconds (0 or less: none).
    virtual double autoCaptureInterval() = 0;
    virtual int autoCaptureCount() = 0;
    virtual int autoCaptureTotalTime() = 0;
    virtual int autoCaptureLightCompensation() = 0;

    virtual ZvIoOptions ioOptions() = 0;

    // Processing runs (mode 0 stitching, 1 focus fusion): a new view (not yet
    // a tab) or null; its tab; the processor (null when none can be made),
    // which the stitch view shares; the results shown in the view; the run's end.
    virtual ZvView* createProcessingView(int mode) = 0;
    virtual void addViewTab(ZvView* view, const QString& name, int width, int height, double resolution) = 0;
    virtual std::shared_ptr<ZvFrameProcessor> createProcessor(int mode, ZvCamera* camera, int width, int height) = 0;
    virtual void attachProcessor(ZvView* view, const std::shared_ptr<ZvFrameProcessor>& processor) = 0;
    virtual bool isProcessingView(ZvView* view, int mode) = 0;
    virtual void showStitchImage(ZvView* view, void* outData, int outW, int outH, int curW, int curH, int posX,
                                 int posY, int quality, float sharpness, int update, int size) = 0;
    // The mosaic is being enlarged (stitching events 3 on, 4 and 5 off): the canvas says so.
    virtual void setStitchExpanding(ZvView* view, bool on) = 0;
    virtual void showEdfImage(ZvView* view, const uint8_t* data, int width, int height) = 0;
    virtual ZvView* processingView() = 0;
    virtual void finishProcessingView() = 0;
    virtual void enableProcessActions(bool on) = 0;

    virtual void showMessage(const QString& text) = 0;
};

// The host in force: the one installed, else one backed by g_mainWindow.
ZvCameraHost* cameraHost();
void setCameraHost(ZvCameraHost* host);
