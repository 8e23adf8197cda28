// A camera's model built from its own GenICam description: identity and
// sensor size read from the camera, everything else from the values the
// description stores (limits, defaults, pixel formats, binning choices).
#include "sdk/net/genicam/TLCamXml.h"
#include "platform/text/TextCodec.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/RunTimeRowTexts.h"
#include <zedracam.h>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zedra {

namespace {

// Model flag bits this description sets.
constexpr uint64_t kSensorCmos = 0x1;
constexpr uint64_t kSensorProgressiveCcd = 0x2;
constexpr uint64_t kSensorInterlacedCcd = 0x4;
constexpr uint64_t kGlobalShutter = 0x1000000000;
constexpr uint64_t kRoi = 0x8;
constexpr uint64_t kMono = 0x10;
constexpr uint64_t kSensorTemperature = 0x400;
constexpr uint64_t kRaw10 = 0x1000, kRaw12 = 0x2000, kRaw14 = 0x4000, kRaw16 = 0x8000, kRaw8 = 0x80000000;
constexpr uint64_t kFan = 0x10000;
constexpr uint64_t kTec = 0x20000;
constexpr uint64_t kCooler = 0x20080;
constexpr uint64_t kSoftwareTrigger = 0x80000;
constexpr uint64_t kIoLines = 0x100000;
constexpr uint64_t kConversionGain = 0x4000000;
constexpr uint64_t kHdrGain = 0x800000000;
constexpr uint64_t kHeater = 0x8000000000;
constexpr uint64_t kLowNoise = 0x10000000000;
constexpr uint64_t kLightSource = 0x80000000000;
constexpr uint64_t kClConfigPresent = 0x8000000000000;
constexpr uint64_t kClConfigAbsent = 0x10000000000000;
constexpr uint64_t kPacked12 = 0x20000000000000;
constexpr uint64_t kPackedOther = 0x200000000000000;
// Frame-rate and bandwidth commands, and the two bits every GenICam model has.
constexpr uint64_t kGenicamAlways = 0x4003000000;

// These codes share the pixelFormats list with codes 0 to 4 from rawflag, so they must stay
// distinct from those.
constexpr uint8_t kCodePacked12 = 12, kCodePackedOther = 19;
constexpr uint8_t kBayerMono = 4;
constexpr size_t kMaxBinNames = 64;

// The size test comes first because the unsigned subtraction would wrap for a string shorter than
// the tail.
bool endsWith(const std::string& s, std::string_view tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The position in the list is the code: GB is 0, RG 1, BG 2 and GR 3. Reordering the list changes
// the stored model value; kBayerMono takes the next number, 4. An unknown pair gives -1.
int bayerCode(char a, char b)
{
    const char p[3] = {a, b, 0};
    for (int i = 0; const char* name : {"GB", "RG", "BG", "GR"}) {
        if (std::strcmp(p, name) == 0) return i;
        ++i;
    }
    return -1;
}

// Text read from a register can carry zero bytes after its end. Eight bytes holding AB and six
// zeros become a string of length 2, so empty() and size() tests work on the visible text.
void cutAtZero(std::string& s) { s.resize(std::strlen(s.c_str())); }

} // namespace

TLCamXml::TLCamXml(const std::string& xmlText, const RegisterPort& reader) : TLXml(xmlText, &CameraFeatureTable())
{
    // A description that failed to parse is not read from the camera; the parse status stays and
    // the fields keep their initial values.
    if (status_ >= 0) init(reader);
}

TLCamXml::~TLCamXml() = default;

// Reads the identity texts, then the sensor size, then calls initmodel, which needs both. Each
// early return leaves a failure in status_, and ZC_S_OK is set only at the end, so a caller can
// rely on the model once status_ is not negative.
void TLCamXml::init(const RegisterPort& reader)
{
    if (!hasNode("ClsName")) {
        status_ = ZC_E_NOTIMPL;
        ZTRACE_DEBUG("%s: no cls", "init");
        return;
    }
    // The read result is dropped on purpose of the flow below: a missing or unreadable text does
    // not stop the setup by itself. Only an empty model name does, further down.
    auto readText = [&](const char* name, std::string& out) {
        if (!hasNode(name)) return;
        TLReadString(reader, this, name, out);
        cutAtZero(out);
    };
    readText("FPGAVersion", fpgaVersion);
    // Splits a 12-character version into three parts and drops one leading zero from each of the
    // first two: 010220230415 becomes 01.02.20230415, then 1.2.20230415. The work goes from back
    // to front so that the earlier positions do not shift. Other lengths are kept as read.
    if (fpgaVersion.size() == 12) {
        fpgaVersion.insert(4, ".");
        fpgaVersion.insert(2, ".");
        if (fpgaVersion[3] == '0') fpgaVersion.erase(3, 1);
        if (fpgaVersion[0] == '0') fpgaVersion.erase(0, 1);
    }
    readText("DeviceModelName", modelName);
    readText("ClsName", clsName);
    readText("HardwareVersion", hardwareVersion);
    readText("DeviceID", deviceId);
    readText("DeviceUserID", userId);
    readText("ProductionDate", productionDate);
    ZTRACE_DEBUG("%s: model = %s(%s), fpga = %s, hardware = %s, deviceid = %s, userid = %s, pdate = %s", "init",
                 modelName.c_str(), clsName.c_str(), fpgaVersion.c_str(), hardwareVersion.c_str(), deviceId.c_str(),
                 userId.c_str(), productionDate.c_str());
    if (modelName.empty()) {
        status_ = ZC_E_INVALIDARG;
        return;
    }
    uint32_t width = 0, height = 0;
    // The height is read only if the width succeeded, so hr holds the first failure and becomes
    // the status.
    int32_t hr = TLReadIntegral(reader, this, "SensorWidth", width);
    if (hr >= 0) hr = TLReadIntegral(reader, this, "SensorHeight", height);
    if (hr < 0) {
        status_ = hr;
        return;
    }
    ZTRACE_DEBUG("%s: sensorwidth = %u, sensorheight = %u", "init", width, height);
    if (width == 0 || height == 0) {
        status_ = ZC_E_INVALIDARG;
        return;
    }
    // Must be filled before initmodel, which points model.restable at this array and copies the
    // size into info.res[0].
    resolutions[0] = {width, height, 0, 1, 1};
    if (!initmodel()) {
        status_ = ZC_E_INVALIDARG;
        return;
    }
    if (const TLNode* w = findNode("PhysicalPixelWidth")) {
        model.info.xpixsz = w->real.value;
        const TLNode* h = findNode("PhysicalPixelHeight");
        // Without a height the pixel is taken as square.
        model.info.ypixsz = h ? h->real.value : w->real.value;
    }
    if (const TLNode* n = findNode("MultiROIInc")) multiRoiInc = uint32_t(n->integer.value);
    if (const TLNode* n = findNode("SequencerInc")) sequencerInc = uint32_t(n->integer.value);
    if (const TLNode* n = findNode("IOInc")) ioInc = uint32_t(n->integer.value);
    ZTRACE_DEBUG("%s: ok", "init");
    status_ = ZC_S_OK;
}

// Turns a bit depth into its format code and model flag: 12 adds code 2 and sets kRaw12. A code
// already listed is not added again, which happens when a camera offers one depth in several Bayer
// orders. The first occurrence keeps its place, and this matters because initmodel takes the front
// entry as the default. Depths outside the table are ignored.
void TLCamXml::rawflag(uint32_t depth)
{
    static constexpr struct {
        uint32_t depth;
        uint8_t code;
        uint64_t flag;
    } kDepths[] = {{8, 0, kRaw8}, {10, 1, kRaw10}, {12, 2, kRaw12}, {14, 3, kRaw14}, {16, 4, kRaw16}};
    for (const auto& d : kDepths) {
        if (d.depth != depth) continue;
        if (std::find(pixelFormats.begin(), pixelFormats.end(), d.code) != pixelFormats.end()) {
            ZTRACE_DEBUG("%s: duplicated raw8", "rawflag");
            return;
        }
        model.info.flag |= d.flag;
        pixelFormats.push_back(d.code);
        return;
    }
}

// Fills model from the stored description without touching the camera. It fails without
// SensorType, without PixelFormat or when no listed format is recognised; the other features are
// optional and leave their fields and flags alone when absent.
bool TLCamXml::initmodel()
{
    uint64_t& flag = model.info.flag;
    const TLNode* sensor = findNode("SensorType");
    if (!sensor) return false;
    {
        const auto& e = sensor->enumeration;
        const int32_t v = e.value;
        // The value serves as an index into names, so it is range-checked first. With three
        // entries, -1 or 3 gives an empty name, not an access outside the list.
        const std::string name = v >= 0 && uint32_t(v) < e.count() ? e.names[size_t(v)] : std::string();
        if (name == "GlobalShutterCMOS") flag |= kGlobalShutter | kSensorCmos;
        else if (name == "ProgressiveCCD") flag |= kSensorProgressiveCcd;
        flag |= name == "InterlacedCCD" ? kSensorInterlacedCcd : kSensorCmos;
    }

    const TLNode* formats = findNode("PixelFormat");
    if (!formats) return false;
    const auto& names = formats->enumeration.names;
    // Adds a packed format and returns false for a duplicate. Every depth other than 12 shares one
    // code, so Mono10Packed followed by Mono14Packed adds a single entry.
    auto packed = [&](uint32_t depth) {
        const uint8_t code = depth == 12 ? kCodePacked12 : kCodePackedOther;
        if (std::find(pixelFormats.begin(), pixelFormats.end(), code) != pixelFormats.end()) {
            ZTRACE_DEBUG("%s: duplicated raw%upack", "initmodel", depth);
            return false;
        }
        flag |= depth == 12 ? kPacked12 : kPackedOther;
        pixelFormats.push_back(code);
        return true;
    };
    // The first name decides for the whole list. In a Bayer list a name such as Mono8 fails the
    // sscanf match and is skipped, and a list starting with Mono8 skips Bayer names likewise.
    if (!names.empty() && names.front().rfind("Bayer", 0) == 0) {
        for (const std::string& n : names) {
            char a = 0, b = 0;
            unsigned depth = 0;
            // sscanf counts conversions, not the literal text after them, so BayerRG12Packed would
            // also match the plain pattern. Testing the ending first sends it to packed with depth
            // 12 and not to rawflag.
            if (endsWith(n, "Packed")) {
                if (std::sscanf(n.c_str(), "Bayer%c%c%uPacked", &a, &b, &depth) != 3) continue;
                if (!packed(depth)) continue;
            } else {
                if (std::sscanf(n.c_str(), "Bayer%c%c%u", &a, &b, &depth) != 3) continue;
                rawflag(depth);
            }
            // The last name that gets here with a known pair sets the order; an unknown pair
            // leaves the earlier value.
            if (int code = bayerCode(a, b); code >= 0) model.bayer = uint8_t(code);
        }
    } else {
        flag |= kMono;
        model.bayer = kBayerMono;
        for (const std::string& n : names) {
            unsigned depth = 0;
            if (std::sscanf(n.c_str(), "Mono%u", &depth) != 1) continue;
            if (endsWith(n, "Packed")) packed(depth);
            else rawflag(depth);
        }
    }
    // front() below needs at least one entry.
    if (pixelFormats.empty()) {
        ZTRACE_ERROR("%s: pixelformat empty", "initmodel");
        return false;
    }
    model.defpixelformat = pixelFormats.front();
    const int32_t def = formats->enumeration.def;
    // The description's default counts only if it is among the collected codes. For the codes 0
    // and 2, a default of 2 is taken, while 3 leaves the front entry, 0.
    if (def != 0 && std::find(pixelFormats.begin(), pixelFormats.end(), def) != pixelFormats.end())
        model.defpixelformat = uint8_t(def);

    const std::u16string wide = plat::utf8ToUtf16(modelName);
    displayName_ = wide.substr(0, 127);
    classText_ = clsName.empty() ? modelName : clsName;
    // name, cls and restable point into this object's own members. They stay valid only while the
    // object lives and those members are unchanged, which is why fillRow copies what they point
    // to.
    model.info.name = displayName_.c_str();
    model.cls = classText_.c_str();
    model.restable = resolutions;
    model.info.preview = 1;
    model.info.res[0] = {resolutions[0].width, resolutions[0].height};

    if (const TLNode* n = findNode("ExposureTime")) {
        const auto& v = n->integer;
        model.expomin = uint32_t(v.min);
        model.expomax = uint32_t(v.max);
        // A default outside the limits is replaced: with limits 100 to 5000000, a stored default
        // of 0 becomes 10000.
        model.expodef = v.def < v.min || v.def > v.max ? 10000 : uint32_t(v.def);
    }
    if (const TLNode* n = findNode("Gain")) {
        const auto& v = n->integer;
        model.gainmin = uint16_t(v.min);
        model.gainmax = uint16_t(v.max);
        // Gain falls back to its own minimum: limits 100 to 5000 with a default of 0 give 100.
        model.gaindef = uint16_t(v.def < v.min || v.def > v.max ? v.min : v.def);
    }
    if (const TLNode* n = findNode("DenoiseLevel")) {
        model.defdenoise = uint8_t(n->integer.def);
        model.denoisescale = uint8_t(n->integer.max);
    }
    if (const TLNode* n = findNode("Sharpen")) {
        model.defusm = uint16_t(n->integer.def);
        model.sharpenscale = uint16_t(n->integer.max);
    }
    if (const TLNode* n = findNode("Heat")) {
        model.heatmax = uint16_t(n->integer.max);
        model.defheat = uint16_t(n->integer.def);
        flag |= kHeater;
    }
    if (const TLNode* n = findNode("Fan")) {
        model.info.maxfanspeed = uint32_t(n->integer.max);
        model.deffanspeed = uint16_t(n->integer.def);
        flag |= kFan;
    }
    if (const TLNode* n = findNode("TECEnable")) {
        model.deftec = n->boolean.def;
        flag |= kCooler;
    }
    // kCooler contains the kTec bit, so finding TECEnable above opens this block. It must stay
    // after that check, or the target and voltage limits would be skipped.
    if (flag & kTec) {
        if (const TLNode* n = findNode("TECTarget")) {
            model.tectargetmin = n->integer.min;
            model.tectargetmax = n->integer.max;
            model.deftectarget = n->integer.def;
        }
        if (const TLNode* n = findNode("TecVoltage")) {
            model.deftecvoltagemax = uint16_t(n->integer.max);
            model.tecvoltagerange[0] = uint16_t(n->integer.min);
            model.tecvoltagerange[1] = uint16_t(n->integer.max);
        }
    }
    if (const TLNode* n = findNode("ConversionGain")) {
        model.defcg = uint8_t(n->enumeration.def);
        flag |= kConversionGain;
        const auto& cg = n->enumeration.names;
        // Only an entry named exactly HDR sets the flag; the other gain modes are covered by
        // kConversionGain.
        if (std::find(cg.begin(), cg.end(), "HDR") != cg.end()) flag |= kHdrGain;
    }
    if (hasNode("LowNoise")) flag |= kLowNoise;
    // A region needs offsets the camera takes, not values fixed in its description.
    if (hasRegister("OffsetX") || hasRegister("OffsetY")) flag |= kRoi;
    if (hasNode("SoftwareTrigger")) flag |= kSoftwareTrigger;
    if (hasNode("SensorTemperature")) flag |= kSensorTemperature;
    if (hasNode("LightSource")) flag |= kLightSource;
    if (const TLNode* n = findNode("IOLine")) {
        model.info.ioctrol = n->enumeration.count();
        flag |= kIoLines;
    }
    const TLNode* hroi = findNode("HorizontalMultiROINumber");
    const TLNode* vroi = findNode("VerticalMultiROINumber");
    // Both directions are needed, since the region limit is their product: 8 columns and 4 rows
    // give 32. This sets kRoi even when neither offset has a register.
    if (hroi && vroi) {
        model.maxroin = uint16_t(uint32_t(hroi->integer.max) * uint32_t(vroi->integer.max));
        flag |= kRoi;
    }
    if (const TLNode* n = findNode("AutoExposureStep")) autoExposureStep = uint32_t(n->integer.value);
    if (const TLNode* n = findNode("VoltageBias")) {
        model.voltagebiasdef = uint16_t(n->integer.def);
        model.voltagebiasmin = uint16_t(n->integer.min);
        model.voltagebiasmax = uint16_t(n->integer.max);
    }
    flag |= hasNode("ClConfiguration") ? kClConfigPresent : kClConfigAbsent;

    model.info.maxspeed = 9;
    model.defspeed = 9;
    flag |= kGenicamAlways;

    const TLNode* bin = findNode("Binning");
    // A single entry offers no choice, so binNames and binModes both stay empty and BinningMode is
    // not looked up.
    if (bin && bin->enumeration.count() > 1) {
        for (const std::string& n : bin->enumeration.names) {
            // Entries past the 64th are dropped; the order of the rest matches the description.
            if (binNames.size() >= kMaxBinNames) break;
            ZTRACE_DEBUG("%s: bin[%u] = %s", "initmodel", unsigned(binNames.size()), n.c_str());
            binNames.emplace_back(n);
        }
        const TLNode* mode = findNode("BinningMode");
        if (mode && mode->enumeration.count() > 1) {
            for (const std::string& n : mode->enumeration.names) {
                if (binModes.size() >= kMaxBinNames) break;
                binModes.emplace_back(n);
            }
        } else {
            // With no real choice of mode, one entry is still added, so binModes is not empty
            // whenever binNames has been filled.
            binModes.emplace_back("Skip");
        }
    }
    ZTRACE_DEBUG("%s: ok", "initmodel");
    return true;
}

// Tests for presence alone; a feature's value or default plays no part. A description with Sharpen
// and GlobalReset, and none of the others, gives 0x8 | 0x400 = 0x408.
uint32_t featureBits(const TLXml& xml)
{
    static constexpr struct {
        const char* name;
        uint32_t bit;
    } kBits[] = {
        {"SoftwareTriggerAlwaysEnable", 0x2}, {"Sharpen", 0x8},          {"TailLight", 0x10},
        {"DenoiseLevel", 0x20},               {"AntiShutter", 0x100},    {"GlobalReset", 0x400},
        {"LowPower", 0x1000},                 {"ReadoutMode", 0x2000},   {"ExpoActiveMode", 0x40000},
        {"CDS", 0x100000},                    {"ResetSeqTimestamp", 0x800000}, {"MechanicalShutter", 0x2000000},
        {"Uptime", 0x4000000},                {"BitRange", 0x8000000},   {"SequencerMode", 0x10000000},
        {"UARTEnable", 0x20000000},
    };
    uint32_t bits = 0;
    for (const auto& b : kBits)
        if (xml.hasNode(b.name)) bits |= b.bit;
    return bits;
}

namespace {

// Callback for claimModelRow, with the TLCamXml passed as ctx. The texts and resolutions are first
// copied into the kept storage, because the row can outlive the description object.
void fillRow(ModelEntry& row, const void* ctx)
{
    const TLCamXml& xml = *static_cast<const TLCamXml*>(ctx);
    RunTimeRowTexts* st = &keepRowTexts();
    st->cls = xml.model.cls;
    st->name = xml.model.info.name;
    std::copy(std::begin(xml.resolutions), std::end(xml.resolutions), st->res);
    // This assignment also copies pointers into xml, so the lines after it must redirect name, cls
    // and restable to the kept copies. Placed later, it would overwrite them again.
    row = xml.model;
    row.factory = nullptr;
    row.cls = st->cls.c_str();
    row.info.name = st->name.c_str();
    row.restable = st->res;
    finalizeModel(row, false);
}

} // namespace

const ModelInfoV2* claimCameraModel(const TLCamXml& xml)
{
    // cls is set in initmodel, so a null here means that no model was built.
    if (xml.status() < 0 || !xml.model.cls) return nullptr;
    ModelEntry* row = claimModelRow(xml.model.cls, &fillRow, &xml);
    if (!row) {
        ZTRACE_ERROR("%s: model table full, model = %s", "claimCameraModel", xml.model.cls);
        return nullptr;
    }
    // The result points into the claimed row, not into xml, so the caller may drop the description
    // afterwards.
    return &row->info;
}

} // namespace zedra
