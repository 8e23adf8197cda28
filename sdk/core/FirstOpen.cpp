// Bringing a camera up once: open the device, trace what it can do, and
// restore what its configuration store saved.
#include "sdk/runtime/Trace.h"
#include "sdk/core/BaseImpl.h"
#include "sdk/core/CIo.h"
#include "sdk/core/IEeprom.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/IoSettings.h"
#include "sdk/core/PlBase.h"
#include "sdk/usb/CUsb.h"
#include "sdk/usb/ModelTable.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace zedra {

namespace {

// Presents the camera's own EEPROM calls as an IEeprom, so that the store can read through that
// interface. It holds only a reference and must not outlive the Cam.
class OpenEeprom final : public IEeprom {
public:
    explicit OpenEeprom(Cam& c) : c_(c) {}
    int32_t ReadEEPROM(uint32_t a, uint8_t* b, uint32_t n) override { return c_.ReadEEPROM(a, b, n); }
    int32_t WriteEEPROM(uint32_t a, const uint8_t* d, uint32_t n) override { return c_.WriteEEPROM(a, d, n); }

private:
    Cam& c_;
};

// The static local keeps the first answer for the life of the process, so a debugger attached or
// detached later goes unnoticed.
bool debuggerAttached()
{
    // A tracer shows up in the process status; looked up once.
    static const bool attached = [] {
        FILE* f = std::fopen("/proc/self/status", "r");
        if (!f) return false;
        char line[256];
        int pid = 0;
        // Lines that do not match leave pid at 0, so a status without the entry counts as no
        // debugger.
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "TracerPid: %d", &pid) == 1) break;
        std::fclose(f);
        return pid != 0;
    }();
    return attached;
}

const char* tf(bool b) { return b ? "true" : "false"; }

} // namespace

// Opens the device at most once: ZC_E_UNEXPECTED in openStatus marks a device not yet tried, and
// any other value, a failure included, is returned as it stands without a new attempt.
int32_t BaseImpl::EnsureOpen()
{
    if (!dev_) return ZC_E_UNEXPECTED;
    if (dev_->openStatus != ZC_E_UNEXPECTED) return dev_->openStatus;
    if (isRemote()) {
        // Events of a network device may come at any time once it is open.
        dev_->eventCallback = [this](uint32_t code, uint32_t len, const void* data) { EvtCallback(code, len, data); };
        // The device gets its frame buffers through these two functions. They capture this, so the
        // object must outlive the device's use of them.
        dev_->openStatus = dev_->OpenCam([this](FrontBuffer* hint) { return get_front(hint); },
                                         [this](FrontBuffer* b, bool good) { put_front(b, good); });
        // Only network models have a heartbeat to set, and only after a successful open; the
        // result does not change openStatus.
        if ((model_->flag & mflag::kNetwork) && dev_->openStatus >= 0) ApplyHeartbeatTimeout();
    } else {
        // The result must not stay ZC_E_UNEXPECTED, since the next call would take that for "not
        // yet tried" and open again.
        dev_->openStatus = pl_ ? pl_->OpenDevice() : ZC_E_NOTIMPL;
        // A device that failed to open answers "not opened" rather than success.
        if (dev_->openStatus == ZC_E_UNEXPECTED) dev_->openStatus = ZC_E_FAIL;
    }
    return dev_->openStatus;
}

// Mode 1 turns the property off and mode 2 turns it on; with any other mode it follows whether a
// debugger is attached.
int32_t BaseImpl::ApplyHeartbeatTimeout()
{
    bool on;
    if (heartbeatMode_ == 1) on = false;
    else if (heartbeatMode_ == 2) on = true;
    else on = debuggerAttached();
    return dev_ ? dev_->PutProperty("heartbeattimeout", nullptr, on ? 1 : 0) : ZC_E_UNEXPECTED;
}

