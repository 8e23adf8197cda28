// The processing unit's and camera terminal's properties over V4L2 controls.
// Each layer property has a control (and, where it can run automatically, the
// control that switches that on); units differ where the Windows interfaces
// the layer follows differ from UVC's own: exposure is a base-2 exponent of
// seconds (V4L2: 100 us), pan and tilt degrees (arc seconds), iris f-stop x 10
// (x 100). Properties V4L2 has no standard control for (digital multiplier and
// its limit, white-balance component, roll) are mapped to controls of our own
// through the UVC driver's mapping request at open; where the driver refuses
// that, the property is absent.
#pragma once
#include "platform/uvc/UvcBus.h"
#include "platform/uvc/V4l2Node.h"
#include <memory>

namespace zedra::plat::uvc {

class V4l2PropertySet : public PropertySet {
public:
    // Null when the device has no control of the unit.
    static std::unique_ptr<V4l2PropertySet> probe(V4l2Node& node, Unit unit);

    HResult getRange(int32_t property, PropertyRange& out) override;
    HResult get(int32_t property, int32_t& value, int32_t& flags) override;
    HResult set(int32_t property, int32_t value, int32_t flags) override;

private:
    V4l2PropertySet(V4l2Node& node, Unit unit) : node_(node), unit_(unit) {}
    V4l2Node& node_;
    const Unit unit_;
};

// Asks the UVC driver to map the properties without a standard control; once per open device.
void mapVendorControls(V4l2Node& node);

} // namespace zedra::plat::uvc
