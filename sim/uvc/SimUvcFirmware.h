// Simulated UVC cameras whose firmware keeps its settings in registers that
// the host reaches through standard controls used as carriers (the
// application's kinds 4, 5 and 6; the register numbers are in
// app/camera/directshow/UvcVendorProtocol.h):
// - kind 4: the processing unit's gamma with flags 0 selects a register, its
//   hue carries the value; it has no camera terminal.
// - kinds 5 and 6: the camera terminal's roll selects, its zoom carries the
//   value; after a select with flags 0 the processing unit's hue, digital
//   multiplier and white-balance component (kind 5: digital multiplier
//   limit) report the register's minimum, maximum and default. Exposure is
//   the processing unit's brightness (milliseconds); the white-balance gains
//   ride on focus (kind 5: red in the low byte, blue in the high byte; kind
//   6: red, with green on contrast and blue on sharpness). Kind 5 keeps its
//   light frequency in a second bank reached like kind 4's, and has no
//   horizontal-flip register.
#pragma once
#include "sim/uvc/SimUvcCamera.h"
#include <map>

namespace zedra::sim {

// A firmware register with its range.
struct SimRegister {
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t defaultValue = 0;
    int32_t value = 0;
};

class SimUvcFirmwareCamera : public SimUvcCamera {
public:
    // kind 4, 5 or 6; productId 0 takes the family's first id.
    explicit SimUvcFirmwareCamera(int kind, uint16_t productId = 0);
    int kind() const { return kind_; }
    // A register's value as the firmware holds it (0 when there is none).
    int32_t reg(int32_t r) const;
    bool hasReg(int32_t r) const;
    // The second bank of kind 5.
    int32_t ispReg(int32_t r) const;

protected:
    HResult rangeLocked(Unit unit, int32_t property, plat::uvc::PropertyRange& out) override;
    HResult getLocked(Unit unit, int32_t property, int32_t& value, int32_t& flags) override;
    HResult setLocked(Unit unit, int32_t property, int32_t value, int32_t flags) override;
    IspPicture pictureLocked() const override;
    void adjustLocked(const std::vector<uint8_t>& rgb, int width, int height) override;

private:
    using Bank = std::map<int32_t, SimRegister>;
    void addReg(Bank& bank, int32_t r, int32_t minimum, int32_t maximum, int32_t def);
    int32_t regLocked(const Bank& bank, int32_t r) const;
    void whiteBalanceOnce(const std::vector<uint8_t>& rgb, int width, int height);
    HResult writeRegister(Bank& bank, int32_t r, int32_t value);

    const int kind_;
    Bank regs_;                // guarded by mutex_
    Bank isp_;                 // kind 5's second bank; guarded by mutex_
    int32_t selected_ = -1;    // register chosen by the last select
    bool ispSelected_ = false; // the last select went to the second bank (kind 4's carrier)
    bool onePushArmed_ = false;
};

} // namespace zedra::sim
