// The UVC device object's control operations, per device kind: a plain
// camera (kind 3) through the standard units, or through its extension unit
// where it has one; kinds 4, 5 and 6 through their firmware registers, which
// standard controls carry (UvcVendorProtocol.h). A missing unit or accessor
// makes an operation do nothing: ranges stay as the caller set them, getters
// give 0, checks are false. The kind-5/6 waits are part of their protocol.
#include "app/camera/directshow/ZVSCMOSWIN.h"

#include "app/camera/directshow/UvcVendorProtocol.h"
#include "app/camera/directshow/ZVSCMOSXUWIN.h"
#include "app/shell/FrameUtils.h"
#include "platform/time/Clock.h"
#include "platform/uvc/UvcBus.h"

using namespace zedra::plat::uvc;
namespace k4 = uvcvendor::k4;
namespace k56 = uvcvendor::k56;

namespace {

// A null pointer means the caller does not want that value. The has... checks rely on this when
// they pass three nulls and look only at the result.
void put(int* out, int v)
{
    if (out)
        *out = v;
}

void putRange(int* minimum, int* maximum, int* def, int lo, int hi, int d)
{
    put(minimum, lo), put(maximum, hi), put(def, d);
}

void wait(uint32_t ms) { zedra::plat::sleepMs(ms); }

// A getter's answer: the value when the read succeeded, else 0.
int answer(HResult hr, int value, bool* ok)
{
    // A failed read and a true 0 both return 0, so a caller that must tell them apart has to pass
    // ok.
    if (ok)
        *ok = succeeded(hr);
    return succeeded(hr) ? value : 0;
}

} // namespace

// ---- standard units and vendor carriers -------------------------------------------------------

namespace {

// The processing unit and the camera-terminal unit answer the same three calls.
HResult unitRange(PropertySet* unit, int32_t property, int* minimum, int* maximum, int* def)
{
    // The unit pointer is null for a device without that unit, and also before buildGraph() and
    // after releaseAll().
    if (!unit)
        return kNoInterface;
    PropertyRange r;
    const HResult hr = unit->getRange(property, r);
    // On failure the caller's variables stay as they were. hasGain() and hasWbTemp() count on
    // this: their -1 presets survive and make the check false.
    if (succeeded(hr))
        putRange(minimum, maximum, def, r.minimum, r.maximum, r.defaultValue);
    return hr;
}

HResult unitSet(PropertySet* unit, int32_t property, int value, int32_t flags)
{
    return unit ? unit->set(property, value, flags) : kNoInterface;
}

HResult unitGet(PropertySet* unit, int32_t property, int* value)
{
    if (!unit)
        return kNoInterface;
    // The unit also reports its flags, which are dropped here: callers learn the value but not
    // whether it is under automatic control.
    int32_t v = 0, flags = 0;
    const HResult hr = unit->get(property, v, flags);
    // Unlike the range outputs, value is not tested for null, so each caller passes a real
    // variable.
    if (succeeded(hr))
        *value = v;
    return hr;
}

} // namespace

// The pa helpers address the processing unit and the cc helpers the camera terminal. Both pointers
// belong to the capture filter, so they must be cleared whenever it is released.
ZVSCMOSWIN::HResult ZVSCMOSWIN::paRange(int32_t property, int* minimum, int* maximum, int* def)
{
    return unitRange(m_procAmp, property, minimum, maximum, def);
}

ZVSCMOSWIN::HResult ZVSCMOSWIN::paSet(int32_t property, int value, int32_t flags)
{
    return unitSet(m_procAmp, property, value, flags);
}

ZVSCMOSWIN::HResult ZVSCMOSWIN::paGet(int32_t property, int* value)
{
    return unitGet(m_procAmp, property, value);
}

ZVSCMOSWIN::HResult ZVSCMOSWIN::ccRange(int32_t property, int* minimum, int* maximum, int* def)
{
    return unitRange(m_cameraControl, property, minimum, maximum, def);
}

ZVSCMOSWIN::HResult ZVSCMOSWIN::ccSet(int32_t property, int value, int32_t flags)
{
    return unitSet(m_cameraControl, property, value, flags);
}

ZVSCMOSWIN::HResult ZVSCMOSWIN::ccGet(int32_t property, int* value)
{
    return unitGet(m_cameraControl, property, value);
}

// Kind 4: gamma with flags 0 selects the register, hue carries the value.
ZVSCMOSWIN::HResult ZVSCMOSWIN::k4Write(int reg, int value)
{
    // The value goes out only after the select succeeded; otherwise it would land in whichever
    // register was selected before. The two calls must stay adjacent, since another hue or gamma
    // write between them would break the pair.
    const HResult hr = paSet(kPaGamma, reg, 0);
    return succeeded(hr) ? paSet(kPaHue, value, 0) : hr;
}

