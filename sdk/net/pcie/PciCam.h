// A board that answered the manager's probe, as a camera: its GenICam
// description read through the register protocol, the model-table row it
// maps to and the device record the enumeration lists. Shared by the
// manager's entry and every camera object opened on it.
#pragma once
#include "sdk/net/genicam/RegisterPort.h"
#include <zedracam.h>
#include <cstdint>
#include <memory>
#include <string>

namespace zedra {

class PciBase;
class TLCamXml;

class PciCam {
public:
    // Largest description file taken from a board (bytes).
    static constexpr uint64_t kMaxDescriptionFile = 0xFFFFF;

    explicit PciCam(std::shared_ptr<PciBase> base);
    ~PciCam();
    PciCam(const PciCam&) = delete;
    PciCam& operator=(const PciCam&) = delete;

    // The description's text (unzipped), empty when it cannot be had.
    std::string readxml();

    const ModelInfoV2* model() const { return model_; }
    const DeviceRecordV2& record() const { return record_; }
    const std::shared_ptr<PciBase>& base() const { return base_; }
    const TLCamXml* desc() const { return desc_.get(); }
    // Register reader (50 ms acknowledge) and writer of the camera's features.
    RegisterPort reader() const;
    RegisterPort writer() const;

private:
    std::shared_ptr<PciBase> base_;
    std::shared_ptr<TLCamXml> desc_;
    const ModelInfoV2* model_ = nullptr;
    DeviceRecordV2 record_{};
};

} // namespace zedra
