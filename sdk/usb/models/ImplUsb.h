// A USB camera of one model: the camera object joined with the model's driver
// (its device part) and the processing settings, which answer the driver's
// questions about resolution, speed, skip mode and exposure.
#pragma once
#include "sdk/core/BaseImpl.h"
#include "sdk/core/PlBase.h"
#include "sdk/usb/models/CModelBase.h"

namespace zedra {

// What the joined camera needs of a driver class M besides CModelBase:
// a constructor (resolution byte, model, USB settings, device path).
template <class M> class ImplUsb final : public BaseImpl, public PlBase, public M, private ModelHost {
public:
    ImplUsb(const char16_t* id, Implcfg* store, const ModelInfoV2* model, const UsbCfg& usb, const uint8_t* linear);
    ~ImplUsb() override { PlbDeleteEngines(); }

    // Camera object hooks.
    int32_t StartCamera(uint32_t r) override { return M::startCamera(uint8_t(r)); }
    int32_t StopCamera() override {
        M::stopCamera();
        return 0;
    }
    void StillCapture(uint32_t r, bool enter, bool isp) override { M::stillCapture(uint8_t(r), enter, isp); }

    // Settings hooks.
    int32_t OpenDevice() override { return M::openDevice(); }
    int32_t SetSpeed(uint16_t level, bool force) override;
    // front: the front buffer's frame bytes, as the grab thread hands them.
    int32_t GrabOne(void* front, int32_t width, int32_t height, void* stop) override {
        if (!front) return -1;
        return M::grabOne({static_cast<uint8_t*>(front), discardFirst}, width, height, static_cast<plat::Event*>(stop));
    }
    // Set by the grab thread when the next read should drop its first frame.
    bool discardFirst = false;
    void IspInit() override { M::ispInit(); }
    void GrabbedInfo(const void* front, int32_t width, int32_t height, ::FrameInfo& info) override;
    // Sized before the start learns the device's revision: room for the trailer byte either way.
    uint32_t FrontBytes(int32_t width, int32_t height) const override { return M::grabBytes(width, height) + 1; }

private:
    // ModelHost
    uint8_t currentResolution() const override { return resolution; }
    void setCurrentResolution(uint8_t r) override { resolution = r; }
    uint16_t speedLevel() const override { return speed; }
    bool skipMode() const override { return skip != 0; }
    int32_t initPipeLineStep1(uint8_t r) override;
    int32_t setSpeed(uint16_t level, bool force) override { return SetSpeed(level, force); }
    int32_t callExpoProcTime() override { return CallExpoProcTime(); }
    int32_t callExpoProcGain() override { return CallExpoProcGain(); }
    int32_t callExpoProcBoth() override { return CallExpoProcBoth(); }
    bool highBitDepth() const override;
    uint32_t preciseFrameRate() const override { return precise; }
    int32_t setPrecise(uint32_t tenths) override;
    uint32_t bandwidthPercent() const override { return bandwidth; }
    bool engineExpoTime(bool sixteen, uint32_t* us) const override;
    uint32_t maxExpoTimeUs() const override { return devMaxTime; }
    uint32_t frameBytes(int32_t width, int32_t height) const override;

    void installLinear();
    const uint8_t* linear_ = nullptr;
};

// Builds the camera of driver class M; null (and the camera closed) when the
// device did not open.
template <class M>
ICam* createUsbModel(const char16_t* id, Implcfg* store, const ModelInfoV2* model, const uint8_t* linear);

} // namespace zedra