ZVSCMOSWIN::HResult ZVSCMOSWIN::k4Read(int reg, int* value)
{
    // Selects exactly as k4Write() does, then reads hue back instead of writing it.
    const HResult hr = paSet(kPaGamma, reg, 0);
    return succeeded(hr) ? paGet(kPaHue, value) : hr;
}

// Kinds 5 and 6: roll selects the register, zoom carries the value.
ZVSCMOSWIN::HResult ZVSCMOSWIN::k56Write(int reg, int value)
{
    // One wait precedes the select and another the value, so a single register write asks for at
    // least 4 ms on the calling thread. Keep that in mind before adding writes to a loop.
    wait(2);
    const HResult hr = ccSet(kCcRoll, reg, kFlagsManual);
    if (!succeeded(hr))
        return hr;
    wait(2);
    return ccSet(kCcZoom, value, kFlagsManual);
}

ZVSCMOSWIN::HResult ZVSCMOSWIN::k56Read(int reg, int* value)
{
    wait(2);
    // A read selects with flags 0, while k56Write() selects with kFlagsManual. k56Range() needs
    // the flags-0 form too, so the two forms are not interchangeable.
    const HResult hr = ccSet(kCcRoll, reg, 0);
    if (!succeeded(hr))
        return hr;
    wait(2);
    return ccGet(kCcZoom, value);
}

// After a select with flags 0 the processing unit reports the register's range.
ZVSCMOSWIN::HResult ZVSCMOSWIN::k56Range(int reg, int* minimum, int* maximum, int* def)
{
    wait(2);
    HResult hr = ccSet(kCcRoll, reg, 0);
    if (!succeeded(hr))
        return hr;
    if (!m_procAmp)
        return kNoInterface;
    int v = 0;
    wait(2);
    // Hue now answers with the register's minimum, the digital multiplier with its maximum and the
    // white-balance component with its default. These are not the picture settings of those names.
    if (!succeeded(hr = paGet(kPaHue, &v)))
        return hr;
    // Each bound is stored as soon as it is read. If a later read fails, the caller holds a new
    // minimum beside its own old maximum and default, so the result has to be checked.
    put(minimum, v);
    wait(2);
    if (!succeeded(hr = paGet(kPaDigitalMultiplier, &v)))
        return hr;
    put(maximum, v);
    wait(2);
    hr = paGet(kPaWhiteBalanceComponent, &v);
    // The default has a second carrier: when the white-balance component cannot be read, the
    // digital multiplier limit is asked instead, and its result becomes the method's.
    if (!succeeded(hr)) {
        wait(2);
        hr = paGet(kPaDigitalMultiplierLimit, &v);
    }
    if (succeeded(hr))
        put(def, v);
    return hr;
}

// A one-push balance (mode 2) runs when the window's last register is written again.
ZVSCMOSWIN::HResult ZVSCMOSWIN::wbWriteBack()
{
    // Reads the window height in force and writes the same number back. The window does not
    // change; the write itself is what matters. A failed read ends the method before anything is
    // written.
    wait(2);
    HResult hr = ccSet(kCcRoll, k56::kWbHeight, 0);
    if (!succeeded(hr))
        return hr;
    int v = 0;
    wait(2);
    if (!succeeded(hr = ccGet(kCcZoom, &v)))
        return hr;
    return k56Write(k56::kWbHeight, v);
}

// ---- exposure ----------------------------------------------------------------------------------

bool ZVSCMOSWIN::hasAutoExposure()
{
    // For kinds 4 to 6 the check is a real write of 1, so a true answer leaves auto exposure
    // switched on. A caller that wants manual exposure must set it after this check. The plain
    // camera is only asked for its range.
    switch (m_kind) {
    case 4: return succeeded(k4Write(k4::kAutoExposure, 1));
    case 5:
    case 6: return succeeded(k56Write(k56::kAutoExposure, 1));
    default: return succeeded(ccRange(kCcExposure, nullptr, nullptr, nullptr));
    }
}

ZVSCMOSWIN::Status ZVSCMOSWIN::setAutoExposure(bool on)
{
    // The accessor takes precedence over the kind. The constructor sets m_hasXu exactly when it
    // made an accessor, so m_xu needs no null test behind this flag.
    if (m_hasXu)
        return m_xu->set(XU_AUTO_EXPOSURE, on);
    switch (m_kind) {
    case 4: return k4Write(k4::kAutoExposure, on);
    case 5:
    case 6: return k56Write(k56::kAutoExposure, on);
    default: {
        if (on)
            return ccSet(kCcExposure, 0, kFlagsAuto);
        // Manual at the exposure in force: a fixed value could be outside
        // the device's range (and refused) or be a whole second.
        int current = 0;
        const HResult hr = ccGet(kCcExposure, &current);
        return succeeded(hr) ? ccSet(kCcExposure, current, kFlagsManual) : hr;
    }
    }
}

