#pragma once
// The device operations through which a UVC camera object drives its device:
// streaming with a frame signal, resolutions, and the camera controls, each
// range operation filling minimum, maximum and default through three
// pointers. ZVSCMOSWIN implements them over the platform's UVC capture layer.

#include <QObject>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QVector>

#include <cstdint>

class ZvSCMOS : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Status of a setter or range operation: the last device call's result (0: done).
    using Status = int32_t;
    // Getters return 0 when nothing could be read; ok, when given, says whether it was.

    virtual bool start() = 0;
    virtual void closeAndDelete() = 0;
    virtual QVector<QSize> resolutions() = 0;
    virtual void setResolution(int index) = 0;
    virtual QSize currentSize() = 0;
    virtual bool hasAutoExposure() = 0;
    virtual Status setAutoExposure(bool on) = 0;
    virtual bool hasExposureComp() = 0;
    virtual Status resetExposureComp() = 0;
    virtual Status exposureTargetRange(int* minimum, int* maximum, int* def) = 0;
    virtual Status setExposureTarget(int value) = 0;
    virtual int exposureTime(bool* ok = nullptr) = 0;
    virtual Status setAeWindow(QRect rect) = 0;
    virtual QRect aeWindow() = 0;
    virtual int gain(bool* ok = nullptr) = 0;
    virtual Status exposureTimeRange(int* minimum, int* maximum, int* def) = 0;
    virtual Status setExposureTime(int microseconds) = 0;
    virtual Status gainRange(int* minimum, int* maximum, int* def) = 0;
    virtual Status setGain(int value) = 0;
    virtual bool hasGain() = 0;
    virtual bool supportsWhiteBalance() = 0;
    virtual Status setWhiteBalanceMode(int mode) = 0;
    virtual Status resetWhiteBalanceGains() = 0;
    virtual Status wbRedRange(int* minimum, int* maximum, int* def) = 0;
    virtual Status setWbRed(int value) = 0;
    virtual int wbRed(bool* ok = nullptr) = 0;
    virtual Status wbGreenRange(int* minimum, int* maximum, int* def) = 0;
    virtual Status setWbGreen(int value) = 0;
    virtual int wbGreen(bool* ok = nullptr) = 0;
    virtual Status wbBlueRange(int* minimum, int* maximum, int* def) = 0;
    virtual Status setWbBlue(int value) = 0;
    virtual int wbBlue(bool* ok = nullptr) = 0;
    virtual bool hasAutoWhiteBalance() = 0;
    virtual Status setAutoWhiteBalance(int state) = 0;
    virtual Status wbTempRange(int* minimum, int* maximum, int* def) = 0;
    virtual Status setWbTemp(int value) = 0;
    virtual int wbTemp(bool* ok = nullptr) = 0;
    virtual bool hasWbTemp() = 0;
    virtual Status setWbWindow(QRectF rect) = 0;
    virtual Status hueRange(int* minimum, int* maximum, int* def) = 0;
    virtual Status setHue(int value) = 0;
    virtual Status saturationRange(int* minimum, int* maximum, int* def) = 0;
    virtual Status setSaturation(int value) = 0;
    virtual Status brightnessRange(int* minimum, int* maximum, int* def) = 0;
    virtual Status setBrightness(int value) = 0;
    virtual Status contrastRange(int* minimum, int* maximum, int* def) = 0;
    virtual Status setContrast(int value) = 0;
    virtual Status gammaRange(int* minimum, int* maximum, int* def) = 0;
    virtual Status setGamma(int value) = 0;
    virtual int powerFrequency() = 0;
    virtual Status setPowerFrequency(int index) = 0;
    virtual Status setMonochrome(int value) = 0;
    virtual bool hasHardwareFlip(bool vertical) = 0;
    virtual Status setFlip(bool vertical, bool on) = 0;
    virtual Status sharpnessRange(int* minimum, int* maximum, int* def) = 0;
    virtual Status setSharpness(int value) = 0;
    virtual Status denoiseRange(int* minimum, int* maximum, int* def) = 0;
    virtual Status setDenoise(int value) = 0;

    // The kind chosen from the device path (3 to 6), and whether the device
    // has an extension-unit accessor: the camera object reports and uses both.
    virtual int deviceKind() const = 0;
    virtual bool hasXu() const = 0;

signals:
    // On the streaming thread, once per frame: bottom-up blue-green-red rows
    // padded to 4 bytes, valid until the call returns.
    void imageCome(void* data, int w, int h);
};
