// The register firmware of the simulated kind-4, kind-5 and kind-6 cameras
// and how their registers make the picture.
#include "sim/uvc/SimUvcFirmware.h"
#include "app/camera/directshow/UvcVendorProtocol.h"
#include <algorithm>
#include <cmath>

namespace zedra::sim {

using namespace plat::uvc;
namespace k4 = uvcvendor::k4;
namespace k56 = uvcvendor::k56;

namespace {

// Models cameras that hide a register file behind ordinary camera properties. The constructor
// fills the controls and register banks for its kind; setLocked remembers a selected register and
// passes later writes to writeRegister, while getLocked reads the selected one back. pictureLocked
// converts the stored codes into physical picture settings, and adjustLocked uses a frame's
// averages to write new exposure and balance codes into the same storage. The host therefore reads
// back what the automatic loops chose. State is shared under mutex_, which callers of the Locked
// methods must hold.
VideoFormat format(uint32_t fourcc, int w, int h, int fps)
{
    VideoFormat f;
    f.fourcc = fourcc;
    f.width = w;
    f.height = h;
    f.bitCount = fourcc == kFourccYuy2 ? 16 : 24;
    f.imageSize = fourcc == kFourccYuy2 ? uint32_t(w * h * 2) : rgb24Stride(w) * uint32_t(h);
    f.frameInterval = 10000000 / fps;
    return f;
}

SimUvcCamera::Options optionsFor(int kind, uint16_t pid)
{
    // A nonzero pid replaces the product id and leaves the vendor id alone. The standard control
    // set is turned off because the constructor adds controls with its own ranges.
    SimUvcCamera::Options o;
    o.standardControls = false;
    switch (kind) {
    case 4:
        o.vendorId = 0x5001;
        o.productId = pid ? pid : 0x0547;
        o.name = "Zedra HD Camera 3";
        o.cameraControl = false; // its registers ride on the processing unit alone
        o.formats = {format(kFourccMjpg, 1280, 960, 30), format(kFourccMjpg, 640, 480, 30),
                     format(kFourccYuy2, 640, 480, 15)};
        break;
    case 5:
        o.vendorId = 0x0547;
        o.productId = pid ? pid : 0xabce;
        o.name = "Zedra HD Camera 2";
        o.formats = {format(kFourccMjpg, 1280, 720, 30), format(kFourccMjpg, 640, 480, 30),
                     format(kFourccYuy2, 640, 480, 30)};
        break;
    // Kind 6, and also whatever other number is passed.
    default:
        o.vendorId = 0x0547;
        o.productId = pid ? pid : 0xab01;
        o.name = "Zedra Microscope Camera";
        o.formats = {format(kFourccYuy2, 800, 600, 20), format(kFourccMjpg, 1600, 1200, 15),
                     format(kFourccMjpg, 800, 600, 30)};
        break;
    }
    return o;
}

// The grey-world pass over a window (x, y, width, height; empty: the whole picture).
std::array<double, 3> meansIn(const std::vector<uint8_t>& rgb, int w, int h, int x, int y, int ww, int hh)
{
    // Four zero window registers end up here with zero width and height, so the whole picture is
    // measured.
    if (ww <= 0 || hh <= 0)
        return channelMeans(rgb, w, h);
    // Rect takes edges, not a size: x 100 with width 50 gives a right edge of 150.
    return channelMeans(rgb, w, h, Rect{x, y, x + ww, y + hh});
}

} // namespace

SimUvcFirmwareCamera::SimUvcFirmwareCamera(int kind, uint16_t productId)
    : SimUvcCamera(optionsFor(kind, productId)), kind_(kind)
{
    const Unit pa = Unit::ProcAmp, cc = Unit::CameraControl;
    addControl(pa, kPaBacklightCompensation, {0, 2, 1, 1, kFlagsManual});
    // On these cameras hue carries register data, so its range spans 16 bits and says nothing
    // about the limits of the selected register.
    addControl(pa, kPaHue, {-32768, 32767, 1, 0, 0});
    if (kind == 4) {
        // The carrier for register numbers on this kind, not a tone setting; the tone curve is the
        // k4::kGamma register.
        addControl(pa, kPaGamma, {0, 255, 1, 0, 0});
        addReg(regs_, k4::kMono, 0, 1, 0);
        addReg(regs_, k4::kHFlip, 0, 255, 0);
        addReg(regs_, k4::kVFlip, 0, 255, 0);
        addReg(regs_, k4::kPowerFrequency, 0, 2, 1);
        addReg(regs_, k4::kAutoExposure, 0, 1, 1);
        addReg(regs_, k4::kWbMode, 0, 2, 1);
        addReg(regs_, k4::kExposure, 1, 999, 16);     // milliseconds
        addReg(regs_, k4::kGain, 0, 63, 0);           // 1 + value / 16
        addReg(regs_, k4::kSharpness, 0, 7, 3);
        addReg(regs_, k4::kSaturation, 0, 15, 8);     // value / 8
        addReg(regs_, k4::kContrast, 0, 15, 8);       // value / 8
        addReg(regs_, k4::kAeTarget, 0, 19, 9);       // level 60 + 7 x value
        addReg(regs_, k4::kWbRed, 0, 63, 18);         // balanced at the default
        addReg(regs_, k4::kWbBlue, 0, 63, 20);
        addReg(regs_, k4::kGamma, 0, 63, 32);         // exponent 1 + value x 0.0375
        addReg(regs_, k4::kDenoise, 0, 7, 5);
        for (int32_t r : {k4::kWbLeft, k4::kWbRight, k4::kWbTop, k4::kWbBottom})
            addReg(regs_, r, 0, 4095, 0); // edges in frame pixels; all 0: the whole frame
        return;
    }
    // Kinds 5 and 6.
    addControl(pa, kPaBrightness, {1, 2000, 1, 30, kFlagsManual}); // exposure, milliseconds
    addControl(pa, kPaGain, {0, 100, 1, 0, kFlagsManual});
    addControl(pa, kPaDigitalMultiplier, {-32768, 32767, 1, 0, 0});
    addControl(pa, kPaDigitalMultiplierLimit, {-32768, 32767, 1, 0, 0});
    // Same 0 to 255 span that setLocked enforces when roll selects a register.
    addControl(cc, kCcRoll, {0, 255, 1, 0, kFlagsManual});
    addControl(cc, kCcZoom, {-32768, 32767, 1, 0, kFlagsManual});
    addReg(regs_, k56::kVFlip, 0, 1, 0);
    addReg(regs_, k56::kAeTarget, 16, 235, 118); // the level automatic exposure aims at
    addReg(regs_, k56::kDenoise, 0, 10, 3);
    addReg(regs_, k56::kWbX, 0, 4095, 0);
    addReg(regs_, k56::kWbWidth, 0, 4095, 0);
    addReg(regs_, k56::kWbY, 0, 4095, 0);
    addReg(regs_, k56::kWbHeight, 0, 4095, 0);
    addReg(regs_, k56::kWbMode, 0, 2, 1);
    addReg(regs_, k56::kAutoExposure, 0, 1, 1);
    if (kind == 5) {
        addControl(pa, kPaContrast, {0, 100, 1, 50, kFlagsManual});
        addControl(pa, kPaSaturation, {0, 100, 1, 50, kFlagsManual});
        addControl(pa, kPaGamma, {100, 300, 1, 220, kFlagsManual});
        addControl(pa, kPaSharpness, {0, 7, 1, 3, kFlagsManual});
        // Red in the low byte, blue in the high byte; 128 balances the default lamp.
        addControl(cc, kCcFocus, {0, 0xFFFF, 1, 0x8080, kFlagsManual});
        // Kept apart from regs_ because the two banks are numbered independently and are reached
        // through different carriers.
        addReg(isp_, k56::kK5IspPowerFrequency, 0, 2, 1);
        return;
    }
    // Reports a register's default on this kind; kind 5 leaves it out and getLocked refuses it
    // there.
    addControl(pa, kPaWhiteBalanceComponent, {-32768, 32767, 1, 0, 0});
    addControl(pa, kPaContrast, {0, 255, 1, 128, kFlagsManual});       // green gain
    addControl(pa, kPaSharpness, {0, 255, 1, 128, kFlagsManual});      // blue gain
    addControl(cc, kCcFocus, {0, 255, 1, 128, kFlagsManual});          // red gain
    addReg(regs_, k56::kHFlip, 0, 1, 0);
    addReg(regs_, k56::kSharpness, 0, 10, 5);
    addReg(regs_, k56::kSaturation, 0, 200, 100); // percent
    addReg(regs_, k56::kGamma, 10, 40, 22);       // tenths
    addReg(regs_, k56::kContrast, 0, 200, 100);   // percent
    addReg(regs_, k56::kBrightness, -64, 64, 0);
    addReg(regs_, k56::kPowerFrequency, 0, 2, 1);
    addReg(regs_, k56::kMono, 0, 1, 0);
}

void SimUvcFirmwareCamera::addReg(Bank& bank, int32_t r, int32_t minimum, int32_t maximum, int32_t def)
{
    // Starts the register at its default. Adding the same number twice replaces the earlier entry.
    bank[r] = SimRegister{minimum, maximum, def, def};
}

int32_t SimUvcFirmwareCamera::regLocked(const Bank& bank, int32_t r) const
{
    // A missing register reads as 0, so shared code can ask for one that a kind lacks. Use hasReg
    // to tell that from a stored 0.
    auto it = bank.find(r);
    return it == bank.end() ? 0 : it->second.value;
}

int32_t SimUvcFirmwareCamera::reg(int32_t r) const
{
    std::lock_guard lock(mutex_);
    return regLocked(regs_, r);
}

bool SimUvcFirmwareCamera::hasReg(int32_t r) const
{
    std::lock_guard lock(mutex_);
    return regs_.count(r) != 0;
}

int32_t SimUvcFirmwareCamera::ispReg(int32_t r) const
{
    std::lock_guard lock(mutex_);
    // Kinds 4 and 6 leave this bank empty, so they get 0 here.
    return regLocked(isp_, r);
}

HResult SimUvcFirmwareCamera::writeRegister(Bank& bank, int32_t r, int32_t value)
{
    // The selection starts at -1, which no bank holds, so a write before the first select ends as
    // not found.
    auto it = bank.find(r);
    if (it == bank.end())
        return kPropNotFound;
    // An out-of-range value is refused, not clamped, and the old value stays.
    if (value < it->second.minimum || value > it->second.maximum)
        return kInvalidArg;
    it->second.value = value;
    // The white-balance window's last register starts an armed one-push balance.
    if (kind_ != 4 && &bank == &regs_ && r == k56::kWbHeight && regLocked(regs_, k56::kWbMode) == 2)
        onePushArmed_ = true;
    // Here writing mode 2 is itself the trigger, whereas on the other kinds mode 2 must already be
    // set when the window height is written. Either way the balance waits for the next frame in
    // adjustLocked, and writing the same value again arms it again.
    if (kind_ == 4 && r == k4::kWbMode && value == 2)
        onePushArmed_ = true;
    return kOk;
}

HResult SimUvcFirmwareCamera::rangeLocked(Unit unit, int32_t property, PropertyRange& out)
{
    // Carriers report the ranges given in the constructor. The limits of a selected register come
    // through getLocked instead.
    return SimUvcCamera::rangeLocked(unit, property, out);
}

HResult SimUvcFirmwareCamera::getLocked(Unit unit, int32_t property, int32_t& value, int32_t& flags)
{
    // Gives carrier reads a defined result, as those paths return without touching flags again.
    flags = 0;
    if (kind_ == 4) {
        if (unit == Unit::ProcAmp && property == kPaHue) {
            auto it = regs_.find(selected_);
            if (it == regs_.end())
                return kPropNotFound;
            value = it->second.value;
            return kOk;
        }
        return SimUvcCamera::getLocked(unit, property, value, flags);
    }
    if (unit == Unit::CameraControl && property == kCcZoom) {
        auto it = regs_.find(selected_);
        if (it == regs_.end())
            return kPropNotFound;
        value = it->second.value;
        return kOk;
    }
    if (unit == Unit::ProcAmp && (property == kPaHue || property == kPaDigitalMultiplier ||
                                  property == kPaDigitalMultiplierLimit || property == kPaWhiteBalanceComponent)) {
        // Must come before the general case below, because after a second-bank select hue means
        // the current value, while after a roll select it means the minimum.
        if (kind_ == 5 && property == kPaHue && ispSelected_) {
            auto it = isp_.find(selected_);
            if (it == isp_.end())
                return kPropNotFound;
            value = it->second.value;
            return kOk;
        }
        if (kind_ == 5 && property == kPaWhiteBalanceComponent)
            return kPropNotFound; // kind 5 reports the default on the limit only
        auto it = regs_.find(selected_);
        if (it == regs_.end())
            return kPropNotFound;
        // With k56::kAeTarget selected, hue reads 16, the digital multiplier 235, and the
        // remaining properties the default 118.
        value = property == kPaHue                ? it->second.minimum
                : property == kPaDigitalMultiplier ? it->second.maximum
                                                   : it->second.defaultValue;
        return kOk;
    }
    return SimUvcCamera::getLocked(unit, property, value, flags);
}

HResult SimUvcFirmwareCamera::setLocked(Unit unit, int32_t property, int32_t value, int32_t flags)
{
    // Kind 4's carrier (kind 5: its second bank): gamma with flags 0 selects, hue writes.
    if (unit == Unit::ProcAmp && property == kPaGamma && flags == 0 && kind_ != 6) {
        // The number is not checked here; an unknown one shows up as not found at the next read or
        // write through the carrier.
        selected_ = value;
        // Kind 5 also has a real gamma control, so the zero flags are what mark this as a select.
        // Gamma set with other flags goes on to the base class.
        ispSelected_ = kind_ == 5;
        return kOk;
    }
    if (unit == Unit::ProcAmp && property == kPaHue && flags == 0) {
        if (kind_ == 4)
            return writeRegister(regs_, selected_, value);
        if (kind_ == 5 && ispSelected_)
            return writeRegister(isp_, selected_, value);
        // Kind 6, or kind 5 whose last select was by roll: hue then describes a minimum and cannot
        // be written.
        return kInvalidArg;
    }
    if (kind_ != 4 && unit == Unit::CameraControl && property == kCcRoll) {
        // A refused select leaves the previous selection in force.
        if (value < 0 || value > 255)
            return kInvalidArg;
        selected_ = value;
        // Sends hue reads and writes back to the first bank's meaning after a second-bank select.
        ispSelected_ = false;
        return kOk;
    }
    if (kind_ != 4 && unit == Unit::CameraControl && property == kCcZoom)
        return writeRegister(regs_, selected_, value);
    return SimUvcCamera::setLocked(unit, property, value, flags);
}

IspPicture SimUvcFirmwareCamera::pictureLocked() const
{
    IspPicture p;
    const auto neutral = balanceFor(5000);
    // Reads a processing unit control, or 0 where this kind has none.
    auto pa = [this](int32_t prop) {
        const Control* c = control(Unit::ProcAmp, prop);
        return c ? c->value : 0;
    };
    auto r = [this](int32_t n) { return regLocked(regs_, n); };
    if (kind_ == 4) {
        p.exposureUs = r(k4::kExposure) * 1000.0;
        p.gain = 1 + r(k4::kGain) / 16.0;
        // Gains are scaled so the default codes 18 and 20 reproduce the neutral balance; red code
        // 36 doubles the red gain. whiteBalanceOnce holds the inverse of this formula, so the two
        // must change together.
        p.wb = {neutral[0] * r(k4::kWbRed) / 18.0, 1.0, neutral[2] * r(k4::kWbBlue) / 20.0};
        p.saturation = r(k4::kSaturation) / 8.0;
        p.contrast = r(k4::kContrast) / 8.0;
        // The default 32 gives 1 + 32 * 0.0375 = 2.2.
        p.gamma = 1 + r(k4::kGamma) * 0.0375;
        p.mono = r(k4::kMono) != 0;
        p.hflip = r(k4::kHFlip) != 0;
        p.vflip = r(k4::kVFlip) != 0;
        return p;
    }
    p.exposureUs = pa(kPaBrightness) * 1000.0;
    // Codes 0 to 100 give gains of 1 to 5.
    p.gain = 1 + pa(kPaGain) / 25.0;
    const Control* focus = control(Unit::CameraControl, kCcFocus);
    const int32_t f = focus ? focus->value : 0;
    p.vflip = r(k56::kVFlip) != 0;
    if (kind_ == 5) {
        // Focus 0x40C0 splits into red 0xC0 = 192, a factor of 1.5, and blue 0x40 = 64, a factor
        // of 0.5.
        p.wb = {neutral[0] * (f & 0xFF) / 128.0, 1.0, neutral[2] * ((f >> 8) & 0xFF) / 128.0};
        p.gamma = pa(kPaGamma) / 100.0;
        p.contrast = pa(kPaContrast) / 50.0;
        p.saturation = pa(kPaSaturation) / 50.0;
        return p;
    }
    // Contrast and sharpness are taken up by the green and blue gains on this kind, so the
    // contrast of the picture has to come from a register below.
    p.wb = {neutral[0] * f / 128.0, pa(kPaContrast) / 128.0, neutral[2] * pa(kPaSharpness) / 128.0};
    p.gamma = r(k56::kGamma) / 10.0;
    p.contrast = r(k56::kContrast) / 100.0;
    p.saturation = r(k56::kSaturation) / 100.0;
    p.brightness = r(k56::kBrightness);
    p.hflip = r(k56::kHFlip) != 0;
    p.mono = r(k56::kMono) != 0;
    return p;
}

void SimUvcFirmwareCamera::whiteBalanceOnce(const std::vector<uint8_t>& rgb, int w, int h)
{
    // The frame was made with these gains, so the new ones are worked out relative to them and not
    // from scratch.
    const IspPicture now = pictureLocked();
    auto r = [this](int32_t n) { return regLocked(regs_, n); };
    std::array<double, 3> m;
    if (kind_ == 4)
        m = meansIn(rgb, w, h, r(k4::kWbLeft), r(k4::kWbTop), r(k4::kWbRight) - r(k4::kWbLeft),
                    r(k4::kWbBottom) - r(k4::kWbTop));
    else
        m = meansIn(rgb, w, h, r(k56::kWbX), r(k56::kWbY), r(k56::kWbWidth), r(k56::kWbHeight));
    const auto g = greyWorld(now.wb, m);
    const auto neutral = balanceFor(5000);
    // Writes the value directly, without writeRegister, so storing a result cannot arm another
    // balance. Results outside the code range saturate: a red factor of 4 asks for 72 and gets 63.
    auto setCode = [](SimRegister& reg, double v) {
        reg.value = std::clamp(int32_t(std::lround(v)), reg.minimum, reg.maximum);
    };
    auto setControl = [this](Unit u, int32_t prop, double v) {
        if (Control* c = control(u, prop))
            c->value = std::clamp(int32_t(std::lround(v)), c->range.minimum, c->range.maximum);
    };
    if (kind_ == 4) {
        setCode(regs_[k4::kWbRed], g[0] / neutral[0] * 18.0);
        setCode(regs_[k4::kWbBlue], g[2] / neutral[2] * 20.0);
    } else if (kind_ == 5) {
        // Clamped before packing, as a red above 255 would spill into the blue byte. Red 160 and
        // blue 96 pack to 0x60A0.
        const int red = std::clamp(int(std::lround(g[0] / neutral[0] * 128.0)), 0, 255);
        const int blue = std::clamp(int(std::lround(g[2] / neutral[2] * 128.0)), 0, 255);
        setControl(Unit::CameraControl, kCcFocus, blue << 8 | red);
    } else {
        // Green on contrast is left as the host set it; red and blue are moved to match.
        setControl(Unit::CameraControl, kCcFocus, g[0] / neutral[0] * 128.0);
        setControl(Unit::ProcAmp, kPaSharpness, g[2] / neutral[2] * 128.0);
    }
}

void SimUvcFirmwareCamera::adjustLocked(const std::vector<uint8_t>& rgb, int w, int h)
{
    auto r = [this](int32_t n) { return regLocked(regs_, n); };
    const auto m = channelMeans(rgb, w, h);
    // The weights sum to 1, so the level stays on the same scale as the channel means.
    const double level = 0.299 * m[0] + 0.587 * m[1] + 0.114 * m[2];
    if (kind_ == 4) {
        if (r(k4::kAutoExposure)) {
            SimRegister& e = regs_[k4::kExposure];
            // Works in microseconds while the register holds whole milliseconds. The default
            // target code 9 gives 60 + 63 = 123.
            const double next = nextAutoExposure(e.value * 1000.0, level, 60 + 7 * r(k4::kAeTarget));
            // Rounding drops small corrections: 16400 microseconds is stored as 16 again.
            e.value = std::clamp(int32_t(std::lround(next / 1000)), e.minimum, e.maximum);
        }
        if (r(k4::kWbMode) == 1 || onePushArmed_)
            whiteBalanceOnce(rgb, w, h);
    } else {
        if (r(k56::kAutoExposure))
            if (Control* c = control(Unit::ProcAmp, kPaBrightness)) {
                // Same loop as kind 4, but exposure is the brightness control and the target
                // register is a level already.
                const double next = nextAutoExposure(c->value * 1000.0, level, r(k56::kAeTarget));
                c->value = std::clamp(int32_t(std::lround(next / 1000)), c->range.minimum, c->range.maximum);
            }
        // Mode 1 balances on each adjusted frame; an armed one-push does it once.
        if (r(k56::kWbMode) == 1 || onePushArmed_)
            whiteBalanceOnce(rgb, w, h);
    }
    // Cleared after the frame, so a one-push request affects a single pass.
    onePushArmed_ = false;
}

} // namespace zedra::sim