bool ZVSCMOSWIN::hasExposureComp()
{
    // Vendor kinds are ruled out before the processing unit is asked.
    return !vendorKind() && succeeded(paRange(kPaBacklightCompensation, nullptr, nullptr, nullptr));
}

ZVSCMOSWIN::Status ZVSCMOSWIN::resetExposureComp() { return paSet(kPaBacklightCompensation, 0, kFlagsAuto); }

ZVSCMOSWIN::Status ZVSCMOSWIN::exposureTargetRange(int* minimum, int* maximum, int* def)
{
    if (m_hasXu)
        return m_xu->getRange(XU_AE_TARGET, minimum, maximum, def);
    switch (m_kind) {
    // Kind 4 is not asked for ranges: its limits are constants here, and the same goes for its
    // gain, colour, sharpness and denoise ranges.
    case 4: putRange(minimum, maximum, def, 0, 19, 9); return kOk;
    case 5:
    case 6: return k56Range(k56::kAeTarget, minimum, maximum, def);
    // A plain camera without an accessor has no target, yet the answer is kOk and the outputs are
    // untouched. Callers must preset them to recognise this case.
    default: return kOk;
    }
}

ZVSCMOSWIN::Status ZVSCMOSWIN::setExposureTarget(int value)
{
    if (m_hasXu)
        return m_xu->set(XU_AE_TARGET, value);
    switch (m_kind) {
    case 4: return k4Write(k4::kAeTarget, value);
    case 5:
    case 6: return k56Write(k56::kAeTarget, value);
    default: return kOk;
    }
}

int ZVSCMOSWIN::exposureTime(bool* ok)
{
    int v = 0;
    HResult hr;
    if (m_hasXu) {
        hr = m_xu->get(XU_EXPOSURE, &v);
    } else if (m_kind == 4) {
        hr = k4Read(k4::kExposure, &v);
    } else if (m_kind == 5 || m_kind == 6) {
        // On kinds 5 and 6 the standard brightness control carries the exposure time. That is why
        // setBrightness() does not use that control for either of them. The wait before reading is
        // 5 ms, against 2 ms before a write.
        wait(5);
        hr = paGet(kPaBrightness, &v);
    } else {
        hr = ccGet(kCcExposure, &v);
        // The camera terminal counts exposure in powers of two of a second: -10 stands for 2^-10
        // s, about 977 microseconds. The conversion works in place and is skipped after a failed
        // read, leaving the 0 for answer().
        if (succeeded(hr))
            log2ToExpTime(&v);
    }
    return answer(hr, v, ok);
}

ZVSCMOSWIN::Status ZVSCMOSWIN::setAeWindow(QRect rect)
{
    if (!m_hasXu)
        return kOk;
    // Right and bottom are the last pixels inside the rectangle, as QRect defines them: left 100
    // and width 200 give 299. The results of the first three calls are dropped; the returned
    // status is that of the bottom edge, which must stay last.
    m_xu->set(XU_WINDOW_LEFT, rect.left());
    m_xu->set(XU_WINDOW_TOP, rect.top());
    m_xu->set(XU_WINDOW_RIGHT, rect.right());
    return m_xu->set(XU_WINDOW_BOTTOM, rect.bottom()); // the fourth sends the window
}

QRect ZVSCMOSWIN::aeWindow()
{
    // These corners make a QRect of width 0 and height 0, so a caller can test for "no window"
    // with isNull().
    if (!m_hasXu)
        return QRect(QPoint(0, 0), QPoint(-1, -1));
    int e[4] = {0, 0, -1, -1};
    // Relies on the four window items having consecutive numbers in the order left, top, right,
    // bottom.
    for (int i = 0; i < 4; ++i)
        m_xu->get(XU_WINDOW_LEFT + i, &e[i]);
    return QRect(QPoint(e[0], e[1]), QPoint(e[2], e[3]));
}

int ZVSCMOSWIN::gain(bool* ok)
{
    // Kinds 5 and 6 read the standard gain control just as a plain camera does; only kind 4 keeps
    // gain in a register.
    int v = 0;
    HResult hr;
    if (m_hasXu)
        hr = m_xu->get(XU_GAIN, &v);
    else if (m_kind == 4)
        hr = k4Read(k4::kGain, &v);
    else
        hr = paGet(kPaGain, &v);
    return answer(hr, v, ok);
}

