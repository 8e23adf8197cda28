// The camera class every USB model uses until it has a class of its own: the
// camera object joined with the USB device part and plain processing
// settings. Starting and stopping program nothing on the sensor. A row with
// I/O lines gets the USB I/O-line object, and the trigger mode and software
// trigger go to the camera logic's trigger registers.
#pragma once
#include "sdk/core/BaseImpl.h"
#include "sdk/core/PlBase.h"
#include "sdk/usb/CUsb.h"
#include <memory>

namespace zedra {

class CIoUsb;

class GenericCamera final : public BaseImpl, public PlBase, public CUsb {
public:
    // io: the camera's I/O lines (not owned); without it a row with I/O
    // lines gets a USB I/O-line object of its own.
    GenericCamera(const char16_t* id, Implcfg* store, const ModelInfoV2* model, CIo* io = nullptr);
    ~GenericCamera() override;

    int32_t StartCamera(uint32_t) override;
    void put_TriggerMode(int32_t previous) override;
    int32_t SoftwareTrigger(uint16_t count) override;
    int32_t StopCamera() override { return 0; }
    int32_t OpenDevice() override;
    int32_t GrabOne(void* front, int32_t width, int32_t height, void* stop) override;

    // The model factory: the camera, or null (and the store freed) when the
    // device did not open.
    static ICam* create(const char16_t* id, Implcfg* store, const ModelInfoV2* model);

private:
    int32_t applyTriggerMode();

    std::unique_ptr<CIoUsb> ownIo_;
};

} // namespace zedra
