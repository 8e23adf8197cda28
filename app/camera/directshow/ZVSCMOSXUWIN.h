#pragma once
// The extension-unit accessor over the capture layer's node-addressed
// requests: finds the two vendor nodes in the device's topology, carries the
// control-set items, and offers the register window (address, then value) to
// the family subclasses (XuFamilies.h). Used on the GUI thread only: the
// address-then-value protocol relies on a single caller.

#include "app/camera/directshow/ZVSCMOSXU.h"

#include "platform/uvc/UvcTypes.h"

#include <memory>

namespace zedra::plat::uvc {
class UvcCapture;
}

class ZVSCMOSXUWIN : public ZVSCMOSXU {
public:
    using HResult = zedra::plat::uvc::HResult;

    int32_t getRange(int item, int* minimum, int* maximum, int* def) override;
    int32_t set(int item, int value) override;
    int32_t get(int item, int* value) override;
    int32_t modelRange(int, int*, int*, int*) override;
    int32_t modelSet(int, int) override;
    int32_t modelGet(int, int*) override;

    // The first vendor node becomes nodeA, the next nodeB; keeps the device
    // for requests (a shared reference, as the device object's own).
    void bindNodes(const std::shared_ptr<zedra::plat::uvc::UvcCapture>& filter);
    HResult readRegister(int16_t address, uint16_t* value);
    HResult writeRegister(int16_t address, uint16_t value);
    HResult readRegister8(int16_t address, uint8_t* value);
    HResult writeRegister8(int16_t address, uint8_t value);

    // Set by the device object at every resolution change.
    int32_t frameWidth = 0, frameHeight = 0, fullWidth = 0, fullHeight = 0;
    int16_t window[4] = {}; // left, top, right, bottom in current-frame pixels
    std::shared_ptr<zedra::plat::uvc::UvcCapture> ksControl;
    int32_t nodeA = -1, nodeB = -1;

protected:
    // A control of the control set; a get says in returned how many bytes came.
    HResult getControl(uint32_t id, void* data, uint32_t length, uint32_t* returned);
    HResult setControl(uint32_t id, const void* data, uint32_t length);
    // The family operations' register accesses: a failure is repeated once,
    // and the repeat's status ends the operation.
    HResult readRegisterTwice(int16_t address, uint16_t* value);
    HResult writeRegisterTwice(int16_t address, uint16_t value);

private:
    HResult request(bool registerSet, uint32_t id, bool get, void* data, uint32_t length, uint32_t* returned);
    HResult sendWindow();
};