ZVSCMOSWIN::Status ZVSCMOSWIN::exposureTimeRange(int* minimum, int* maximum, int* def)
{
    HResult hr = kOk;
    // The range is read once and then served from the cache. A device whose own bound really is
    // -1, possible on the logarithmic scale, looks unread and is simply asked again.
    if (m_expCache[0] == -1 || m_expCache[1] == -1 || m_expCache[2] == -1) {
        int r[3] = {-1, -1, -1};
        if (m_hasXu)
            hr = m_xu->getRange(XU_EXPOSURE, &r[0], &r[1], &r[2]);
        else if (m_kind == 4)
            r[0] = 1, r[1] = 999, r[2] = 16;
        else if (m_kind == 5 || m_kind == 6)
            wait(2), hr = paRange(kPaBrightness, &r[0], &r[1], &r[2]);
        else
            hr = ccRange(kCcExposure, &r[0], &r[1], &r[2]);
        // Leaving before the cache is filled keeps its -1 marks, so the next call tries the device
        // again.
        if (!succeeded(hr))
            return hr;
        for (int i = 0; i < 3; ++i)
            m_expCache[i] = r[i];
    }
    // Works on a copy: converting the cache itself would convert the values a second time on the
    // next call.
    int r[3] = {m_expCache[0], m_expCache[1], m_expCache[2]};
    if (m_kind == 3 && !m_hasXu)
        for (int& v : r)
            log2ToExpTime(&v); // the cache keeps the device's own values
    putRange(minimum, maximum, def, r[0], r[1], r[2]);
    return hr;
}

ZVSCMOSWIN::Status ZVSCMOSWIN::setExposureTime(int us)
{
    if (m_hasXu)
        return m_xu->set(XU_EXPOSURE, us);
    switch (m_kind) {
    case 4: return k4Write(k4::kExposure, us);
    case 5:
    // Written with flags 0, unlike the standard gain and colour settings, which go out with
    // kFlagsManual.
    case 6: wait(2); return paSet(kPaBrightness, us, 0);
    default: {
        if (us <= 0)
            return kInvalidArg; // no logarithm of nothing
        // The count is a whole number, so neighbouring settings differ by a factor of two.
        // exposureTime() afterwards reports the step the device holds, which need not equal the
        // requested microseconds.
        int count = us;
        expTimeToLog2(&count);
        return ccSet(kCcExposure, count, kFlagsManual);
    }
    }
}

// ---- gain ---------------------------------------------------------------------------------------

ZVSCMOSWIN::Status ZVSCMOSWIN::gainRange(int* minimum, int* maximum, int* def)
{
    if (m_hasXu)
        return m_xu->getRange(XU_GAIN, minimum, maximum, def);
    if (m_kind == 4) {
        putRange(minimum, maximum, def, 0, 63, 0);
        return kOk;
    }
    return paRange(kPaGain, minimum, maximum, def);
}

ZVSCMOSWIN::Status ZVSCMOSWIN::setGain(int value)
{
    if (m_hasXu)
        return m_xu->set(XU_GAIN, value);
    if (m_kind == 4)
        return k4Write(k4::kGain, value);
    return paSet(kPaGain, value, kFlagsManual);
}

bool ZVSCMOSWIN::hasGain()
{
    int lo = -1, hi = -1, def = -1;
    // The result can be ignored because a failed read leaves the three at -1, which the test below
    // rejects. Kind 4's 0, 63, 0 passes, and so does a range whose ends are equal.
    gainRange(&lo, &hi, &def);
    return lo >= 0 && lo <= def && def <= hi;
}

// ---- white balance ------------------------------------------------------------------------------

bool ZVSCMOSWIN::supportsWhiteBalance()
{
    if (vendorKind())
        return true;
    if (!m_procAmp)
        return false;
    PropertyRange r;
    // The control counts as usable when the device offers at least one of automatic and manual; a
    // readable range alone is not enough.
    return succeeded(m_procAmp->getRange(kPaWhiteBalance, r)) && (r.capsFlags & (kFlagsAuto | kFlagsManual));
}

ZVSCMOSWIN::Status ZVSCMOSWIN::setWhiteBalanceMode(int mode)
{
    if (m_kind == 4)
        return k4Write(k4::kWbMode, mode);
    if (m_kind == 5 || m_kind == 6) {
        const HResult hr = k56Write(k56::kWbMode, mode);
        // The write-back runs only for mode 2, and only after the register accepted the mode.
        return succeeded(hr) && mode == 2 ? wbWriteBack() : hr;
    }
    return kOk;
}

ZVSCMOSWIN::Status ZVSCMOSWIN::resetWhiteBalanceGains()
{
    if (!m_hasXu)
        return kOk;
    // The item is set to 0 and then to 3, in that order. Only the second status reaches the
    // caller.
    m_xu->set(XU_AUTO_WB, 0);
    return m_xu->set(XU_AUTO_WB, 3);
}