// The order matters: the device is opened first, the EEPROM is read into the store next, and only
// then are saved values taken from it. In maintenance tracing, or without pl_, the work ends after
// the lens control; for an accessory it ends after PlbFirstOpen1.
void BaseImpl::FirstOpen()
{
    const int32_t hr = EnsureOpen();
    ZTRACE_DEBUG("%s: hropen = 0x%08x", "FirstOpen", uint32_t(hr));
    if (hr >= 0) CreateLensControl();
    if (!(traceFlags() & kTraceMaintenance) && hr >= 0 && pl_) {
        pl_->PlbFirstOpen1();
        LogCapabilities();
        if (!isAccessory()) {
            Implcfg& s = *store_;
            if (s.hasTree()) {
                if (dev_) {
                    OpenEeprom eeprom(*dev_);
                    // This has to come before the getters below, which would otherwise miss what
                    // the camera's memory holds.
                    s.init_eeprom(eeprom);
                    // The preset list was looked for before the camera's
                    // memory was read: in EEPROM mode it is there only now.
                    if (s.mode() == 'e') pl_->LoadPresets();
                }
                // The index runs from 0 to still - 1, so three still sizes allow 0 to 2. With a
                // single size there is nothing to restore, and the test also keeps a count of 0
                // from wrapping the upper bound.
                if (model_->still > 1) still_ = s.getByteRange("StillSize", still_, 0, uint8_t(model_->still - 1));
            }
            pl_->PlbFirstOpen2();
            RestoreRoi();
            // The open options "hflip" and "vflip" mirror the image from the start.
            if (s.hflip()) put_HFlip(1);
            if (s.vflip()) put_VFlip(1);
            if (s.hasTree() && model_->ioctrol != 0 && io_) {
                // The trigger source is set once, ahead of the settings of the single lines.
                io_->put_TriggerSource(s.getIntRange("Io0x14", 5, 0, 5));
                for (uint32_t line = 0; line < model_->ioctrol; ++line) {
                    for (const IoSettingRow& row : kIoSettingTable) {
                        if (!row.saved) continue;
                        if (isGlobalIoType(row.type) && line != 0) continue;
                        const std::string key = "Io" + std::to_string(line) + "x" + std::to_string(row.type);
                        // The row's minimum serves as the default as well as the lower bound, so a
                        // setting that was not saved is still sent to the line.
                        const int32_t v = s.getIntRange(key, row.minimum, row.minimum, row.maximum);
                        // A refusal skips the rest of this line; a type the
                        // lines do not have is no refusal (USB lines lack type
                        // 6, the second row: nothing else would ever come back).
                        const HRESULT hr = IoControl(line, row.type, v, nullptr);
                        if (hr < 0 && hr != ZC_E_NOTIMPL) break;
                    }
                }
            }
        }
    }
    // The device's post-open hook: nothing to do for USB devices.
}

// Reapplies the saved region of interest, but only at the resolution it was saved for, since its
// offsets and sizes are pixels of that frame. If 1 was saved and resolution 0 is active, nothing
// changes.
void BaseImpl::RestoreRoi()
{
    if (!store_->hasTree() || store_->god() || !pl_) return;
    const std::string suffix = roiKeySuffix();
    Implcfg& s = *store_;
    // The default of -1 matches no real resolution index, so a store without the entry ends here.
    if (s.getInt("roi" + suffix, -1) != int32_t(pl_->resolution)) return;
    const int32_t x = s.getInt("xOffset" + suffix, -1);
    const int32_t w = s.getInt("xWidth" + suffix, -1);
    const int32_t y = s.getInt("yOffset" + suffix, -1);
    const int32_t h = s.getInt("yHeight" + suffix, -1);
    // -1 also marks a missing value here: one absent or negative number drops the whole region
    // rather than applying part of it.
    if (x >= 0 && y >= 0 && w >= 0 && h >= 0) put_Roi(uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h));
}

