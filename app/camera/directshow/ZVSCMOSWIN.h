#pragma once
// One opened UVC camera over the platform's capture layer (platform/uvc): it
// binds the device from its path, lists the distinct frame sizes the capture
// output offers, connects a preview branch (24-bit frames, or MJPEG decoded
// by the second library) and runs it, switches the capture size, and answers
// the control operations per device kind (ZVSCMOSWINControls.cpp). Kind and
// extension-unit family come from the path's USB id at construction.
// Everything but the frame callback runs on the GUI thread.

#include "app/camera/directshow/ZvSCMOS.h"

#include "platform/uvc/UvcTypes.h"

#include <QString>

#include <memory>

class CSampleGrabberCB;
class ZVSCMOSXUWIN;
namespace zedra::plat::uvc {
class PropertySet;
class UvcCapture;
}

class ZVSCMOSWIN : public ZvSCMOS {
    Q_OBJECT
public:
    using HResult = zedra::plat::uvc::HResult;

    // Only the device list makes these (ZVSCMOSCAMERAWIN::openDevice).
    explicit ZVSCMOSWIN(const QString& devicePath);
    ~ZVSCMOSWIN() override;

    // The kind a device path gives: 4, 5, 6 by the vendor ids, else 3.
    static int kindForPath(const QString& devicePath);

    bool start() override;
    void closeAndDelete() override;
    QVector<QSize> resolutions() override { return m_resolutions; }
    void setResolution(int index) override;
    QSize currentSize() override;
    int deviceKind() const override { return m_kind; }
    bool hasXu() const override { return m_hasXu; }

    bool hasAutoExposure() override;
    Status setAutoExposure(bool on) override;
    bool hasExposureComp() override;
    Status resetExposureComp() override;
    Status exposureTargetRange(int* minimum, int* maximum, int* def) override;
    Status setExposureTarget(int value) override;
    int exposureTime(bool* ok = nullptr) override;
    Status setAeWindow(QRect rect) override;
    QRect aeWindow() override;
    int gain(bool* ok = nullptr) override;
    Status exposureTimeRange(int* minimum, int* maximum, int* def) override;
    Status setExposureTime(int microseconds) override;
    Status gainRange(int* minimum, int* maximum, int* def) override;
    Status setGain(int value) override;
    bool hasGain() override;
    bool supportsWhiteBalance() override;
    Status setWhiteBalanceMode(int mode) override;
    Status resetWhiteBalanceGains() override;
    Status wbRedRange(int* minimum, int* maximum, int* def) override;
    Status setWbRed(int value) override;
    int wbRed(bool* ok = nullptr) override;
    Status wbGreenRange(int* minimum, int* maximum, int* def) override;
    Status setWbGreen(int value) override;
    int wbGreen(bool* ok = nullptr) override;
    Status wbBlueRange(int* minimum, int* maximum, int* def) override;
    Status setWbBlue(int value) override;
    int wbBlue(bool* ok = nullptr) override;
    bool hasAutoWhiteBalance() override;
    Status setAutoWhiteBalance(int state) override;
    Status wbTempRange(int* minimum, int* maximum, int* def) override;
    Status setWbTemp(int value) override;
    int wbTemp(bool* ok = nullptr) override;
    bool hasWbTemp() override;
    Status setWbWindow(QRectF rect) override;
    Status hueRange(int* minimum, int* maximum, int* def) override;
    Status setHue(int value) override;
    Status saturationRange(int* minimum, int* maximum, int* def) override;
    Status setSaturation(int value) override;
    Status brightnessRange(int* minimum, int* maximum, int* def) override;
    Status setBrightness(int value) override;
    Status contrastRange(int* minimum, int* maximum, int* def) override;
    Status setContrast(int value) override;
    Status gammaRange(int* minimum, int* maximum, int* def) override;
    Status setGamma(int value) override;
    int powerFrequency() override;
    Status setPowerFrequency(int index) override;
    Status setMonochrome(int value) override;
    bool hasHardwareFlip(bool vertical) override;
    Status setFlip(bool vertical, bool on) override;
    Status sharpnessRange(int* minimum, int* maximum, int* def) override;
    Status setSharpness(int value) override;
    Status denoiseRange(int* minimum, int* maximum, int* def) override;
    Status setDenoise(int value) override;

    // For tests: the accessor, and whether the graph was told to run.
    ZVSCMOSXUWIN* xuAccessor() const { return m_xu.get(); }
    bool isRunning() const { return m_running; }

private:
    HResult buildGraph();
    HResult connectPreview();
    bool run();
    bool stopGraph();
    void disconnectPreview();
    void releaseAll();
    static void onSampleGrabbed(void* user, int width, int height, uint8_t* frame);

    // The vendor register protocols (kinds 4, 5 and 6).
    HResult k4Write(int reg, int value);
    HResult k4Read(int reg, int* value);
    HResult k56Write(int reg, int value);
    HResult k56Read(int reg, int* value);
    HResult k56Range(int reg, int* minimum, int* maximum, int* def);
    HResult wbWriteBack();
    // Standard-unit helpers: a missing unit is "not supported".
    HResult paRange(int32_t property, int* minimum, int* maximum, int* def);
    HResult paSet(int32_t property, int value, int32_t flags);
    HResult paGet(int32_t property, int* value);
    HResult ccRange(int32_t property, int* minimum, int* maximum, int* def);
    HResult ccSet(int32_t property, int value, int32_t flags);
    HResult ccGet(int32_t property, int* value);
    bool vendorKind() const { return m_kind >= 4 && m_kind <= 6; }

    QVector<QSize> m_resolutions;
    int32_t m_expCache[3] = {-1, -1, -1}; // raw minimum, maximum, default; -1 not read yet
    const int m_kind;
    bool m_hasXu = false;
    const QString m_devicePath;
    std::shared_ptr<zedra::plat::uvc::UvcCapture> m_captureFilter;
    zedra::plat::uvc::PropertySet* m_cameraControl = nullptr; // owned by the capture filter
    zedra::plat::uvc::PropertySet* m_procAmp = nullptr;
    std::unique_ptr<CSampleGrabberCB> m_grabberCallback;
    bool m_mjpegPreview = false;
    bool m_connected = false;
    bool m_running = false;
    std::unique_ptr<ZVSCMOSXUWIN> m_xu;
};