ZVSCMOSWIN::Status ZVSCMOSWIN::wbRedRange(int* minimum, int* maximum, int* def)
{
    if (m_hasXu)
        return m_xu->getRange(XU_WB_RED, minimum, maximum, def);
    switch (m_kind) {
    case 4: putRange(minimum, maximum, def, 0, 63, 18); return kOk;
    case 5: {
        if (!m_cameraControl) {
            // Unlike most ranges here, a missing unit gives three zeros rather than the caller's
            // own values. setWbRed() still fails in that state, because its read of focus does.
            putRange(minimum, maximum, def, 0, 0, 0);
            return kNoInterface;
        }
        int r[3] = {0, 0, 0};
        const HResult hr = ccRange(kCcFocus, &r[0], &r[1], &r[2]);
        // Kind 5 packs both gains into focus, red in the low byte and blue in the high one. A
        // default of 0x1412 gives red 0x12 (18) here and blue 0x14 (20) in wbBlueRange().
        if (succeeded(hr))
            putRange(minimum, maximum, def, r[0] & 0xFF, r[1] & 0xFF, r[2] & 0xFF);
        return hr;
    }
    case 6: wait(2); return ccRange(kCcFocus, minimum, maximum, def);
    default: return kOk;
    }
}

ZVSCMOSWIN::Status ZVSCMOSWIN::setWbRed(int value)
{
    if (m_hasXu)
        return m_xu->set(XU_WB_RED, value);
    switch (m_kind) {
    case 4: return k4Write(k4::kWbRed, value);
    case 5: {
        // Both gains share one control, so the current value is read first and its blue byte kept:
        // 0x1412 with red 0x20 becomes 0x1420. If the read fails nothing is written, since blue
        // would be lost. Values above 255 are cut to their low byte.
        int focus = 0;
        const HResult hr = ccGet(kCcFocus, &focus);
        return succeeded(hr) ? ccSet(kCcFocus, (((focus >> 8) & 0xFF) << 8) | (value & 0xFF), 0) : hr;
    }
    // Kind 6 spreads the gains over three standard controls: focus for red, contrast for green and
    // sharpness for blue. Its real contrast and sharpness therefore live in registers.
    case 6: wait(2); return ccSet(kCcFocus, value, 0);
    default: return kOk;
    }
}

int ZVSCMOSWIN::wbRed(bool* ok)
{
    int v = 0;
    HResult hr = kOk;
    if (m_hasXu)
        hr = m_xu->get(XU_WB_RED, &v);
    else if (m_kind == 4)
        hr = k4Read(k4::kWbRed, &v);
    else if (m_kind == 5)
        hr = ccGet(kCcFocus, &v), v &= 0xFF;
    else if (m_kind == 6)
        wait(5), hr = ccGet(kCcFocus, &v);
    // With no matching branch, as on a plain camera without an accessor, the result is 0 with ok
    // true. A true ok does not prove that the control exists.
    return answer(hr, v, ok);
}

ZVSCMOSWIN::Status ZVSCMOSWIN::wbGreenRange(int* minimum, int* maximum, int* def)
{
    if (m_hasXu)
        return m_xu->getRange(XU_WB_GREEN, minimum, maximum, def);
    // Of the vendor kinds only 6 has a green gain here. Kinds 4 and 5 answer kOk and leave the
    // outputs alone.
    if (m_kind == 6) {
        wait(2);
        return paRange(kPaContrast, minimum, maximum, def);
    }
    return kOk;
}

ZVSCMOSWIN::Status ZVSCMOSWIN::setWbGreen(int value)
{
    if (m_hasXu)
        return m_xu->set(XU_WB_GREEN, value);
    if (m_kind == 6) {
        wait(2);
        return paSet(kPaContrast, value, 0);
    }
    return kOk;
}

int ZVSCMOSWIN::wbGreen(bool* ok)
{
    int v = 0;
    HResult hr = kOk;
    if (m_hasXu)
        hr = m_xu->get(XU_WB_GREEN, &v);
    else if (m_kind == 6)
        wait(5), hr = paGet(kPaContrast, &v);
    return answer(hr, v, ok);
}

ZVSCMOSWIN::Status ZVSCMOSWIN::wbBlueRange(int* minimum, int* maximum, int* def)
{
    if (m_hasXu)
        return m_xu->getRange(XU_WB_BLUE, minimum, maximum, def);
    switch (m_kind) {
    case 4: putRange(minimum, maximum, def, 0, 63, 20); return kOk;
    case 5: {
        if (!m_cameraControl) {
            putRange(minimum, maximum, def, 0, 0, 0);
            return kNoInterface;
        }
        int r[3] = {0, 0, 0};
        const HResult hr = ccRange(kCcFocus, &r[0], &r[1], &r[2]);
        // The shift selects the high byte and the mask drops any bits above it, including copies
        // of the sign.
        if (succeeded(hr))
            putRange(minimum, maximum, def, (r[0] >> 8) & 0xFF, (r[1] >> 8) & 0xFF, (r[2] >> 8) & 0xFF);
        return hr;
    }
    case 6: wait(2); return paRange(kPaSharpness, minimum, maximum, def);
    default: return kOk;
    }
}