// Only writes trace lines and changes no setting. It does query the device for the serial number,
// versions and other properties, so it returns at once unless debug tracing is on.
void BaseImpl::LogCapabilities()
{
    if (!traceDebugOn() || isAccessory() || !dev_) return;
    // Two separate bit sets are read below: f comes from the model table and caps from the device.
    // The same value differs between them: 0x80000 in f is the software trigger, while in caps it
    // tells whether an OEM id can be asked for.
    const uint64_t f = model_->flag;
    const uint32_t caps = dev_->GetCaps();
    const char* n = "log";
    trace_printf("%s: sensor = %s", n, (f & mflag::kMono) ? "mono" : "color");
    trace_printf("%s: preview = %u, still = %u", n, model_->preview, model_->still);
    trace_printf("%s: revision = %d", n, usb_ ? int(usb_->revision()) : 0);
    char sn[64] = {};
    if (usb_ && usb_->ReadSN(sn, sizeof sn) >= 0) trace_printf("%s: sn = %s", n, sn);
    // Identity through the named reads; a failed production date has no line.
    static constexpr struct {
        const char* name;
        // Printed with the prefix and the text read, while failed takes the prefix and a 32-bit
        // result; the conversions in the strings must match those arguments.
        const char* line;
        const char* failed;
    } kIdentity[] = {
        {"productiondate", "%s: production date = %s", nullptr},
        {"hwversion", "%s: hwver = %s", "%s: hwver, hr = 0x%08x"},
        {"fwversion", "%s: fwver = %s", "%s: fwver, hr = 0x%08x"},
        {"fpgaversion", "%s: fpgaver = %s", "%s: fpgaver, hr = 0x%08x"},
    };
    for (const auto& id : kIdentity) {
        char text[64] = {};
        // One byte less than the buffer is offered, so the zeroed last byte still ends the text
        // when the read fills the rest.
        const HRESULT hr = ReadPtr(id.name, text, sizeof text - 1);
        if (hr >= 0) trace_printf(id.line, n, text);
        else if (id.failed) trace_printf(id.failed, n, uint32_t(hr));
    }
    if (caps & 0x80000) {
        uint32_t oem = 0;
        const int32_t hr = dev_->GetProperty("oemid", &oem, sizeof oem);
        if (hr >= 0) trace_printf("%s: oemid = %u", n, oem);
        else trace_printf("%s: oemid, hr = 0x%08x", n, uint32_t(hr));
    }
    const bool sw = f & 0x80000, ext = f & 0x100000;
    const char* single = (f & 0x200000) ? "single" : "multiple";
    if (!sw && !ext) trace_printf("%s: trigger = na", n);
    else if (sw && ext) trace_printf("%s: trigger = software, external, %s", n, single);
    else if (sw) trace_printf("%s: trigger = software, %s", n, single);
    else trace_printf("%s: trigger = external, %s", n, single);
    if (sw || ext) trace_printf("%s: loop trigger = %s", n, tf(caps & 0x40));
    if (ext) {
        trace_printf("%s: ioctrol = %u", n, model_->ioctrol);
        trace_printf("%s: triggermix = %s", n, tf(caps & 0x2));
        trace_printf("%s: uart = %s", n, tf(caps & 0x20000000));
    }
    trace_printf("%s: ddr = %s", n, (f & 0x2000000) ? "yes" : "no");
    if (f & mflag::bit(38)) trace_printf("%s: precise frame rate", n);
    else trace_printf("%s: frame speed = [0, %u]", n, model_->maxspeed);
    trace_printf("%s: roi = %s", n, (f & 0x8) ? "hardware" : "software");
    const ModelEntry* e = pl_ ? pl_->modelEntry() : nullptr;
    trace_printf("%s: max roin = %hu", n, e ? e->maxroin : uint16_t(0));
    const bool hwIsp = f & 0x40000;
    trace_printf("%s: isp = %s", n, hwIsp ? "hardware" : "software");
    std::vector<int32_t> offsets;
    dev_->get_IspOffsets(offsets);
    // The trace shows twice the first offset: 16 is printed as 32, and an empty list as 0.
    trace_printf("%s: isp offset = %hu", n, uint16_t(offsets.empty() ? 0 : 2 * offsets[0]));
    // A hardware lookup table needs the hardware ISP and a clear 0x4 bit; here the capability bit
    // denies the feature.
    trace_printf("%s: lut = %s", n, (hwIsp && !(caps & 0x4)) ? "hardware" : "software");
    trace_printf("%s: usm = %s", n, (caps & 0x8) ? "hardware" : "software");
    trace_printf("%s: denoise = %s", n, (caps & 0x20) ? "hardware" : "na");
    // Each bit is tested in caps, not in the model flags, and each format must take two strings:
    // the prefix and "true" or "false".
    static constexpr struct {
        const char* fmt;
        uint32_t bit;
    } kCaps[] = {
        {"%s: reload = %s", 0x1},           {"%s: loop trigger = %s", 0x40},          {"%s: sequencer = %s", 0x10000000},
        {"%s: sequencer expotime precise = %s", 0x800}, {"%s: hw percent = %s", 0x80}, {"%s: anti shutter = %s", 0x100},
        {"%s: delay = %s", 0x200},          {"%s: global reset = %s", 0x400},         {"%s: low power = %s", 0x1000},
        {"%s: readout = %s", 0x2000},       {"%s: hdrkb = %s", 0x4000},               {"%s: hwdefect = %s", 0x10000},
        {"%s: hwfpnc = %s", 0x8000},        {"%s: expo active mode = %s", 0x40000},   {"%s: cds = %s", 0x100000},
        {"%s: zero offset = %s", 0x400000}, {"%s: tail light = %s", 0x10},            {"%s: reset seq timestamp = %s", 0x800000},
        {"%s: trigger cancel mode = %s", 0x1000000}, {"%s: mechanical shutter = %s", 0x2000000},
        {"%s: uptime = %s", 0x4000000},     {"%s: bit range = %s", 0x8000000},
    };
    for (const auto& c : kCaps) trace_printf(c.fmt, n, tf(caps & c.bit));
    if (usb_) {
        trace_printf("%s: 2630 = %s", n, tf(pl_ && pl_->get_UsbOption()));
        // The first match wins, so the tests run from the most specific link down: a model with
        // both bit 59 and kUsb3 is reported as "USB3.2 over USB3.0".
        const char* link = (f & mflag::bit(58))   ? "USB3.2"
                           : (f & mflag::bit(59)) ? "USB3.2 over USB3.0"
                           : (f & mflag::kUsb3)   ? "USB3.0"
                           : (f & mflag::kUsb3OverUsb2) ? "USB3.0 over USB2.0"
                                                        : "USB2.0";
        trace_printf("%s: %s", n, link);
    }
}

} // namespace zedra
