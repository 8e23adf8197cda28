// A simulated UVC camera with the vendor extension unit: a plain camera's
// standard controls, plus two vendor nodes in its topology. The first holds
// the control set (automatic exposure and its target and window, automatic
// white balance, the white-balance gains, and the exposure in the layout of
// the sensor family); the second is a window onto the sensor's registers
// (an address, then the value at it; 16-bit and 8-bit). Nine families, by
// the sensor behind the bridge; exposure, gain and flips come from the
// family's registers, as the sensor would take them.
#pragma once
#include "sim/uvc/SimUvcCamera.h"
#include <map>

namespace zedra::sim {

class SimUvcXuCamera : public SimUvcCamera {
public:
    // family 1..9; productId 0 takes the family's first id.
    explicit SimUvcXuCamera(int family, uint16_t productId = 0);
    int family() const { return family_; }

    // What the device holds, for tests.
    int32_t reg16(uint16_t address) const;
    int32_t reg8(uint16_t address) const;
    std::vector<uint8_t> xuControl(uint32_t id) const; // the control set's bytes
    // The exposure and gain the sensor works with now.
    double exposureUs() const;
    double sensorGain() const;

    std::vector<plat::uvc::Guid> topology() const override;
    HResult ksProperty(const plat::uvc::KsNodeProperty& request, uint8_t* data, uint32_t length,
                       uint32_t& returned) override;

    // The vendor nodes' numbers in the topology.
    static constexpr uint32_t kControlNode = 2;
    static constexpr uint32_t kRegisterNode = 3;

protected:
    IspPicture pictureLocked() const override;
    void adjustLocked(const std::vector<uint8_t>& rgb, int width, int height) override;

private:
    double exposureUsLocked() const;
    void setExposureUsLocked(double us);
    double gainLocked() const;
    bool flipLocked(bool vertical) const;
    size_t exposureBytes() const;
    HResult controlRequest(const plat::uvc::KsNodeProperty& request, uint8_t* data, uint32_t length,
                           uint32_t& returned);
    HResult registerRequest(const plat::uvc::KsNodeProperty& request, uint8_t* data, uint32_t length,
                            uint32_t& returned);
    int16_t i16(uint32_t id, size_t index) const;
    void setI16(uint32_t id, size_t index, int16_t v);

    const int family_;
    std::map<uint32_t, std::vector<uint8_t>> controls_; // guarded by mutex_
    std::map<uint16_t, uint16_t> regs16_;               // guarded by mutex_
    std::map<uint16_t, uint8_t> regs8_;                 // guarded by mutex_
    uint16_t address16_ = 0, address8_ = 0;             // guarded by mutex_
};

} // namespace zedra::sim