ZVSCMOSWIN::Status ZVSCMOSWIN::setWbBlue(int value)
{
    if (m_hasXu)
        return m_xu->set(XU_WB_BLUE, value);
    switch (m_kind) {
    case 4: return k4Write(k4::kWbBlue, value);
    case 5: {
        int focus = 0;
        const HResult hr = ccGet(kCcFocus, &focus);
        // The mirror of setWbRed(): 0x1412 with blue 0x30 becomes 0x3012, red unchanged.
        return succeeded(hr) ? ccSet(kCcFocus, ((value & 0xFF) << 8) | (focus & 0xFF), 0) : hr;
    }
    case 6: wait(2); return paSet(kPaSharpness, value, 0);
    default: return kOk;
    }
}

int ZVSCMOSWIN::wbBlue(bool* ok)
{
    int v = 0;
    HResult hr = kOk;
    if (m_hasXu)
        hr = m_xu->get(XU_WB_BLUE, &v);
    else if (m_kind == 4)
        hr = k4Read(k4::kWbBlue, &v);
    else if (m_kind == 5)
        hr = ccGet(kCcFocus, &v), v = (v >> 8) & 0xFF;
    else if (m_kind == 6)
        wait(5), hr = paGet(kPaSharpness, &v);
    return answer(hr, v, ok);
}

bool ZVSCMOSWIN::hasAutoWhiteBalance()
{
    switch (m_kind) {
    // As in hasAutoExposure(), the check writes to the device: a true answer for kinds 4 to 6
    // leaves the balance in mode 1.
    case 4: return succeeded(k4Write(k4::kWbMode, 1));
    case 5:
    case 6: return succeeded(k56Write(k56::kWbMode, 1));
    default: return succeeded(paRange(kPaWhiteBalance, nullptr, nullptr, nullptr));
    }
}

ZVSCMOSWIN::Status ZVSCMOSWIN::setAutoWhiteBalance(int state)
{
    // Any non-zero state becomes 1, so state 2 is not distinguished for the accessor as it is for
    // kinds 5 and 6.
    if (m_hasXu)
        return m_xu->set(XU_AUTO_WB, state != 0);
    switch (m_kind) {
    case 4: return k4Write(k4::kWbMode, state); // the white-balance mode register takes the state itself
    case 5:
    case 6: {
        const HResult hr = k56Write(k56::kWbMode, state);
        return succeeded(hr) && state == 2 ? wbWriteBack() : hr;
    }
    default: {
        if (!m_procAmp)
            return kNoInterface;
        PropertyRange r;
        const HResult hr = m_procAmp->getRange(kPaWhiteBalance, r);
        // The set call needs a value even for automatic, and the device's default is one it
        // accepts as in range. Switching to manual thus also returns the temperature to that
        // default, so setWbTemp() has to come afterwards.
        return succeeded(hr) ? m_procAmp->set(kPaWhiteBalance, r.defaultValue, state ? kFlagsAuto : kFlagsManual) : hr;
    }
    }
}

ZVSCMOSWIN::Status ZVSCMOSWIN::wbTempRange(int* minimum, int* maximum, int* def)
{
    // Vendor kinds have no temperature control here: kOk with untouched outputs, which is why
    // hasWbTemp() turns them away first.
    return vendorKind() ? kOk : paRange(kPaWhiteBalance, minimum, maximum, def);
}

ZVSCMOSWIN::Status ZVSCMOSWIN::setWbTemp(int value)
{
    return vendorKind() ? kOk : paSet(kPaWhiteBalance, value, kFlagsManual);
}

int ZVSCMOSWIN::wbTemp(bool* ok)
{
    int v = 0;
    const HResult hr = vendorKind() ? kOk : paGet(kPaWhiteBalance, &v);
    return answer(hr, v, ok);
}

bool ZVSCMOSWIN::hasWbTemp()
{
    if (vendorKind())
        return false;
    int lo = -1, hi = -1, def = -1;
    wbTempRange(&lo, &hi, &def);
    // Stricter than hasGain(): the minimum must be above zero and below the maximum, so a fixed
    // temperature does not count. A range of 2800 to 6500 with default 4600 passes; the -1 presets
    // fail.
    return lo > 0 && lo < hi && lo <= def && def <= hi;
}

