// The plain simulated UVC camera: standard controls in their usual units
// (exposure as a base-2 exponent of seconds), automatic exposure and white
// balance done by the camera, and the stream machinery every family shares.
#include "sim/uvc/SimUvcCamera.h"
#include "sim/uvc/SimUvcEncode.h"
#include "platform/time/Clock.h"
#include "sim/SimEnv.h"
#include "sim/scene/SceneKnobs.h"
#include "sim/scene/SceneTypes.h"
#include <algorithm>
#include <cmath>

namespace zedra::sim {

using namespace plat::uvc;

namespace {

// Formats other than YUY2, MJPEG included, are described as uncompressed RGB24, so their imageSize
// is the decoded picture's size. A 640x480 YUY2 format comes out as 614400 bytes. The rate fps
// must not be zero.
VideoFormat makeFormat(uint32_t fourcc, int w, int h, int fps)
{
    VideoFormat f;
    f.fourcc = fourcc;
    f.width = w;
    f.height = h;
    f.bitCount = fourcc == kFourccYuy2 ? 16 : 24;
    f.imageSize = fourcc == kFourccYuy2 ? uint32_t(w * h * 2) : rgb24Stride(w) * uint32_t(h);
    // The interval counts 100 ns units with the fraction dropped: 30 fps gives 333333 and 10 fps
    // gives 1000000.
    f.frameInterval = 10000000 / fps;
    return f;
}

std::vector<VideoFormat> defaultFormats()
{
    return {makeFormat(kFourccYuy2, 640, 480, 30), makeFormat(kFourccYuy2, 1280, 720, 10),
            makeFormat(kFourccYuy2, 320, 240, 30), makeFormat(kFourccMjpg, 640, 480, 30),
            makeFormat(kFourccMjpg, 1280, 720, 30), makeFormat(kFourccMjpg, 320, 240, 30)};
}

// Runs before the const options_ is initialised, so from then on the format list is never empty.
SimUvcCamera::Options withDefaults(SimUvcCamera::Options o)
{
    if (o.formats.empty())
        o.formats = defaultFormats();
    return o;
}

int key(Unit u) { return u == Unit::ProcAmp ? 0 : 1; }

} // namespace

SimUvcCamera::SimUvcCamera(Options options) : options_(withDefaults(std::move(options)))
{
    // With standardControls off, the units can still be present but start without properties. Each
    // brace holds minimum, maximum, step, default and capability flags.
    if (options_.procAmp && options_.standardControls) {
        const Unit pa = Unit::ProcAmp;
        addControl(pa, kPaBrightness, {-64, 64, 1, 0, kFlagsManual});
        addControl(pa, kPaContrast, {0, 100, 1, 50, kFlagsManual});
        addControl(pa, kPaHue, {-180, 180, 1, 0, kFlagsManual});
        addControl(pa, kPaSaturation, {0, 100, 1, 50, kFlagsManual});
        addControl(pa, kPaSharpness, {0, 7, 1, 3, kFlagsManual});
        addControl(pa, kPaGamma, {100, 300, 1, 220, kFlagsManual});
        // Starts in automatic mode, so 4600 lasts only until adjustLocked runs after the first
        // scene frame.
        addControl(pa, kPaWhiteBalance, {2800, 6500, 10, 4600, kFlagsAuto | kFlagsManual}, kFlagsAuto);
        addControl(pa, kPaBacklightCompensation, {0, 2, 1, 1, kFlagsManual});
        addControl(pa, kPaGain, {0, 100, 1, 0, kFlagsManual});
        addControl(pa, kPaPowerlineFrequency, {0, 2, 1, 1, kFlagsManual});
    }
    // Exposure values are powers of two in seconds: the default -6 is 1/64 s, and the range runs
    // from about 122 µs (-13) to half a second (-1).
    if (options_.cameraControl && options_.standardControls)
        addControl(Unit::CameraControl, kCcExposure, {-13, -1, 1, -6, kFlagsAuto | kFlagsManual}, kFlagsAuto);
}

SimUvcCamera::~SimUvcCamera() = default;

UvcGadgetInfo SimUvcCamera::info() const
{
    UvcGadgetInfo i;
    i.vendorId = options_.vendorId;
    i.productId = options_.productId;
    i.friendlyName = options_.name;
    i.softwareSource = options_.softwareSource;
    return i;
}

bool SimUvcCamera::hasUnit(Unit unit) const
{
    return unit == Unit::ProcAmp ? options_.procAmp : options_.cameraControl;
}

// Takes no lock itself. Adding a property a second time replaces its range, value and flags.
void SimUvcCamera::addControl(Unit unit, int32_t property, PropertyRange range, int32_t flags)
{
    controls_[{key(unit), property}] = Control{range, range.defaultValue, flags};
}

// The caller holds mutex_ while it uses the pointer. Null means the device lacks the property.
SimUvcCamera::Control* SimUvcCamera::control(Unit unit, int32_t property)
{
    auto it = controls_.find({key(unit), property});
    return it == controls_.end() ? nullptr : &it->second;
}

const SimUvcCamera::Control* SimUvcCamera::control(Unit unit, int32_t property) const
{
    auto it = controls_.find({key(unit), property});
    return it == controls_.end() ? nullptr : &it->second;
}

// The three public requests lock, log and then hand over to a virtual Locked method. Requests that
// fail are therefore logged too, and an override must not lock mutex_ again, because it is not
// recursive.
HResult SimUvcCamera::range(Unit unit, int32_t property, PropertyRange& out)
{
    std::lock_guard lock(mutex_);
    logRequest({unit, 'r', property, 0, 0});
    return rangeLocked(unit, property, out);
}

HResult SimUvcCamera::get(Unit unit, int32_t property, int32_t& value, int32_t& flags)
{
    std::lock_guard lock(mutex_);
    logRequest({unit, 'g', property, 0, 0});
    return getLocked(unit, property, value, flags);
}

HResult SimUvcCamera::set(Unit unit, int32_t property, int32_t value, int32_t flags)
{
    std::lock_guard lock(mutex_);
    logRequest({unit, 's', property, value, flags});
    return setLocked(unit, property, value, flags);
}

// Called with mutex_ held. When 100000 entries are stored the oldest 50000 go first, so 50001
// remain after the new one is added.
void SimUvcCamera::logRequest(const Request& r)
{
    // A monitor polls for as long as the camera is open: keep the recent part.
    if (requests_.size() >= 100000)
        requests_.erase(requests_.begin(), requests_.begin() + 50000);
    requests_.push_back(r);
}

HResult SimUvcCamera::rangeLocked(Unit unit, int32_t property, PropertyRange& out)
{
    const Control* c = control(unit, property);
    if (!c)
        return kPropNotFound;
    out = c->range;
    return kOk;
}

// In automatic mode this returns the value adjustLocked last chose, not one the host sent.
HResult SimUvcCamera::getLocked(Unit unit, int32_t property, int32_t& value, int32_t& flags)
{
    const Control* c = control(unit, property);
    if (!c)
        return kPropNotFound;
    value = c->value;
    flags = c->flags;
    return kOk;
}

HResult SimUvcCamera::setLocked(Unit unit, int32_t property, int32_t value, int32_t flags)
{
    Control* c = control(unit, property);
    if (!c)
        return kPropNotFound;
    // The automatic flag wins over any other, and the value sent with it is ignored. Flags without
    // it, even 0, mean a manual setting.
    if (flags & kFlagsAuto) {
        if (!(c->range.capsFlags & kFlagsAuto))
            return kInvalidArg;
        c->flags = kFlagsAuto; // the camera keeps its own value while automatic
        return kOk;
    }
    // A value out of range is refused rather than clamped, and the control keeps its old value and
    // mode.
    if (value < c->range.minimum || value > c->range.maximum)
        return kInvalidArg;
    c->value = value;
    c->flags = kFlagsManual;
    return kOk;
}

IspPicture SimUvcCamera::pictureLocked() const
{
    IspPicture p;
    // The fallbacks apply when a family or the options leave a control out, and they need not
    // equal the defaults of the standard controls: white balance falls back to 5000, not 4600.
    auto val = [this](Unit u, int32_t prop, int32_t def) {
        const Control* c = control(u, prop);
        return c ? c->value : def;
    };
    // -6 becomes 15625 µs. On the next lines gain 0 to 100 maps to a factor of 1 to 5, gamma 220
    // to 2.2, and contrast or saturation 50 to the neutral 1.0.
    p.exposureUs = std::exp2(val(Unit::CameraControl, kCcExposure, -7)) * 1e6;
    p.gain = 1 + val(Unit::ProcAmp, kPaGain, 0) / 25.0;
    p.wb = balanceFor(val(Unit::ProcAmp, kPaWhiteBalance, 5000));
    p.gamma = val(Unit::ProcAmp, kPaGamma, 220) / 100.0;
    p.brightness = val(Unit::ProcAmp, kPaBrightness, 0);
    p.contrast = val(Unit::ProcAmp, kPaContrast, 50) / 50.0;
    p.saturation = val(Unit::ProcAmp, kPaSaturation, 50) / 50.0;
    p.hueDeg = val(Unit::ProcAmp, kPaHue, 0);
    return p;
}

void SimUvcCamera::adjustLocked(const std::vector<uint8_t>& rgb, int width, int height)
{
    Control* exposure = control(Unit::CameraControl, kCcExposure);
    if (exposure && (exposure->flags & kFlagsAuto)) {
        const auto m = channelMeans(rgb, width, height);
        const double level = 0.299 * m[0] + 0.587 * m[1] + 0.114 * m[2];
        const double next = nextAutoExposure(std::exp2(exposure->value) * 1e6, level, 118);
        // Rounding to whole powers of two keeps the exposure steady near the target. From -6,
        // level 59 asks for 62500 µs and gives -4, while level 100 asks for about 21756 µs, which
        // rounds back to -6.
        exposure->value = std::clamp(int32_t(std::lround(std::log2(next / 1e6))), exposure->range.minimum,
                                     exposure->range.maximum);
    }
    Control* wb = control(Unit::ProcAmp, kPaWhiteBalance);
    // Rounded to the control's step of 10, so 3217 K becomes 3220, then held within its range.
    if (wb && (wb->flags & kFlagsAuto)) // the camera measures the lamp
        wb->value = std::clamp(int32_t(std::lround(lampKelvin() / 10) * 10), wb->range.minimum, wb->range.maximum);
}

// The sim:: prefix is needed here and in lampKelvin: without it the name would find this member
// and call itself forever.
std::array<double, 3> SimUvcCamera::balanceFor(double kelvin) { return sim::balanceFor(kelvin); }

double SimUvcCamera::lampKelvin() { return sim::lampKelvin(); }

// A level of 59 against 118 gives ratio 2 and four times the exposure; a level of 236 gives a
// quarter. Levels below 1 count as 1, so a black picture does not divide by zero.
double SimUvcCamera::nextAutoExposure(double exposureUs, double level, double target)
{
    // The picture's level follows the exposure through the tone curve
    // (about its square root): move by the ratio squared, at most 4x a frame.
    const double ratio = std::clamp(target / std::max(level, 1.0), 0.5, 2.0);
    return exposureUs * ratio * ratio;
}

// Green is the reference and keeps its gain. Unit gains with means 50, 100, 200 become 2, 1, 0.5.
// A channel with a mean of 1 or less keeps its gain, which avoids dividing by almost nothing.
std::array<double, 3> SimUvcCamera::greyWorld(const std::array<double, 3>& gains, const std::array<double, 3>& means)
{
    std::array<double, 3> g = gains;
    for (int c : {0, 2})
        if (means[size_t(c)] > 1)
            g[size_t(c)] = std::clamp(gains[size_t(c)] * means[1] / means[size_t(c)], 0.1, 10.0);
    return g;
}

// Width and height maxima are taken separately and may come from different formats. No lock is
// needed, as options_ is const; takeFrame calls this with mutex_ already held.
int SimUvcCamera::fullWidth() const
{
    int w = 0;
    for (const VideoFormat& f : options_.formats)
        w = std::max(w, f.width);
    return w;
}

int SimUvcCamera::fullHeight() const
{
    int h = 0;
    for (const VideoFormat& f : options_.formats)
        h = std::max(h, f.height);
    return h;
}

HResult SimUvcCamera::startStream(const VideoFormat& format)
{
    std::lock_guard lock(mutex_);
    if (faults_.refuseStart)
        return kFail;
    // The format must equal an offered one as VideoFormat compares them; the nearest match is not
    // sought.
    if (std::find(options_.formats.begin(), options_.formats.end(), format) == options_.formats.end())
        return kInvalidArg;
    streaming_ = format;
    // Dividing by 10000 turns 100 ns units into milliseconds, so at 30 fps the first frame is due
    // 33 ms after the start.
    dueMs_ = plat::nowMs() + uint64_t(format.frameInterval / 10000);
    return kOk;
}

void SimUvcCamera::stopStream()
{
    std::lock_guard lock(mutex_);
    streaming_.reset();
}

uint32_t SimUvcCamera::msUntilFrame()
{
    std::lock_guard lock(mutex_);
    const bool pace = pacing_.value_or(scene::sceneKnobs().pacing);
    const uint64_t now = plat::nowMs();
    // An overdue frame gives 0 before the unsigned subtraction could wrap.
    return !pace || dueMs_ <= now ? 0 : uint32_t(dueMs_ - now);
}

// Does not wait for the due time; the caller paces itself with msUntilFrame. Settings are copied
// under the lock and the picture is made without it, so requests are answered meanwhile and their
// changes show in the next frame.
bool SimUvcCamera::takeFrame(std::vector<uint8_t>& out)
{
    std::unique_lock lock(mutex_);
    if (!streaming_)
        return false;
    const VideoFormat f = *streaming_;
    const IspPicture p = pictureLocked();
    const bool test = testPicture_.value_or(scene::sceneKnobs().stripes);
    const uint64_t salt = uint64_t(options_.vendorId) << 16 | options_.productId;
    const int full = fullWidth();
    // A frame lasts its interval, or its exposure when that is longer.
    const uint64_t lastsMs = std::max<uint64_t>(uint64_t(f.frameInterval / 10000), uint64_t(p.exposureUs / 1000));
    const uint64_t now = plat::nowMs();
    // Counting from the previous due time keeps the rate when a frame is taken slightly late: due
    // 1000, lasting 33, taken at 1010 gives 1033. Taken at 1100 it gives 1100, so missed frames do
    // not pile up.
    dueMs_ = std::max(dueMs_ + lastsMs, now);
    lock.unlock();

    std::vector<uint8_t> rgb;
    renderIspPicture(p, f.width, f.height, full, uint32_t(frames_.load()), salt, test, rgb);
    encodeUvcFrame(rgb, f.width, f.height, f.fourcc, out);

    lock.lock();
    // The test picture says nothing about the scene's light, so it must not steer the automatic
    // controls. They use the picture before encoding, which truncation does not touch.
    if (!test)
        adjustLocked(rgb, f.width, f.height);
    // A frame no longer than truncateBy goes out empty instead of wrapping to a huge size.
    if (faults_.truncateBy)
        out.resize(out.size() > faults_.truncateBy ? out.size() - faults_.truncateBy : 0);
    ++frames_;
    return true;
}

void SimUvcCamera::setFaults(const Faults& f)
{
    std::lock_guard lock(mutex_);
    faults_ = f;
}

void SimUvcCamera::setTestPicture(std::optional<bool> on)
{
    std::lock_guard lock(mutex_);
    testPicture_ = on;
}

void SimUvcCamera::setPacing(std::optional<bool> on)
{
    std::lock_guard lock(mutex_);
    pacing_ = on;
}

bool SimUvcCamera::isStreaming() const
{
    std::lock_guard lock(mutex_);
    return streaming_.has_value();
}

std::optional<plat::uvc::VideoFormat> SimUvcCamera::streamFormat() const
{
    std::lock_guard lock(mutex_);
    return streaming_;
}

// Goes through the virtual pictureLocked, so a family's own settings show here.
IspPicture SimUvcCamera::picture() const
{
    std::lock_guard lock(mutex_);
    return pictureLocked();
}

// Reads the stored control directly, without logging a request or asking a family's getLocked.
int32_t SimUvcCamera::value(Unit unit, int32_t property) const
{
    std::lock_guard lock(mutex_);
    const Control* c = control(unit, property);
    return c ? c->value : 0;
}

int32_t SimUvcCamera::flags(Unit unit, int32_t property) const
{
    std::lock_guard lock(mutex_);
    const Control* c = control(unit, property);
    return c ? c->flags : 0;
}

std::vector<SimUvcCamera::Request> SimUvcCamera::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

void SimUvcCamera::clearRequests()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
}

} // namespace zedra::sim
