// Set-up writes of the GenTL camera: the first-open sequence, pixel format
// and tap geometry, region (single and multi-region), rectangle alignment,
// binning and the I/O-line table.
#include "sdk/net/genicam/TLCamXml.h"
#include "sdk/net/gentl/CtiImpl.h"
#include "sdk/net/gentl/CtiModule.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/RoiN.h"
#include <cstdio>
#include <cstring>

namespace zedra {

namespace {

// Rows with null names still carry a bit depth: ctiPixelFormatBits() answers for them, while
// setupPixelFormat() gets an empty entry and writes nothing.
struct FormatRow {
    uint8_t bits;
    const char* mono;  // null: no GenICam entry
    const char* bayer; // "%s" takes the pattern letters; null: none
};

// By pixel-format index: bits per pixel and the "PixelFormat" entry.
const FormatRow kFormats[20] = {
    {8, "Mono8", "Bayer%s8"},     {10, "Mono10", "Bayer%s10"}, {12, "Mono12", "Bayer%s12"},
    {14, "Mono14", "Bayer%s14"},  {16, "Mono16", "Bayer%s16"}, {8, nullptr, nullptr},
    {8, nullptr, nullptr},        {8, nullptr, nullptr},       {8, nullptr, nullptr},
    {8, nullptr, nullptr},        {12, nullptr, nullptr},      {8, nullptr, nullptr},
    {12, "Mono12Packed", "Bayer%s12Packed"}, {11, nullptr, nullptr}, {16, "HDR8HL", "HDR8HL"},
    {16, "HDR10HL", "HDR10HL"},   {16, "HDR11HL", "HDR11HL"},  {16, "HDR12HL", "HDR12HL"},
    {16, "HDR14HL", "HDR14HL"},   {10, "Mono10Packed", "Bayer%s10Packed"},
};

// The order is the pattern number that ModelEntry's bayer field supplies. Number 4 means
// monochrome and has no row here; ctiPixelFormatEntry() handles it before indexing.
const char* const kPatterns[4] = {"GB", "RG", "BG", "GR"};

// With an increment of 4, 13 goes down to 12 and up to 16. Integer division cuts toward zero, so
// both hold for non-negative values only, and inc must not be zero.
int32_t alignDown(int32_t v, int32_t inc) { return v / inc * inc; }
int32_t alignUp(int32_t v, int32_t inc) { return (v + inc - 1) / inc * inc; }

} // namespace

// Index 2 gives "BayerRG12" with pattern 1 and "Mono12" with pattern 4. An empty string means
// there is no entry to write, either for an index or pattern out of range or for a row without
// names.
std::string ctiPixelFormatEntry(uint32_t index, uint32_t pattern) {
    if (index >= 20 || pattern > 4) return {};
    const FormatRow& r = kFormats[index];
    if (pattern == 4) return r.mono ? r.mono : "";
    if (!r.bayer) return {};
    char name[32];
    // The HDR rows hold no "%s", so they give the same name for each pattern; the spare argument
    // is ignored.
    std::snprintf(name, sizeof name, r.bayer, kPatterns[pattern]);
    return name;
}

uint32_t ctiPixelFormatBits(uint32_t index) { return index < 20 ? kFormats[index].bits : 0; }

// The tap count is the product of the two top four-bit fields of the geometry value. 0x21000000
// gives 2 taps, which at 12 bits make 24 bits per clock and "BASE_2T12". Eight taps of 8 bits make
// exactly 64 and stay "FULL_8T8"; ten of them make 80 and become "DECA_10T8".
std::string ctiTapConfiguration(uint32_t geometryValue, uint32_t bits) {
    const uint32_t taps = ((geometryValue >> 24) & 0xF) * (geometryValue >> 28);
    const uint32_t perClock = taps * bits;
    const char* form = perClock > 64 ? "DECA_%uT%u" : perClock > 48 ? "FULL_%uT%u" : perClock > 24 ? "MEDIUM_%uT%u" : "BASE_%uT%u";
    char name[32];
    std::snprintf(name, sizeof name, form, taps, bits);
    return name;
}

void CtiImpl::fullFrame(int32_t& w, int32_t& h) const { fullSize(w, h); }

// Runs the set-up in a fixed order and stops at the first failure. The argument is not used.
int32_t CtiImpl::put_CLCameraType(int32_t) {
    if (module_ && module_->cameraLink) {
        // Without a grabber description: E_UNEXPECTED.
        if (const int32_t hr = TLWriteEnum(grabberPort(), "CLCameraType", "AreaScan"); hr < 0) return hr;
    }
    if (const int32_t hr = setupPixelFormat(); hr < 0) return hr;
    // A camera without binning choices answers ZC_S_FALSE, which is not negative, so the sequence
    // goes on. The 0 skips the grabber's size write inside put_Binning().
    if (const int32_t hr = put_Binning(0); hr < 0) return hr;
    return bWriteRoi(window);
}

int32_t CtiImpl::setupPixelFormat() {
    const TLCamXml* x = xml();
    if (!x) return ZC_E_UNEXPECTED;
    // With fewer than two formats there is nothing to choose, so the camera is left alone.
    if (x->pixelFormats.size() >= 2) {
        const ModelEntry* e = modelEntryOf(Cam::model);
        // A model without an entry is treated as monochrome.
        const std::string entry = ctiPixelFormatEntry(pixelFormat(), e ? e->bayer : 4);
        // A format without a GenICam name is not written.
        if (!entry.empty())
            if (const int32_t hr = writeEnum("PixelFormat", entry.c_str()); hr < 0) return hr;
    }
    // Tap geometry matters only for these two grabber kinds. It depends on the bits per pixel, so
    // it is set after the format.
    if (module_ && (module_->activeSilicon || module_->cameraLink) && x->hasNode("DeviceTapGeometry"))
        return setupTapGeometry();
    return ZC_S_OK;
}

// Carries the camera's tap layout over to the grabber. The node is used unchecked, so the caller
// must first make sure that DeviceTapGeometry exists, as setupPixelFormat() does.
int32_t CtiImpl::setupTapGeometry() {
    const TLCamXml* x = xml();
    const TLNode* geometry = x->findNode("DeviceTapGeometry");
    const auto& en = geometry->enumeration;
    uint32_t v = 0;
    // A single entry settles the value from the description alone, without reading the camera.
    if (en.count() == 1) v = uint32_t(en.values[0]);
    else if (const int32_t hr = readU32("DeviceTapGeometry", v); hr < 0) return hr;
    const char* name = nullptr;
    for (uint32_t i = 0; i < en.count(); ++i)
        if (uint32_t(en.values[i]) == v) name = en.names[i].c_str();
    if (!cam_->grabber) return ZC_E_UNEXPECTED;
    // This grabber kind takes the camera's entry name unchanged. The other kind needs a
    // configuration name built from the taps and bits, plus an area geometry.
    if (module_->activeSilicon) {
        if (!name) return ZC_S_OK; // no entry of the camera's value: nothing sound to write
        return TLWriteEnum(grabberPort(), "DeviceTapGeometry", name);
    }
    const std::string tap = ctiTapConfiguration(v, ctiPixelFormatBits(pixelFormat()));
    if (const int32_t hr = TLWriteEnum(grabberPort(), "CLTapConfiguration", tap.c_str()); hr < 0) return hr;
    // The grabber's entry is the part after the first underscore: "Geometry_1X_1Y" becomes
    // "1X_1Y". Without a name or an underscore the area geometry is left as it is.
    const char* underscore = name ? std::strchr(name, '_') : nullptr;
    if (!underscore) return ZC_S_OK;
    return TLWriteEnum(grabberPort(), "SelectAreaGeometry", underscore + 1);
}

void CtiImpl::put_HighBitDepth(bool) {
    std::lock_guard lock(engM_);
    // The format is written only while eng_ is null, and the lock covers both the test and the
    // write. The value comes from pixelFormat(), not from the argument, and a failed write is not
    // reported. put_PixelFormat() works the same way.
    if (!eng_) setupPixelFormat();
}

void CtiImpl::put_PixelFormat(int32_t) {
    std::lock_guard lock(engM_);
    if (!eng_) setupPixelFormat();
}

// Writes the two stored modes, not the argument. Any non-zero mode switches its feature on, and
// the results of both writes are dropped.
void CtiImpl::put_TriggerMode(int32_t) {
    writeBool("TriggerMode", triggerMode != 0);
    writeBool("SoftwareTriggerAlwaysEnable", triggerSubMode != 0);
}

// Computes the merged rectangle only and sends nothing to the camera. The intervals reach it
// through roiColumns and roiRows in bWriteRoi().
int32_t CtiImpl::put_RoiN(const CamRect* rects, uint32_t n, CamRect& merged) {
    merged = {};
    return MergeRoiN(merged, rects, n, 1, 1, 1, 1);
}

// Uses the multi-region features only when both interval lists hold something, and the single
// rectangle otherwise. A failed write ends the call at once, leaving the earlier ones in force and
// raising no event.
int32_t CtiImpl::bWriteRoi(const CamRect& r) {
    const TLCamXml* x = xml();
    if (!x) return ZC_E_UNEXPECTED;
    int32_t hr = ZC_S_OK;
    if (roiColumns.empty() || roiRows.empty()) {
        int32_t fw, fh;
        fullFrame(fw, fh);
        const int32_t w = r.right - r.left, h = r.bottom - r.top;
        // Being smaller in one direction is enough: a full-width strip of reduced height is still
        // a region. An empty rectangle, or one that covers the sensor in both directions, selects
        // the full frame.
        if (!r.empty() && (w < fw || h < fh)) {
            ZTRACE_DEBUG("%s: %d, %d, %d, %d", "WriteRoi", r.left, r.top, w, h);
            // The offsets go first: a wider frame at the old offset may not fit.
            if ((hr = writeI32("OffsetX", r.left)) < 0 || (hr = writeI32("OffsetY", r.top)) < 0 ||
                (hr = writeI32("Width", w)) < 0 || (hr = writeI32("Height", h)) < 0)
                return hr;
        } else {
            ZTRACE_DEBUG("%s: %d, %d, %d, %d", "WriteRoi", 0, 0, fw, fh);
            // Zeroing the offsets first makes room, since the full width would not fit beside an
            // offset left from a smaller region.
            if ((hr = writeI32("OffsetX", 0)) < 0 || (hr = writeI32("OffsetY", 0)) < 0 ||
                (hr = writeU32("Width", uint32_t(fw))) < 0 || (hr = writeU32("Height", uint32_t(fh))) < 0)
                return hr;
        }
        // Issued after all four values, so that the command finds the complete region. Cameras
        // without the node need no such step.
        if (x->hasNode("ROIEnable") && (hr = writeCommand("ROIEnable")) < 0) return hr;
    } else {
        // Each interval at its index times the stride, on the camera and (mirrored) on the grabber.
        const uint32_t stride = x->multiRoiInc;
        // The counts go first, then the intervals they announce, columns before rows.
        if ((hr = writeU64("HorizontalMultiROINumber", roiColumns.size())) < 0 ||
            (hr = writeU64("VerticalMultiROINumber", roiRows.size())) < 0)
            return hr;
        for (size_t i = 0; i < roiColumns.size(); ++i) {
            // The end is exclusive: an interval from 100 to 300 writes offset 100 and width 200.
            // With a stride of 4 the second interval goes to offset 4.
            const auto [start, end] = roiColumns[i];
            if ((hr = writeI32("HorizontalMultiROIOffset", start, uint32_t(i) * stride)) < 0 ||
                (hr = writeI32("HorizontalMultiROIWidth", end - start, uint32_t(i) * stride)) < 0)
                return hr;
        }
        for (size_t i = 0; i < roiRows.size(); ++i) {
            const auto [start, end] = roiRows[i];
            if ((hr = writeI32("VerticalMultiROIOffset", start, uint32_t(i) * stride)) < 0 ||
                (hr = writeI32("VerticalMultiROIHeight", end - start, uint32_t(i) * stride)) < 0)
                return hr;
        }
    }
    // Reached only when each write has succeeded, so listeners are not told of a half-written
    // region.
    EvtCallback(11);
    return ZC_S_OK;
}

// Fits a rectangle to the camera's steps and minimum size, changing r in place. The edges are
// aligned first, then an empty rectangle becomes the full frame, and last a small one is enlarged.
// Without a description r stays unchanged and the call still succeeds.
int32_t CtiImpl::AlignIspRect(CamRect& r) {
    const TLCamXml* x = xml();
    if (!x) return ZC_S_OK;
    // A missing node counts as step 1 here and as minimum 0 below, and both values switch off the
    // adjustment that uses them.
    auto inc = [x](const char* name) {
        const TLNode* n = x->findNode(name);
        return n ? n->integer.inc : 1;
    };
    auto least = [x](const char* name) {
        const TLNode* n = x->findNode(name);
        return n ? n->integer.min : 0;
    };
    // Rounds outward so that the requested area stays covered: with a step of 4, the edges 13 and
    // 30 become 12 and 32.
    if (const int32_t iy = inc("OffsetY"); iy > 1) {
        r.top = alignDown(r.top, iy);
        r.bottom = alignUp(r.bottom, iy);
    }
    if (const int32_t ix = inc("OffsetX"); ix > 1) {
        r.left = alignDown(r.left, ix);
        r.right = alignUp(r.right, ix);
    }
    int32_t fw, fh;
    fullFrame(fw, fh);
    if (r.empty()) {
        r.right = fw;
        r.bottom = fh;
        return ZC_S_OK;
    }
    // Grows toward the side with more room. With a minimum of 64 in a frame 100 wide, 10 to 30
    // becomes 10 to 74, while 80 to 100 becomes 36 to 100.
    if (const int32_t m = least("Width"); m && r.right - r.left < m) {
        if (r.left < fw - r.right) r.right = r.left + m;
        else r.left = r.right - m;
    }
    if (const int32_t m = least("Height"); m && r.bottom - r.top < m) {
        if (r.top < fh - r.bottom) r.bottom = r.top + m;
        else r.top = r.bottom - m;
    }
    return ZC_S_OK;
}

// Writes the binning and, where there is a choice, its mode. A stored index beyond the list falls
// back to the first entry. A description with fewer than two binnings returns ZC_S_FALSE with
// nothing written.
int32_t CtiImpl::put_Binning(int32_t setClSize) {
    const TLCamXml* x = xml();
    if (!x) return ZC_E_UNEXPECTED;
    if (x->binNames.size() < 2) return ZC_S_FALSE;
    // Copied into a string because the list holds views, which need not end in a zero byte, and
    // the write takes a C string.
    const std::string value(x->binNames[binValue < x->binNames.size() ? binValue : 0]);
    if (const int32_t hr = writeEnum("Binning", value.c_str()); hr < 0) return hr;
    if (x->binModes.size() > 1) {
        const std::string mode(x->binModes[binMethod < x->binModes.size() ? binMethod : 0]);
        if (const int32_t hr = writeEnum("BinningMode", mode.c_str()); hr < 0) return hr;
    }
    // Only the low byte of the argument counts as the switch. The size goes straight to the
    // grabber, because these features are not written on the camera.
    if (uint8_t(setClSize) && module_ && module_->cameraLink && cam_->grabber) {
        int32_t w, h;
        fullFrame(w, h);
        const CamRect& roi = frameRoi;
        // The region's size replaces the full frame only if it is smaller in at least one
        // direction.
        if (!roi.empty() && (roi.right - roi.left < w || roi.bottom - roi.top < h)) {
            w = roi.right - roi.left;
            h = roi.bottom - roi.top;
        }
        // Failures here are not the binning's: the grabber keeps its own size then.
        TLWriteIntegral(grabberPort(), "CLPixelWidth", IntKind::I32, uint32_t(w));
        TLWriteIntegral(grabberPort(), "CLPixelHeight", IntKind::I32, uint32_t(h));
    }
    return ZC_S_OK;
}

namespace {

// By I/O-control type: the feature it reads (odd) or writes (even).
const char* ioFeature(uint32_t type) {
    static const char* const kNames[] = {
        nullptr,           "SupportedMode",  "GPIODir",         "IOFormat",        "OutputInverter",
        "InputActivation", "DebouncerTime",  "TriggerSource",   "TriggerDelay",    "BurstCounter",
        "CounterSource",   "CounterValue",   "ResetCounter",    "PWMFreq",         "PWMDutyRatio",
        "PWMSource",       "OutputMode",     "StrobeDelayMode", "StrobeDelayTime", "StrobeDuration",
        "UserValue",       "UARTEnable",     "UARTBaudrate",    "UARTLineMode",    "ExpoActiveMode",
        "ExpoStartLine",   "ExpoEndLine",    "ExpoEvtActiveMode", "OutputCounterValue", "OutputPause",
        "InputState",      "UserPulseHigh",  "UserPulseLow",    "UserPulseNumber", "ExternalTriggerNumber",
        "DebouncerTriggerNumber", "EffectiveTriggerNumber",
    };
    if (type == 0 || type > 72) return nullptr;
    const uint32_t pair = (type + 1) / 2; // 1,2 -> 1; 3,4 -> 2; ...
    if (pair >= sizeof kNames / sizeof kNames[0]) return nullptr;
    const bool read = type & 1;
    // Read-only and write-only features.
    if (!read && (pair == 1 || pair == 30 || pair >= 34)) return nullptr;
    // Pairs 12 and 29, "ResetCounter" and "OutputPause", can only be written, so their odd types
    // are refused.
    if (read && (pair == 12 || pair == 29)) return nullptr;
    return kNames[pair];
}

// These features exist once for the whole camera, so IoControl() leaves the line out of their
// offset. Both types of a pair must be listed together, or a read and a write would reach
// different places.
bool notPerLine(uint32_t type) {
    switch (type) {
    case 9: case 10: case 17: case 18: case 19: case 20: case 21: case 22: case 55: case 56:
    case 29: case 30: case 47: case 48: case 53: case 54: case 51: case 52: return true;
    default: return false;
    }
}

} // namespace

int32_t CtiImpl::IoControl(uint32_t line, uint32_t type, int32_t in, int32_t* out) {
    const char* name = ioFeature(type);
    if (!name) return ZC_E_INVALIDARG;
    const TLCamXml* x = xml();
    if (!x) return ZC_E_UNEXPECTED;
    const bool read = type & 1;
    uint32_t offset = notPerLine(type) ? 0 : line * x->ioInc;
    if ((type == 15 || type == 16) && line == 4) {
        name = "SoftwareTriggerDelay";
        offset = 0;
    }
    if (!x->hasNode(name)) return ZC_E_NOTIMPL; // untraced: callers probe the lines
    if (read) {
        if (!out) return ZC_E_POINTER;
        return readI32(name, *out, offset);
    }
    return TLWriteIntegral(port(), name, IntKind::I32, uint32_t(in), offset); // not mirrored
}

} // namespace zedra