ZVSCMOSWIN::Status ZVSCMOSWIN::setWbWindow(QRectF rect)
{
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    if (m_kind == 4) {
        // Kind 4 takes the window as four edges. The sum is cut to an integer after adding: x 10.6
        // and width 20.7 give right 31, where cutting each part first would give 30. The first
        // refused write ends the sequence.
        HResult hr = k4Write(k4::kWbLeft, int(x));
        if (succeeded(hr))
            hr = k4Write(k4::kWbRight, int(x + w));
        if (succeeded(hr))
            hr = k4Write(k4::kWbTop, int(y));
        return succeeded(hr) ? k4Write(k4::kWbBottom, int(y + h)) : hr;
    }
    if (m_kind == 5 || m_kind == 6) {
        // Kinds 5 and 6 take origin and size instead of edges. Height goes last, being the
        // register that wbWriteBack() writes again to start a one-push balance.
        HResult hr = k56Write(k56::kWbX, int(x));
        if (succeeded(hr))
            hr = k56Write(k56::kWbWidth, int(w));
        if (succeeded(hr))
            hr = k56Write(k56::kWbY, int(y));
        return succeeded(hr) ? k56Write(k56::kWbHeight, int(h)) : hr;
    }
    return kOk;
}

// ---- colour ------------------------------------------------------------------------------------

ZVSCMOSWIN::Status ZVSCMOSWIN::hueRange(int* minimum, int* maximum, int* def)
{
    // On vendor kinds the hue control carries register values or range minimums, so it is not
    // offered as a picture setting.
    return vendorKind() ? kOk : paRange(kPaHue, minimum, maximum, def);
}

ZVSCMOSWIN::Status ZVSCMOSWIN::setHue(int value) { return vendorKind() ? kOk : paSet(kPaHue, value, kFlagsManual); }

ZVSCMOSWIN::Status ZVSCMOSWIN::saturationRange(int* minimum, int* maximum, int* def)
{
    if (m_kind == 4) {
        putRange(minimum, maximum, def, 0, 15, 8);
        return kOk;
    }
    // Kind 5 has no saturation register in this class and shares the standard control with the
    // plain camera; contrast and gamma follow the same split.
    return m_kind == 6 ? k56Range(k56::kSaturation, minimum, maximum, def) : paRange(kPaSaturation, minimum, maximum, def);
}

ZVSCMOSWIN::Status ZVSCMOSWIN::setSaturation(int value)
{
    if (m_kind == 4)
        return k4Write(k4::kSaturation, value);
    return m_kind == 6 ? k56Write(k56::kSaturation, value) : paSet(kPaSaturation, value, kFlagsManual);
}

ZVSCMOSWIN::Status ZVSCMOSWIN::brightnessRange(int* minimum, int* maximum, int* def)
{
    if (m_kind == 6)
        return k56Range(k56::kBrightness, minimum, maximum, def);
    // What remains for vendorKind() is kinds 4 and 5, which get kOk and no range. Kind 5's
    // standard brightness is its exposure time and must not be shown as brightness.
    return vendorKind() ? kOk : paRange(kPaBrightness, minimum, maximum, def);
}

ZVSCMOSWIN::Status ZVSCMOSWIN::setBrightness(int value)
{
    if (m_kind == 6)
        return k56Write(k56::kBrightness, value);
    return vendorKind() ? kOk : paSet(kPaBrightness, value, kFlagsManual);
}

ZVSCMOSWIN::Status ZVSCMOSWIN::contrastRange(int* minimum, int* maximum, int* def)
{
    if (m_kind == 4) {
        putRange(minimum, maximum, def, 0, 15, 8);
        return kOk;
    }
    return m_kind == 6 ? k56Range(k56::kContrast, minimum, maximum, def) : paRange(kPaContrast, minimum, maximum, def);
}

ZVSCMOSWIN::Status ZVSCMOSWIN::setContrast(int value)
{
    if (m_kind == 4)
        return k4Write(k4::kContrast, value);
    // Kind 6 must use its register: the standard contrast would change the green gain.
    return m_kind == 6 ? k56Write(k56::kContrast, value) : paSet(kPaContrast, value, kFlagsManual);
}

ZVSCMOSWIN::Status ZVSCMOSWIN::gammaRange(int* minimum, int* maximum, int* def)
{
    if (m_kind == 4) {
        putRange(minimum, maximum, def, 0, 63, 32);
        return kOk;
    }
    return m_kind == 6 ? k56Range(k56::kGamma, minimum, maximum, def) : paRange(kPaGamma, minimum, maximum, def);
}

ZVSCMOSWIN::Status ZVSCMOSWIN::setGamma(int value)
{
    // Kind 4 cannot use the standard gamma control, since writing it with flags 0 selects a
    // register in k4Write().
    if (m_kind == 4)
        return k4Write(k4::kGamma, value);
    return m_kind == 6 ? k56Write(k56::kGamma, value) : paSet(kPaGamma, value, kFlagsManual);
}

