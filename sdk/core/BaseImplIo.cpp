// IoControl: the camera's I/O lines through its I/O-line object, with the
// line and value checks and the settings kept in the configuration store.
#include "sdk/core/BaseImpl.h"
#include "sdk/core/CIo.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/IoSettings.h"
#include "sdk/core/PlBase.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/Cam.h"
#include <string>

namespace zedra {

namespace {
constexpr uint32_t kCapIoSet41 = 0x20000000; // types 41 to 46
constexpr uint32_t kCapIoSet47 = 0x40000;    // types 47 to 54
constexpr uint32_t kTriggerSourceType = 14;

std::string ioKey(uint32_t line, uint32_t type) { return "Io" + std::to_string(line) + "x" + std::to_string(type); }

const char* counterLabel(uint32_t type)
{
    switch (type) {
    case 67: return "external trigger";
    case 69: return "number after debounce";
    case 71: return "effective number";
    default: return nullptr;
    }
}
} // namespace

HRESULT BaseImpl::IoControl(uint32_t line, uint32_t type, int32_t in, int32_t* out)
{
    constexpr const char* kFn = "IoControl";
    if (!io_ || model_->ioctrol == 0) return ZC_E_NOTIMPL;
    const uint32_t caps = dev_ ? dev_->GetCaps() : 0;
    if ((type >= 41 && type <= 46 && !(caps & kCapIoSet41)) || (type >= 47 && type <= 54 && !(caps & kCapIoSet47)))
        return ZC_E_NOTIMPL;
    // Types 15 and 16 do not use the line; line 4 is theirs on any model.
    if (line >= model_->ioctrol && !(line == 4 && (type == 15 || type == 16))) {
        ZTRACE_ERROR("%s: bad, ioLine = %u", kFn, line);
        return ZC_E_INVALIDARG;
    }
    if (isGlobalIoType(type)) line = 0;
    const bool set = !(type & 1);
    if (!set && !out) return ZC_E_POINTER;
    const IoSettingRow* row = ioSettingRow(type);
    if (set) {
        if (row && (uint32_t(in) < uint32_t(row->minimum) || uint32_t(in) > uint32_t(row->maximum))) {
            ZTRACE_ERROR("%s: out of range, ioLine = %u, nType = %u, outVal = %d, range = [%d, %d]", kFn, line, type,
                         in, row->minimum, row->maximum);
            return ZC_E_INVALIDARG;
        }
        if (type == kTriggerSourceType && uint32_t(in) > 5) {
            ZTRACE_ERROR("%s: bad trigger source, ioLine = %u, nType = %u, outVal = %d", kFn, line, type, in);
            return ZC_E_INVALIDARG;
        }
        const uint32_t maxTime = pl_ ? pl_->devMaxTime : 0;
        if ((type == 16 || type == 36 || type == 38) && maxTime && uint32_t(in) > maxTime) {
            ZTRACE_ERROR("%s: max exposure time, ioLine = %u, nType = %u, outVal = %d > %d", kFn, line, type, in,
                         int32_t(maxTime));
            return ZC_E_INVALIDARG;
        }
        ZTRACE_DEBUG("%s: ioLine = %u, nType = %u, outVal = %d", kFn, line, type, in);
    }
    const HRESULT hr = io_->IoControl(line, type, in, out);
    if (set && hr >= 0 && store_->hasTree()) {
        // The trigger source is kept too: first open hands "Io0x14" back to
        // the I/O-line object, and without it a reopened camera would wait
        // for the software trigger.
        if (row && row->saved) store_->putInt(ioKey(line, type), in);
        else if (type == kTriggerSourceType) store_->putInt(ioKey(0, type), in);
    }
    if (const char* label = counterLabel(type); label && traceDebugOn()) {
        if (hr >= 0) trace_printf("%s: %s, ioLine = %u, val = %d", kFn, label, line, *out);
        else trace_printf("%s: %s, ioLine = %u, hr = 0x%08x", kFn, label, line, uint32_t(hr));
    }
    return hr;
}

} // namespace zedra
