/*
 * Translates the layer's camera properties into V4L2 control requests through one static table
 * that pairs each property with a control id, an optional automatic-mode control and a unit scale.
 * Reads and writes look their row up there, convert values with toLayer or toDevice, and send the
 * request through the shared V4l2Node, which records a removed device. Properties without a
 * standard control must first be registered with mapVendorControls; until then their ids answer as
 * absent. No values are cached, so each call asks the driver again.
 */
#include "platform/uvc/V4l2Controls.h"
#include <sys/ioctl.h>
#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstring>

namespace zedra::plat::uvc {

namespace {

// How device units relate to the layer's: Exposure is logarithmic, ArcSecond divides by 3600,
// Tenth by 10, and None passes the value through.
enum class Scale { None, Exposure, ArcSecond, Tenth };

// Our own control ids for the mapped properties (a private block of the user class).
constexpr uint32_t kMappedBase = V4L2_CID_USER_BASE + 0xE000;

// One row of the property table. A nonzero selector marks a property that mapVendorControls has to
// register, and bits matters only for those rows.
struct Mapping {
    Unit unit;
    int32_t property;
    uint32_t cid;
    uint32_t autoCid = 0; // 0: no automatic mode
    Scale scale = Scale::None;
    uint8_t selector = 0; // mapped properties: the UVC control selector
    uint8_t bits = 0;     // and its width
};

// A new row without a standard control needs its own offset from kMappedBase plus selector and
// width, since a selector left at 0 makes mapVendorControls skip it.
constexpr Mapping kMappings[] = {
    {Unit::ProcAmp, kPaBrightness, V4L2_CID_BRIGHTNESS},
    {Unit::ProcAmp, kPaContrast, V4L2_CID_CONTRAST},
    {Unit::ProcAmp, kPaHue, V4L2_CID_HUE, V4L2_CID_HUE_AUTO},
    {Unit::ProcAmp, kPaSaturation, V4L2_CID_SATURATION},
    {Unit::ProcAmp, kPaSharpness, V4L2_CID_SHARPNESS},
    {Unit::ProcAmp, kPaGamma, V4L2_CID_GAMMA},
    {Unit::ProcAmp, kPaWhiteBalance, V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE},
    {Unit::ProcAmp, kPaBacklightCompensation, V4L2_CID_BACKLIGHT_COMPENSATION},
    {Unit::ProcAmp, kPaGain, V4L2_CID_GAIN},
    {Unit::ProcAmp, kPaDigitalMultiplier, kMappedBase + 0, 0, Scale::None, UVC_PU_DIGITAL_MULTIPLIER_CONTROL, 16},
    {Unit::ProcAmp, kPaDigitalMultiplierLimit, kMappedBase + 1, 0, Scale::None, UVC_PU_DIGITAL_MULTIPLIER_LIMIT_CONTROL, 16},
    {Unit::ProcAmp, kPaWhiteBalanceComponent, kMappedBase + 2, 0, Scale::None, UVC_PU_WHITE_BALANCE_COMPONENT_CONTROL, 32},
    {Unit::ProcAmp, kPaPowerlineFrequency, V4L2_CID_POWER_LINE_FREQUENCY},
    {Unit::CameraControl, kCcPan, V4L2_CID_PAN_ABSOLUTE, 0, Scale::ArcSecond},
    {Unit::CameraControl, kCcTilt, V4L2_CID_TILT_ABSOLUTE, 0, Scale::ArcSecond},
    {Unit::CameraControl, kCcRoll, kMappedBase + 3, 0, Scale::None, UVC_CT_ROLL_ABSOLUTE_CONTROL, 16},
    {Unit::CameraControl, kCcZoom, V4L2_CID_ZOOM_ABSOLUTE},
    {Unit::CameraControl, kCcExposure, V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO, Scale::Exposure},
    {Unit::CameraControl, kCcIris, V4L2_CID_IRIS_ABSOLUTE, 0, Scale::Tenth},
    {Unit::CameraControl, kCcFocus, V4L2_CID_FOCUS_ABSOLUTE, V4L2_CID_FOCUS_AUTO},
};

// The entities of UVC's standard units as the driver's mapping request names them.
constexpr uint8_t kGuidCamera[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
constexpr uint8_t kGuidProcessing[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x01};

const Mapping* find(Unit unit, int32_t property)
{
    for (const Mapping& m : kMappings)
        if (m.unit == unit && m.property == property)
            return &m;
    return nullptr;
}

// Device units to the layer's, and back.
int32_t toLayer(Scale s, int64_t v)
{
    switch (s) {
    // Device exposure counts 100 us steps: 156 is 0.0156 s, whose log2 rounds to -6. Raising 0 to
    // 1 keeps the logarithm finite, so the lowest result is -13.
    case Scale::Exposure: return int32_t(std::lround(std::log2(std::max<int64_t>(v, 1) * 1e-4)));
    // Integer division drops the fraction toward zero: 5400 arc seconds become 1 degree, -5400
    // become -1.
    case Scale::ArcSecond: return int32_t(v / 3600);
    case Scale::Tenth: return int32_t(v / 10);
    default: return int32_t(v);
    }
}

int32_t toDevice(Scale s, int32_t v)
{
    switch (s) {
    // The inverse of toLayer: -6 gives 156.25, rounded to 156. Very short times such as -15 would
    // round to 0, so 1 is the floor.
    case Scale::Exposure: return int32_t(std::max(1L, std::lround(std::exp2(v) * 1e4)));
    case Scale::ArcSecond: return v * 3600;
    case Scale::Tenth: return v * 10;
    default: return v;
    }
}

// Fills q with the control's range and default. An id the driver rejects and one it flags as
// disabled both count as absent, so q is meaningful only when this returns true.
bool queryControl(V4l2Node& node, uint32_t cid, v4l2_queryctrl& q)
{
    std::memset(&q, 0, sizeof q);
    q.id = cid;
    return node.ioctl(VIDIOC_QUERYCTRL, &q, "VIDIOC_QUERYCTRL") == 0 && !(q.flags & V4L2_CTRL_FLAG_DISABLED);
}

// Returns 0 or the errno. value is assigned on failure too, so callers have to test the result
// first.
int getControl(V4l2Node& node, uint32_t cid, int32_t& value)
{
    v4l2_control c{cid, 0};
    const int e = node.ioctl(VIDIOC_G_CTRL, &c, "VIDIOC_G_CTRL");
    value = c.value;
    return e;
}

int setControl(V4l2Node& node, uint32_t cid, int32_t value)
{
    v4l2_control c{cid, value};
    return node.ioctl(VIDIOC_S_CTRL, &c, "VIDIOC_S_CTRL");
}

// Exposure mode is a menu in which manual is 1 and full automatic is 0, so the plain nonzero test
// used for the other switches would read it backwards.
bool isAuto(uint32_t autoCid, int32_t v)
{
    return autoCid == V4L2_CID_EXPOSURE_AUTO ? v != V4L2_EXPOSURE_MANUAL : v != 0;
}

// An errno of a control request; EINVAL on an id means the device has no such control.
HResult controlResult(int error) { return error == EINVAL ? kPropNotFound : hresultFromErrno(error); }

} // namespace

// One answering control is enough to create the set; single properties may still be missing and
// report that themselves. The set keeps a reference to the node, which therefore has to outlive
// it.
std::unique_ptr<V4l2PropertySet> V4l2PropertySet::probe(V4l2Node& node, Unit unit)
{
    for (const Mapping& m : kMappings) {
        v4l2_queryctrl q;
        if (m.unit == unit && queryControl(node, m.cid, q))
            return std::unique_ptr<V4l2PropertySet>(new V4l2PropertySet(node, unit));
    }
    return nullptr;
}

HResult V4l2PropertySet::getRange(int32_t property, PropertyRange& out)
{
    if (node_.gone())
        return kDeviceGone;
    const Mapping* m = find(unit_, property);
    v4l2_queryctrl q;
    // The query itself may be what discovers the removal, so gone() is asked again before the
    // property is reported as missing.
    if (!m || !queryControl(node_, m->cid, q))
        return node_.gone() ? kDeviceGone : kPropNotFound;
    out.minimum = toLayer(m->scale, q.minimum);
    out.maximum = toLayer(m->scale, q.maximum);
    // A step finer than the layer's unit, such as 60 arc seconds, divides down to 0 and is raised
    // to 1.
    out.step = m->scale == Scale::Exposure ? 1 : std::max(1, toLayer(m->scale, q.step)); // exposure: one stop
    out.defaultValue = toLayer(m->scale, q.default_value);
    v4l2_queryctrl a;
    // Automatic mode is advertised only if this device really answers for the switch, not merely
    // because the table names one.
    out.capsFlags = kFlagsManual | (m->autoCid && queryControl(node_, m->autoCid, a) ? kFlagsAuto : 0);
    return kOk;
}

HResult V4l2PropertySet::get(int32_t property, int32_t& value, int32_t& flags)
{
    if (node_.gone())
        return kDeviceGone;
    const Mapping* m = find(unit_, property);
    if (!m)
        return kPropNotFound;
    int32_t v = 0;
    if (const int e = getControl(node_, m->cid, v))
        return controlResult(e);
    value = toLayer(m->scale, v);
    flags = kFlagsManual;
    int32_t a = 0;
    // If the automatic switch is missing or cannot be read, the value still counts as good and is
    // reported as manual.
    if (m->autoCid && getControl(node_, m->autoCid, a) == 0 && isAuto(m->autoCid, a))
        flags = kFlagsAuto;
    return kOk;
}

HResult V4l2PropertySet::set(int32_t property, int32_t value, int32_t flags)
{
    if (node_.gone())
        return kDeviceGone;
    const Mapping* m = find(unit_, property);
    if (!m)
        return kPropNotFound;
    // An automatic request ignores value. Any flags without the automatic bit, 0 included, take
    // the manual path below.
    if (flags & kFlagsAuto) {
        if (!m->autoCid)
            return kInvalidArg;
        int e = 0;
        // Writing 1 as for the other switches would select manual exposure here, so the menu
        // entries are tried by name.
        if (m->autoCid == V4L2_CID_EXPOSURE_AUTO) {
            // UVC cameras mostly offer aperture priority as their automatic mode; a few the full one.
            e = setControl(node_, m->autoCid, V4L2_EXPOSURE_APERTURE_PRIORITY);
            if (e == EINVAL || e == ERANGE)
                e = setControl(node_, m->autoCid, V4L2_EXPOSURE_AUTO);
        } else {
            e = setControl(node_, m->autoCid, 1);
        }
        return controlResult(e);
    }
    // A value set by hand ends the automatic mode first: the driver refuses it while automatic.
    if (m->autoCid) {
        int32_t a = 0;
        // The switch is written only when it reads as automatic; one that cannot be read is passed
        // over and the value is still attempted.
        if (getControl(node_, m->autoCid, a) == 0 && isAuto(m->autoCid, a))
            if (const int e = setControl(node_, m->autoCid, m->autoCid == V4L2_CID_EXPOSURE_AUTO ? V4L2_EXPOSURE_MANUAL : 0))
                return controlResult(e);
    }
    return controlResult(setControl(node_, m->cid, toDevice(m->scale, value)));
}

// Has to run before V4l2PropertySet::probe if a unit offering nothing but mapped controls is to be
// found. Failures aren't returned: a property left unmapped later shows up as kPropNotFound.
void mapVendorControls(V4l2Node& node)
{
    for (const Mapping& m : kMappings) {
        if (!m.selector)
            continue;
        uvc_xu_control_mapping map{};
        map.id = m.cid;
        // The unit tag keeps names apart where both units use the same property number.
        std::snprintf(reinterpret_cast<char*>(map.name), sizeof map.name, "Zedra %s %d",
                      m.unit == Unit::ProcAmp ? "pu" : "ct", int(m.property));
        std::memcpy(map.entity, m.unit == Unit::ProcAmp ? kGuidProcessing : kGuidCamera, sizeof map.entity);
        map.selector = m.selector;
        map.size = m.bits;
        map.offset = 0;
        map.v4l2_type = V4L2_CTRL_TYPE_INTEGER;
        map.data_type = UVC_CTRL_DATA_TYPE_SIGNED;
        // EINVAL is tolerated as well: it skips this row while the later ones are still tried.
        const int e = node.ioctl(UVCIOC_CTRL_MAP, &map, "UVCIOC_CTRL_MAP");
        // EEXIST: an earlier open mapped it already; ENOENT: the device has no such control.
        if (e && e != EEXIST && e != ENOENT && e != EINVAL)
            break; // the driver takes no mappings (or the device left): no point asking again
    }
}

} // namespace zedra::plat::uvc