int ZVSCMOSWIN::powerFrequency()
{
    int v = 0;
    switch (m_kind) {
    case 4: k4Read(k4::kPowerFrequency, &v); return v;
    case 5: k4Read(k56::kK5IspPowerFrequency, &v); return v; // the ISP bank, reached like kind 4's
    case 6: k56Read(k56::kPowerFrequency, &v); return v;
    default:
        // Without a processing unit there is no light frequency to read.
        if (!succeeded(paGet(kPaPowerlineFrequency, &v)))
            v = 0;
        // Standard value 1 (50 Hz) becomes index 0 and 2 (60 Hz) becomes index 1. Everything else,
        // including the 0 left by a failed read, becomes index 2.
        return v == 1 ? 0 : v == 2 ? 1 : 2;
    }
}

ZVSCMOSWIN::Status ZVSCMOSWIN::setPowerFrequency(int index)
{
    switch (m_kind) {
    case 4: return k4Write(k4::kPowerFrequency, index);
    // The register select inside k4Write() uses gamma with flags 0, whereas setGamma() writes this
    // kind's ordinary gamma with kFlagsManual. The flags keep the two uses of one control apart.
    case 5: return k4Write(k56::kK5IspPowerFrequency, index);
    case 6: return k56Write(k56::kPowerFrequency, index == 0 ? 1 : index == 1 ? 0 : index);
    // The inverse of the mapping in powerFrequency(): index 0 is written as 1, index 1 as 2 and
    // any other as 0, which reads back as index 2.
    default: return paSet(kPaPowerlineFrequency, index == 0 ? 1 : index == 1 ? 2 : 0, kFlagsManual);
    }
}

ZVSCMOSWIN::Status ZVSCMOSWIN::setMonochrome(int value)
{
    if (m_kind == 4)
        return k4Write(k4::kMono, value);
    // Kind 5 and plain cameras answer kOk without any change, so success does not mean the picture
    // turned monochrome.
    return m_kind == 6 ? k56Write(k56::kMono, value) : kOk;
}

// ---- flips, sharpness, denoise -----------------------------------------------------------------

bool ZVSCMOSWIN::hasHardwareFlip(bool vertical)
{
    int v = 0;
    // An accessor is taken to offer both flips without asking the device. The vendor kinds are
    // probed by a read, so unlike hasAutoExposure() this check leaves the setting as it was.
    if (m_hasXu)
        return true;
    switch (m_kind) {
    case 4: return succeeded(k4Read(vertical ? k4::kVFlip : k4::kHFlip, &v));
    case 5:
    case 6: return succeeded(k56Read(vertical ? k56::kVFlip : k56::kHFlip, &v));
    default: return false;
    }
}

ZVSCMOSWIN::Status ZVSCMOSWIN::setFlip(bool vertical, bool on)
{
    if (m_hasXu)
        return m_xu->set(vertical ? XU_VFLIP : XU_HFLIP, on);
    switch (m_kind) {
    case 4: return k4Write(vertical ? k4::kVFlip : k4::kHFlip, on);
    case 5:
    case 6: return k56Write(vertical ? k56::kVFlip : k56::kHFlip, on ? 1 : 0);
    default: return kOk;
    }
}

ZVSCMOSWIN::Status ZVSCMOSWIN::sharpnessRange(int* minimum, int* maximum, int* def)
{
    switch (m_kind) {
    case 4: putRange(minimum, maximum, def, 0, 7, 3); return kOk;
    // Kind 5 can use the standard sharpness control because its blue gain sits in focus. On kind 6
    // that control is the blue gain, hence the register below.
    case 5: return paRange(kPaSharpness, minimum, maximum, def);
    case 6: return k56Range(k56::kSharpness, minimum, maximum, def);
    default: return kOk;
    }
}

ZVSCMOSWIN::Status ZVSCMOSWIN::setSharpness(int value)
{
    switch (m_kind) {
    case 4: return k4Write(k4::kSharpness, value);
    case 5: return paSet(kPaSharpness, value, kFlagsManual);
    case 6: return k56Write(k56::kSharpness, value);
    default: return kOk;
    }
}

ZVSCMOSWIN::Status ZVSCMOSWIN::denoiseRange(int* minimum, int* maximum, int* def)
{
    if (m_kind == 4) {
        putRange(minimum, maximum, def, 0, 7, 5);
        return kOk;
    }
    // Kinds 5 and 6 share one denoise register. A plain camera gets kOk and keeps its presets,
    // even when it has an accessor.
    return m_kind == 5 || m_kind == 6 ? k56Range(k56::kDenoise, minimum, maximum, def) : kOk;
}

ZVSCMOSWIN::Status ZVSCMOSWIN::setDenoise(int value)
{
    if (m_kind == 4)
        return k4Write(k4::kDenoise, value);
    return m_kind == 5 || m_kind == 6 ? k56Write(k56::kDenoise, value) : kOk;
}
