/*
 * Holds the processing settings of one camera and carries them to the image engine and the device.
 * The constructor fills them from the model record; PlbNew then builds an 8-bit or a 16-bit engine
 * from them, and PlbRebuild replaces it when PutPixelFormat changes the format. Exposure takes a
 * single path: engine setting, flicker rounding, clamp to the device limits, then the device
 * write. Exposure, gain and black level reach the device only once the camera is started; until
 * then they are just stored. The exposure setters and getters need an engine and return
 * ZC_E_UNEXPECTED without one.
 */
#include "sdk/core/PlBaseEngine.h"
#include "sdk/runtime/ProcessConfig.h"
#include "sdk/runtime/Trace.h"
#include "sdk/core/DefectTable.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/PixelFormats.h"
#include "sdk/core/StoreConfig.h"
#include "sdk/pipeline/PlAutoExposure.h"
#include "sdk/pipeline/PlCorrection.h"
#include "sdk/pipeline/PlEngine.h"
#include "sdk/pipeline/PlSettingIo.h"
#include "sdk/pipeline/PlStages.h"
#include "sdk/usb/Cam.h"
#include "sdk/usb/ModelTable.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

namespace zedra {

namespace {

// The largest black level of a depth: 31 in 8-bit units, scaled.
int32_t blackLevelLimit(uint8_t bits) { return 31 << (bits > 8 ? bits - 8 : 0); }

// Supported formats from the model flags, in the order they are tested.
constexpr struct {
    // Pairs a model flag bit with an index into the pixel-format table. The order of testing
    // differs from index order, 13 coming before 2 for example, so a position in this list is not
    // a format index.
    uint64_t flag;
    uint8_t index;
} kFormatFlags[] = {
    {0x80000000ull, 0},       {0x1000ull, 1},          {0x80000000000000ull, 13}, {0x2000ull, 2},
    {0x20000000000000ull, 12}, {0x200000000000000ull, 19}, {0x4000ull, 3},          {0x8000ull, 4},
    {0x8000000ull, 5},        {0x10000000ull, 6},      {0x20000000ull, 7},        {0x40000000ull, 8},
    {0x100000000ull, 9},      {0x200000000ull, 10},    {0x400000000ull, 11},
};

constexpr uint32_t kAeMaxTimeDefault = 350000;
constexpr uint32_t kTimeCeiling = 5000000;
constexpr uint16_t kAeMaxGainDefault = 500;
constexpr uint16_t kAeMinGainDefault = 100;

const char* tf(bool b) { return b ? "true" : "false"; }

} // namespace

// The object keeps both pointers, so model and store must outlive it. The initialiser list already
// reads *store and model->name, so neither may be null.
PlBase::PlBase(const ModelInfoV2* model, Implcfg* store)
    : Preset(*store, model->name), info_(model), entry_(modelEntryOf(model)), store_(store)
{
    if (!entry_) {
        // A record built at run time (network and frame-grabber devices) has no row.
        ownRow_ = std::make_unique<ModelEntry>();
        ownRow_->info = *model;
        // Equal gain limits make the sequencer gain options answer ZC_E_NOTIMPL. Later code reads
        // the row through model_, which is pointed at this one, so the rest of the constructor
        // needs no second case.
        ownRow_->gainmin = ownRow_->gainmax = 100;
        ownRow_->maxbitdepth = 8;
    }
    model_ = entry_ ? entry_ : ownRow_.get();
    const ModelEntry& m = *model_;
    const uint64_t flags = model->flag;
    ZTRACE_DEBUG("%s", "PlBase");

    plModel_.flags = flags;
    plModel_.maxBitDepth = m.maxbitdepth ? m.maxbitdepth : 8;
    plModel_.curveCapable = m.curve;
    plModel_.lowNoiseDefault = m.deflownoise;
    plModel_.cgDefault = m.defcg;
    plModel_.antiShutterDefault = m.defAntiShutter;
    plModel_.gainMin = m.gainmin;
    plModel_.gainMax = m.gainmax;
    plModel_.gainDefault = m.gaindef ? m.gaindef : m.gainmin;
    plModel_.perResolutionExposure = m.expotable != nullptr;
    plModel_.maxWidth = int32_t(m.maxwidth);
    plModel_.maxHeight = int32_t(m.maxheight);
    config_ = std::make_unique<StoreConfig>(*store);

    DefectModel dm;
    dm.listCount = m.defectnum;
    dm.skip = flags & mflag::kBinSkip;
    dm.remote = flags & (mflag::kNetwork | mflag::kGrabber);
    for (uint32_t i = 0; i < model->preview && i < ZEDRACAM_MAX_RES; ++i)
        dm.resolutions.push_back({uint16_t(model->res[i].width), uint16_t(model->res[i].height)});
    // Runs when the defect table asks, so it looks device_ up at that moment and gives 0 without
    // one. At most 32 offsets fit; a longer list is cut, and each value is narrowed to 16 bits.
    dm.ispOffsets = [this](std::array<int16_t, 32>& out) -> uint32_t {
        if (!device_) return 0;
        std::vector<int32_t> list;
        device_->get_IspOffsets(list);
        const uint32_t n = uint32_t(std::min<size_t>(list.size(), out.size()));
        for (uint32_t i = 0; i < n; ++i) out[i] = int16_t(list[i]);
        return n;
    };
    dm.clearEngine = [this] {
        if (e8_) PL_DefectClear(e8_);
        if (e16_) PL_DefectClear(e16_);
    };
    defects_ = std::make_unique<DefectTable>(std::move(dm));

    resolution = m.defres < model->preview ? m.defres : 0;
    initWbGain[0] = int32_t(m.wbgain[0]);
    initWbGain[1] = int32_t(m.wbgain[1]);
    initWbGain[2] = int32_t(m.wbgain[2]);
    // A first coefficient of 0.0 is taken as no matrix in the table row, and colorMatrix then
    // keeps its initial value.
    if (processConfig().thisMatrix && m.colormatrix[0] != 0.0) std::memcpy(colorMatrix, m.colormatrix, sizeof colorMatrix);
    if (flags & 0x20) skip = m.defskip;
    if (flags & mflag::kTec) tec = m.deftec;
    preciseMode = flags & mflag::bit(38);

    speed = m.defspeed;
    fan = m.deffanspeed;
    tecTarget = m.deftectarget;
    heat = m.defheat;
    lightSource = uint16_t(m.lightsourcemax / 2);
    denoise = m.defdenoise;
    usmStrength = m.defusm;
    hdrK = m.defHdrK;
    hdrB = m.defHdrB;
    hdrThreshold = m.defHdrThreshold;
    voltageBias = m.voltagebiasdef;
    tecVoltageMax = m.deftecvoltagemax;
    cds = m.defCDS;
    lane = m.deflane;
    highFullwell = m.defhighfullwell;
    lowPower = m.deflowpower;
    readoutMode = m.defReadoutMode;
    triggerCancelMode = m.deftriggercancelmode;
    lowPowerTime = m.lowpowertime;
    realTime = processConfig().realTime;

    if (flags & 0x400000) {
        // The model's black level is in 8-bit units; the stored one is in
        // units of the deepest format: scaled once, to that depth, and never
        // beyond what the device takes.
        const uint8_t bits = plModel_.maxBitDepth;
        // A model level of 2 at 12 bits becomes 2 << 4 = 32, below the limit of 31 << 4 = 496; a
        // level of 40 would give 640 and is held at 496. Negative levels count as 0.
        const int32_t bl = std::max<int32_t>(m.blacklevel, 0) << (bits > 8 ? bits - 8 : 0);
        blackLevel = std::min(bl, blackLevelLimit(bits));
    }

    if (hasGainControl()) {
        aeMaxGain = std::min<uint16_t>(kAeMaxGainDefault, m.gainmax);
        aeMinGain = std::min<uint16_t>(kAeMinGainDefault, m.gainmin);
    }

    for (const auto& f : kFormatFlags) {
        // The second test keeps supportedCount_ equal to the number of distinct formats, which
        // PutPixelFormat compares with 2 to choose how the device switches.
        if ((flags & f.flag) && !supported_[f.index]) {
            supported_[f.index] = true;
            ++supportedCount_;
        }
    }
    // The default format counts only when the flags also list it; otherwise the lowest supported
    // index is taken, or 0 when none is supported.
    if (m.defpixelformat < kPixelFormatCount && supported_[m.defpixelformat]) {
        pixelFormat_ = m.defpixelformat;
    } else {
        pixelFormat_ = 0;
        for (uint8_t i = 0; i < kPixelFormatCount; ++i)
            if (supported_[i]) {
                pixelFormat_ = i;
                break;
            }
    }

    uint32_t lim[3];
    if (exposureTableFor(resolution, lim)) {
        devMinTime = lim[0];
        devMaxTime = lim[1];
        devDefTime = lim[2];
    } else {
        devMinTime = m.expomin;
        devMaxTime = m.expomax;
        devDefTime = m.expodef;
    }
    expoRange[0] = devMinTime;
    expoRange[1] = devMaxTime;
    expoRange[2] = devDefTime;
    aeMaxTime = std::min(kAeMaxTimeDefault, devMaxTime);
    aeMinTime = devMinTime;
    videoTime = devDefTime;
    triggerTime = std::min(devMaxTime, kTimeCeiling);
}

PlBase::~PlBase()
{
    ZTRACE_DEBUG("%s", "~PlBase");
    // The engines go first and their pointers become null, so the clearEngine callback finds
    // nothing to touch if DefectClear calls it.
    PlbDeleteEngines();
    defects_->DefectClear();
}

// Takes the exposure limits of the new resolution if the model has a table; without one the
// present limits stay. The index is not checked here: exposureTableFor and PlbNew refuse one that
// is out of range.
void PlBase::SetRes(uint8_t r)
{
    ZTRACE_DEBUG("%s: res = %hhu", "SetRes", r);
    resolution = r;
    uint32_t lim[3];
    if (exposureTableFor(r, lim)) {
        devMinTime = lim[0];
        devMaxTime = lim[1];
    }
    // A precise frame rate belongs to its resolution: the next start picks its own.
    if (store_->hasTree() && (info_->flag & mflag::bit(38))) precise = 0;
}

bool PlBase::exposureTableFor(uint32_t res, uint32_t out[3]) const
{
    if (!model_->expotable || res >= info_->preview) return false;
    // Each resolution has three consecutive values, shortest, longest and default time, so
    // resolution 2 starts at element 6.
    std::memcpy(out, model_->expotable + 3 * res, 3 * sizeof(uint32_t));
    return true;
}

// An unchanged level returns ZC_S_FALSE unless force is set. ZC_S_FALSE is also the answer for a
// camera that is not started, where the new level has been stored.
int32_t PlBase::SetSpeed(uint16_t level, bool force)
{
    ZTRACE_DEBUG("%s: %hu, bForce = %d", "SetSpeed", level, int(force));
    if (level > info_->maxspeed) return ZC_E_INVALIDARG;
    if (!force && speed == level) {
        ZTRACE_DEBUG("%s: sfalse", "SetSpeed");
        return ZC_S_FALSE;
    }
    speed = level;
    // The level becomes a percentage of bandwidth: with maxspeed 3, level 0 gives 1 * 100 / 4 = 25
    // and level 3 gives 100. Adding 1 keeps level 0 from asking for no bandwidth.
    if (info_->flag & mflag::bit(38)) {
        // Precise-frame-rate models run at a bandwidth and frame rate of the level.
        if (!(info_->flag & mflag::kGrabber))
            if (const int32_t hr = SetBandwidthLoose(uint8_t((uint32_t(level) + 1) * 100 / (info_->maxspeed + 1))); hr < 0)
                return hr;
        precise = PreciseMax();
    } else if (started && device_) {
        ZTRACE_DEBUG("%s: SetSpeedInternal, %hu", "SetSpeed", level);
        if (const int32_t hr = device_->put_Speed(level); hr < 0) return hr;
    }
    // The line length follows the level: the exposure goes out again.
    if (hasEngine())
        if (const int32_t hr = ExpoProcTime(true); hr < 0) return hr;
    return started ? ZC_S_OK : ZC_S_FALSE;
}

int32_t PlBase::SetBinSkipMode(int32_t mode)
{
    ZTRACE_DEBUG("%s: %d", "SetBinSkipMode", mode);
    if (!(info_->flag & mflag::kBinSkip)) return ZC_E_NOTIMPL;
    // Both sides are reduced to yes or no, so mode 5 on a camera already skipping returns
    // ZC_S_FALSE with no device call.
    if ((skip != 0) == (mode != 0)) return ZC_S_FALSE;
    const uint8_t before = skip;
    skip = mode ? 1 : 0;
    // Resolution 0 reads every pixel either way; the others change at once.
    // A mode the device refused is not kept: the sensor reads as before.
    if (resolution != 0 && started && device_)
        if (const int32_t hr = device_->put_BinSkipMode(mode); hr < 0) {
            skip = before;
            return hr;
        }
    return ZC_S_OK;
}

int32_t PlBase::get_FrameStat(void* record28)
{
    if (record28) std::memset(record28, 0, 28);
    return ZC_S_OK;
}

const char* PlBase::get_ExtraData() { return defects_->serialLength() > 0 ? defects_->serial().c_str() : nullptr; }

int32_t PlBase::copy_ExtraData(char* out, uint32_t capacity)
{
    if (defects_->serialLength() <= 0) return ZC_E_NOTIMPL;
    if (!out || capacity == 0) return ZC_E_POINTER;
    // One byte is held back for the terminator: a 10-character serial in a buffer of 8 gives 7
    // characters and a zero, and still returns ZC_S_OK.
    const size_t n = std::min<size_t>(defects_->serial().size(), capacity - 1);
    std::memcpy(out, defects_->serial().data(), n);
    out[n] = 0;
    return ZC_S_OK;
}

bool PlBase::setPixelFormat(uint8_t index)
{
    if (!formatSupported(index)) return false;
    pixelFormat_ = index;
    return true;
}

void PlBase::PutPixelFormat(uint8_t format, bool apply)
{
    ZTRACE_DEBUG("%s: newformat = %hhu(%s)", "PutPixelFormat", format,
                 format < kPixelFormatCount ? pixelFormatInfo(format).name : "?");
    if (!formatSupported(format) || format == pixelFormat_) return;
    const uint8_t previous = pixelFormat_;
    // The new index must be in place before PlbRebuild, because PlbNew takes both the engine's
    // sample width and its format from it.
    pixelFormat_ = format;
    if (hasEngine()) PlbRebuild();
    if (!apply || !device_) return;
    // A camera of two formats switches its depth; others take the format
    // from their record, told the one they leave.
    if (supportedCount_ == 2) device_->put_HighBitDepth(pixelFormatInfo(format).bits > 8);
    else device_->put_PixelFormat(previous);
    // The stored black level stays in the deepest format's units, so a change of depth alters the
    // number the device needs and it is sent again.
    ApplyBlackLevel();
}

// ---- first open ------------------------------------------------------------

void PlBase::PlbFirstOpen1()
{
    ZTRACE_DEBUG("%s", "PlbFirstOpen1");
    if (!device_) return;
    CamByteList extra;
    device_->get_DeviceInfoBlock(extra);
    for (uint16_t i = 0; i < extra.count && i < 8; ++i) {
        const uint8_t f = extra.values[i];
        // Indexes of 20 or more lie outside the format table and are skipped before supported_ is
        // indexed with them.
        if (f >= kPixelFormatCount) continue;
        if (!supported_[f]) {
            supported_[f] = true;
            ++supportedCount_;
        }
        if (f == model_->defpixelformat) pixelFormat_ = f;
    }
    if (info_->flag & 0x40000) {
        std::vector<int32_t> list;
        device_->get_IspOffsets(list);
        if (!list.empty()) {
            device_->get_IspOffsets(list);
            ispOffsetListPresent =
                list.size() >= 2 && std::any_of(list.begin(), list.end(), [](int32_t v) { return v != 0; });
        }
    }
}

namespace {
// Adapts the camera to the interface the defect table reads from. It keeps a reference and owns
// nothing, so it must not outlive the Cam; PlbInitDefect makes one on the stack for a single call.
class DeviceDefects final : public IDefectMemory {
public:
    explicit DeviceDefects(Cam& c) : c_(c) {}
    uint32_t ReadDefect(std::vector<uint8_t>& data) override { return c_.ReadDefect(data); }

private:
    Cam& c_;
};
} // namespace

int32_t PlBase::PlbInitDefect()
{
    if (!device_) return ZC_E_FAIL;
    DeviceDefects mem(*device_);
    return defects_->PlbInitDefect(mem, [this](const std::vector<uint8_t>* data) {
        GigeHook7(data ? data->data() : nullptr, data ? uint32_t(data->size()) : 0);
    });
}

bool PlBase::PlbNew()
{
    // The old engine is deleted before the checks, so a false result leaves the object with no
    // engine at all.
    PlbDeleteEngines();
    if (resolution >= info_->preview) return false;
    PlParam p;
    // The callbacks capture this, so the engine must be gone before the object is; the destructor
    // deletes it first. Hooks such as postEvent are tested at the time of the call, so they may be
    // set or cleared after the engine is built.
    p.callbacks.eventNotify = [this](uint32_t code) {
        if (postEvent) postEvent(code, 0, nullptr);
    };
    p.callbacks.exposureApply = [this](uint16_t gain) { return ExpoProcBoth(gain); };
    // One-shot balance results go to the hook the camera object installed for the request.
    p.callbacks.tempTintResult = [this](int32_t t, int32_t n) {
        // std::exchange empties the hook before it is called, so it fires once per request and may
        // itself install the next one.
        if (auto f = std::exchange(tempTintResult, nullptr)) f(t, n);
    };
    p.callbacks.whiteBalanceResult = [this](const int32_t* g) {
        if (auto f = std::exchange(whiteBalanceResult, nullptr)) f(g);
    };
    p.callbacks.blackBalanceResult = [this](const uint16_t* o) {
        if (auto f = std::exchange(blackBalanceResult, nullptr)) f(o);
    };
    p.callbacks.ffcNotify = [this] {
        if (ffcChanged) ffcChanged();
    };
    p.callbacks.dfcNotify = [this] {
        if (dfcChanged) dfcChanged();
    };
    p.callbacks.fpncNotify = [this] {
        if (fpncChanged) fpncChanged();
    };
    // The camera's processor takes matrix, gains, offsets and tone table
    // while it runs and its stage is not switched off; a start sends the
    // current ones (PushIspDefaults).
    p.callbacks.ispMatrixPush = [this](const double* m) {
        if (hwIspActive && device_ && IspCondition() && processConfig().ispMatrix) device_->IspSetMatrix(m);
    };
    p.callbacks.ispWhiteBalancePush = [this](const int32_t* g) {
        if (hwIspActive && device_ && IspCondition() && processConfig().ispWB) device_->IspSetWB(g);
    };
    p.callbacks.ispBlackBalancePush = [this](const uint16_t* o) {
        if (hwIspActive && device_ && IspCondition()) device_->IspSetBB(o);
    };
    p.callbacks.ispCurvePush = [this](const void* t) {
        if (hwIspActive && IspCondition() && processConfig().ispGamma) PushGammaTable(t);
    };
    p.callbacks.actualExposureTime = [this](uint32_t us) { return device_ ? device_->get_ActualExpoTime(us) : us; };
    p.pixelFormat = pixelFormat_;
    p.bayerPattern = model_->bayer;
    p.outputMode = rgbMode;
    p.multithread = multithread;
    p.bgr = bgr;
    p.upsideDown = upsideDown;
    p.resolutionIndex = resolution;
    const uint8_t bh = device_ ? device_->binH : 1, bv = device_ ? device_->binV : 1;
    // Divides by the binning factor and rounds down to an even number: 1004 / 2 = 502 stays, while
    // 1002 / 2 = 501 becomes 500. A factor of 1 or 0 returns the size unchanged, which also avoids
    // a division by zero.
    auto even = [](uint32_t v, uint32_t f) {
        if (f <= 1) return v;
        v /= f;
        return (v & 1) ? v - 1 : v;
    };
    p.width = int32_t(even(info_->res[resolution].width, bh));
    p.height = int32_t(even(info_->res[resolution].height, bv));
    for (int i = 0; i < 3; ++i) p.initWbGain[i] = uint32_t(initWbGain[i] > 0 ? initWbGain[i] : 256);
    std::memcpy(p.colorMatrix, colorMatrix, sizeof colorMatrix);
    p.expoRange = expoRange;
    p.model = &plModel_;
    p.config = config_.get();
    // The 16-bit engine needs both a format deeper than 8 bits and a model with such depth. Just
    // one of the two engines is made, so code that uses e8_ and e16_ directly tests each for null.
    const bool wide = pixelFormatInfo(pixelFormat_).bits > 8 && plModel_.maxBitDepth > 8;
    if (wide) e16_ = PL_New<uint16_t>(p);
    else e8_ = PL_New<uint8_t>(p);
    if (!hasEngine()) return false;
    // A new engine knows nothing of earlier calls, so the automatic range, the application hooks,
    // curves, linear tables and histogram request are given to it again from here on. Anything
    // else set directly on an engine needs the same treatment, or must be part of the copied
    // PlSetting, to survive a rebuild.
    withEngine([this](auto& e) {
        PL_SetAutoExpoRange(&e, aeMaxTime, aeMinTime, aeMaxGain, aeMinGain);
        using E = std::decay_t<decltype(e)>;
        e.histogramV2Fn = reinterpret_cast<decltype(E::histogramV2Fn)>(histV2Fn_);
        e.histogramV2Ctx = histV2Ctx_;
        e.demosaicFn = reinterpret_cast<decltype(E::demosaicFn)>(demosaicFn_);
        e.demosaicCtx = demosaicCtx_;
        // The raw hook is installed even with no application callback, since callProcess tests for
        // one on each frame; setProcess therefore never has to touch the engine.
        e.rawFrameHook = &PlBase::callProcess;
        e.rawFrameHookCtx = this;
        if (curve8_ || curve16_) PL_SetCurve(&e, curve8_, curve16_);
        return 0;
    });
    setLinear(linear8_, linear16_);
    PushHistogramRequest();
    return true;
}

bool PlBase::PlbRebuild()
{
    // The user's settings go over to the new engine as a preset would. The
    // black balance is kept under the format it was set for and goes over in
    // the new engine's sample units.
    std::optional<PlSetting> keep;
    uint8_t oldFormat = 0, oldBits = 8;
    // The settings must be copied before PlbNew, which deletes the old engine. If there was none,
    // keep stays empty and the new engine is left as PlbNew made it.
    if (hasEngine())
        withEngine([&](auto& e) {
            keep = PL_CopySetting(&e);
            oldFormat = uint8_t(e.pixelFormat);
            oldBits = e.bitDepth;
            return 0;
        });
    if (keep) SaveBlackBalance(keep->bbOffset, oldFormat);
    if (!PlbNew()) return false;
    if (keep) {
        uint16_t bb[3];
        const uint8_t newBits = withEngine([&](auto& e) {
            PL_ApplyPreset(&e, *keep);
            return e.bitDepth;
        });
        // From 8 to 12 bits an offset of 10 becomes 10 << 4 = 160; from 12 back to 8 it becomes
        // 160 >> 4 = 10. Widening works in 32 bits and is held at 0xFFFF, so the 16-bit result
        // cannot wrap.
        for (int i = 0; i < 3; ++i)
            bb[i] = newBits >= oldBits ? uint16_t(std::min<uint32_t>(uint32_t(keep->bbOffset[i]) << (newBits - oldBits), 0xFFFF))
                                       : uint16_t(keep->bbOffset[i] >> (oldBits - newBits));
        // Follows PL_ApplyPreset because the preset still carries the offsets in the old engine's
        // units.
        SetEngineBlackBalance(bb);
    }
    return true;
}

void PlBase::PlbDeleteEngines()
{
    if (e8_) PL_Delete(e8_);
    if (e16_) PL_Delete(e16_);
    e8_ = nullptr;
    e16_ = nullptr;
}

void PlBase::DiscardCorrections()
{
    for (Correction c : {Correction::Ffc, Correction::Dfc, Correction::Fpnc}) {
        if (e8_) PL_SetCorrectionStatus(e8_, c, 0xFFFFFFFFu);
        if (e16_) PL_SetCorrectionStatus(e16_, c, 0xFFFFFFFFu);
    }
}

// ---- exposure and gain -----------------------------------------------------

uint32_t PlBase::AntiFlickerExpoTime(uint32_t us) const
{
    // The engine owns the rounding, so the controller and the device agree on it.
    if (hasEngine()) return withEngine([us](auto& e) { return zedra::AntiFlickerExpoTime(&e, e.callbacks, us); });
    return device_ ? device_->get_ActualExpoTime(us) : us;
}

int32_t PlBase::writeExpoTime(uint32_t us)
{
    if (!(info_->flag & 0x7)) return ZC_S_OK; // no exposure control
    ZTRACE_DEBUG("%s: %u", "PlbSetExpoTime", us);
    // While the precise rate is 0 the time is held back, and ZC_S_FALSE tells that nothing was
    // sent. SetSpeed sets the rate first and then sends the time again by force.
    if (preciseMode && precise == 0 && (info_->flag & mflag::bit(38))) {
        ZTRACE_DEBUG("%s: sfalse, precise is zero", "PlbSetExpoTime");
        return ZC_S_FALSE;
    }
    if (!started || !device_) return ZC_S_FALSE;
    int32_t hr = device_->put_ExpoTime(us);
    // On a sequencer camera step 0 is the ordinary exposure, so it has to follow the main exposure
    // time. If the first write fails this one is skipped and the error is returned.
    if (hr >= 0 && (device_->GetCaps() & 0x10000000)) hr = device_->put_SequencerExpoTime(0, us);
    return hr;
}

int32_t PlBase::writeExpoGain(uint16_t gain)
{
    if (!(info_->flag & 0x7)) return ZC_S_OK;
    ZTRACE_DEBUG("%s: %hu", "PlbSetExpoGain", gain);
    if (!started || !device_) return ZC_S_FALSE;
    int32_t hr = device_->put_ExpoAGain(gain);
    if (hr >= 0 && (device_->GetCaps() & 0x10000000)) hr = device_->put_SequencerGain(0, gain);
    return hr;
}

void PlBase::runExposureHook()
{
    if (exposureChanged) exposureChanged();
}

int32_t PlBase::ExpoProcTime(bool force)
{
    // The automatic exposure writes the time under the engine lock on the grab thread.
    auto expoTime = [this] {
        return withEngine([](auto& e) {
            std::lock_guard lock(e.engineLock);
            return e.setting.expoTime;
        });
    };
    ZTRACE_DEBUG("%s: %u, force = %s", "ExpoProcTime", hasEngine() ? expoTime() : 0u, tf(force));
    if (!hasEngine()) return ZC_E_UNEXPECTED;
    uint32_t real = AntiFlickerExpoTime(expoTime());
    // std::clamp is undefined when the lower bound is above the upper one; the inner std::max
    // guards against limits in that order.
    real = std::clamp(real, devMinTime, std::max(devMinTime, devMaxTime));
    if (!force && real == lastTime) return ZC_S_OK;
    // lastTime is set before the write, and also when the camera is not started, so a later call
    // with the same time sends nothing unless force is true.
    lastTime = real;
    ZTRACE_DEBUG("%s: real = %u", "ExpoProcTime", real);
    // Event 1 reports what the automatic exposure changed (ExpoProcBoth);
    // the caller of a manual setting knows what it set.
    const int32_t hr = writeExpoTime(real);
    return hr < 0 ? hr : ZC_S_OK;
}

int32_t PlBase::ExpoProcGain(uint16_t gain, bool force)
{
    ZTRACE_DEBUG("%s: %hu, force = %s", "ExpoProcGain", gain, tf(force));
    // SetExpoGain has already refused values outside the model's range; the clamp serves callers
    // that come another way, and it runs before the comparison so that lastGain holds the gain as
    // sent.
    if (hasGainControl()) gain = std::clamp(gain, model_->gainmin, model_->gainmax);
    if (!force && gain == lastGain) return ZC_S_OK;
    lastGain = gain;
    ZTRACE_DEBUG("%s: %hu", "ExpoProcGain", gain);
    const int32_t hr = writeExpoGain(gain);
    return hr < 0 ? hr : ZC_S_OK;
}

int32_t PlBase::SetExpoTime(uint32_t us)
{
    ZTRACE_DEBUG("%s: %u", "SetExpoTime", us);
    if (us < devMinTime || us > devMaxTime) return ZC_E_INVALIDARG;
    if (!hasEngine()) return ZC_E_UNEXPECTED;
    withEngine([us](auto& e) { return PL_SetExpoTime(&e, us); });
    if (device_ && device_->triggerMode) triggerTime = us;
    else videoTime = us;
    const int32_t hr = ExpoProcTime(false);
    return hr < 0 ? hr : ZC_S_OK;
}

int32_t PlBase::SetExpoGain(uint16_t gain)
{
    ZTRACE_DEBUG("%s: %hu", "SetExpoGain", gain);
    if (hasGainControl() && (gain < model_->gainmin || gain > model_->gainmax)) return ZC_E_INVALIDARG;
    if (!hasEngine()) return ZC_E_UNEXPECTED;
    ZTRACE_DEBUG("%s: %hu", "PL_SetExpoGain", gain);
    // The gain changes together with the controller's frame count and state under the lock, so the
    // automatic exposure, which takes the same lock, cannot see a half-made change. Resetting
    // aeStatus drops a search begun from the old gain.
    withEngine([gain](auto& e) {
        std::lock_guard<std::mutex> lock(e.engineLock);
        e.setting.gain = gain;
        e.lastGain = gain;
        e.aeFrameCount = 0;
        e.aeStatus = 0;
        return 0;
    });
    const int32_t hr = ExpoProcGain(gain, false);
    return hr < 0 ? hr : ZC_S_OK;
}

int32_t PlBase::get_ExpoTime(uint32_t* us) const
{
    if (!us) return ZC_E_POINTER;
    if (!hasEngine()) return ZC_E_UNEXPECTED;
    *us = withEngine([](auto& e) { return e.setting.expoTime; });
    return ZC_S_OK;
}

int32_t PlBase::get_ExpoGain(uint16_t* gain) const
{
    if (!gain) return ZC_E_POINTER;
    if (!hasEngine()) return ZC_E_UNEXPECTED;
    *gain = withEngine([](auto& e) { return e.setting.gain; });
    return ZC_S_OK;
}

int32_t PlBase::get_RealExpoTime(uint32_t* us) const
{
    if (!us) return ZC_E_POINTER;
    if (!hasEngine()) return ZC_E_UNEXPECTED;
    *us = AntiFlickerExpoTime(withEngine([](auto& e) { return e.setting.expoTime; }));
    return ZC_S_OK;
}

// ---- automatic exposure ----------------------------------------------------

int32_t PlBase::SetAutoExpoEnable(int32_t mode)
{
    ZTRACE_DEBUG("%s: %d", "SetAutoExpoEnable", mode);
    if (!hasEngine()) return ZC_E_UNEXPECTED;
    ZTRACE_DEBUG("%s: %d", "PL_SetAutoExpoEnable", mode);
    withEngine([mode](auto& e) {
        std::lock_guard<std::mutex> lock(e.engineLock);
        // A new run starts its search afresh and measures the next frame.
        if (mode != 0) {
            e.aeStatus = 0;
            // With an interval of 3, also used when the engine has no model, the count starts at
            // 2, one short of a full interval.
            e.aeFrameCount = int32_t(e.model ? e.model->aeFrameInterval : 3) - 1;
        }
        e.setting.aeMode = uint32_t(mode);
        return 0;
    });
    return ExpoProcTime(false);
}

int32_t PlBase::get_AutoExpoEnable(int32_t* mode) const
{
    if (!mode) return ZC_E_POINTER;
    if (!hasEngine()) return ZC_E_UNEXPECTED;
    *mode = int32_t(withEngine([](auto& e) { return e.setting.aeMode; }));
    return ZC_S_OK;
}

int32_t PlBase::SetAutoExpoTarget(uint8_t target)
{
    ZTRACE_DEBUG("%s: %hhu", "SetAutoExpoTarget", target);
    if (target < 16 || target > 220) return ZC_E_INVALIDARG;
    if (!hasEngine()) return ZC_E_UNEXPECTED;
    ZTRACE_DEBUG("%s: %hhu", "PL_SetAutoExpoTarget", target);
    return withEngine([target](auto& e) {
        std::lock_guard<std::mutex> lock(e.engineLock);
        if (e.setting.aeTarget == target) return ZC_S_FALSE;
        // References that bracket the old target say nothing about the new one.
        e.aeStatus = 0;
        e.aeFrameCount = int32_t(e.model ? e.model->aeFrameInterval : 3) - 1;
        e.setting.aeTarget = target;
        return ZC_S_OK;
    });
}

int32_t PlBase::get_AutoExpoTarget(uint16_t* target) const
{
    if (!target) return ZC_E_POINTER;
    if (!hasEngine()) return ZC_E_UNEXPECTED;
    *target = withEngine([](auto& e) { return uint16_t(e.setting.aeTarget); });
    return ZC_S_OK;
}

int32_t PlBase::SetAutoExpoRange(uint32_t maxTime, uint32_t minTime, uint16_t maxGain, uint16_t minGain)
{
    ZTRACE_DEBUG("%s: %u, %u, %hu, %hu", "SetAutoExpoRange", maxTime, minTime, maxGain, minGain);
    // Zero asks for the default and is replaced before the comparisons: (0, 100, 0, 0) becomes
    // 350000, 100, 500 and 100 with gain control. A zero minTime is kept as it is.
    if (maxTime == 0) maxTime = kAeMaxTimeDefault;
    if (maxTime > kTimeCeiling) return ZC_E_INVALIDARG;
    const bool gc = hasGainControl();
    if (gc) {
        if (maxGain == 0) maxGain = kAeMaxGainDefault;
        else if (maxGain < 100 || maxGain > 5000) return ZC_E_INVALIDARG;
        if (minGain == 0) minGain = kAeMinGainDefault;
        else if (minGain < 100) return ZC_E_INVALIDARG;
        if (maxTime < minTime || maxGain < minGain) {
            ZTRACE_ERROR("%s: bad range, %u, %u, %hu, %hu", "SetAutoExpoRange", maxTime, minTime, maxGain, minGain);
            return ZC_E_INVALIDARG;
        }
    } else if (maxTime < minTime) {
        ZTRACE_ERROR("%s: bad range, %u, %u", "SetAutoExpoRange", maxTime, minTime);
        return ZC_E_INVALIDARG;
    }
    // The range is stored before the engine test, so even a call that returns ZC_E_UNEXPECTED
    // takes effect when PlbNew builds the next engine.
    aeMaxTime = maxTime;
    aeMinTime = minTime;
    if (gc) {
        aeMaxGain = maxGain;
        aeMinGain = minGain;
    }
    if (!hasEngine()) return ZC_E_UNEXPECTED;
    withEngine([&](auto& e) {
        PL_SetAutoExpoRange(&e, aeMaxTime, aeMinTime, aeMaxGain, aeMinGain);
        return 0;
    });
    return ZC_S_OK;
}

int32_t PlBase::SetMaxAutoExpoTimeGain(uint32_t maxTime, uint16_t maxGain)
{
    ZTRACE_DEBUG("%s: %u, %hu", "SetMaxAutoExpoTimeGain", maxTime, maxGain);
    if (maxTime > kTimeCeiling) return ZC_E_INVALIDARG;
    if (maxTime == 0) maxTime = kAeMaxTimeDefault;
    const bool gc = hasGainControl();
    if (gc) {
        if (maxGain > 5000) return ZC_E_INVALIDARG;
        if (maxGain == 0) maxGain = kAeMaxGainDefault;
        // The new maximum is compared with the stored minimum, so moving the whole range up needs
        // the maximum raised first, and moving it down needs SetMinAutoExpoTimeGain first.
        if (maxTime < aeMinTime || maxGain < aeMinGain) {
            ZTRACE_ERROR("%s: min = %u, %hu, set = %u, %hu", "SetMaxAutoExpoTimeGain", aeMinTime, aeMinGain, maxTime, maxGain);
            return ZC_E_INVALIDARG;
        }
    } else if (maxTime < aeMinTime) {
        ZTRACE_ERROR("%s: min = %u, set = %u", "SetMaxAutoExpoTimeGain", aeMinTime, maxTime);
        return ZC_E_INVALIDARG;
    }
    aeMaxTime = maxTime;
    store_->putUInt("AeMaxTime", maxTime);
    if (gc) {
        aeMaxGain = maxGain;
        store_->putUShort("AeMaxGain", maxGain);
    }
    if (!hasEngine()) return ZC_E_UNEXPECTED;
    withEngine([&](auto& e) {
        std::lock_guard<std::mutex> lock(e.engineLock);
        // The engine gets the time cut to the device limit, while aeMaxTime keeps the value asked
        // for: 5000000 on a device limited to 1000000 stores the first and runs with the second.
        // If the result lies below devMinTime the engine keeps its previous value.
        const uint32_t t = std::min(maxTime, devMaxTime);
        if (t >= devMinTime) e.aeMaxTime = t;
        if (gc) {
            const uint16_t g = std::min(maxGain, model_->gainmax);
            if (g >= model_->gainmin) e.aeMaxGain = g;
        }
        ZTRACE_DEBUG("%s: %u, %hu", "PL_SetMaxAutoExpoTimeGain", e.aeMaxTime, e.aeMaxGain);
        return 0;
    });
    return ZC_S_OK;
}

int32_t PlBase::SetMinAutoExpoTimeGain(uint32_t minTime, uint16_t minGain)
{
    ZTRACE_DEBUG("%s: %u, %hu", "SetMinAutoExpoTimeGain", minTime, minGain);
    const bool gc = hasGainControl();
    if (gc) {
        if (minTime > aeMaxTime || minGain > aeMaxGain) {
            ZTRACE_ERROR("%s: max = %u, %hu, set = %u, %hu", "SetMinAutoExpoTimeGain", aeMaxTime, aeMaxGain, minTime, minGain);
            return ZC_E_INVALIDARG;
        }
    } else if (minTime > aeMaxTime) {
        ZTRACE_ERROR("%s: max = %u, set = %u", "SetMinAutoExpoTimeGain", aeMaxTime, minTime);
        return ZC_E_INVALIDARG;
    }
    aeMinTime = minTime;
    if (gc) aeMinGain = minGain;
    if (!hasEngine()) return ZC_E_UNEXPECTED;
    withEngine([&](auto& e) {
        std::lock_guard<std::mutex> lock(e.engineLock);
        // Zero is stored in aeMinTime but leaves the engine's minimum as it is. Other values are
        // raised to devMinTime, for instance 10 to 50, and passed on only if the result is within
        // devMaxTime.
        if (minTime != 0) {
            const uint32_t t = std::max(minTime, devMinTime);
            if (t <= devMaxTime) e.aeMinTime = t;
        }
        if (gc && minGain != 0) {
            const uint16_t g = std::max(minGain, model_->gainmin);
            if (g <= model_->gainmax) e.aeMinGain = g;
        }
        ZTRACE_DEBUG("%s: %u, %hu", "PL_SetMinAutoExpoTimeGain", e.aeMinTime, e.aeMinGain);
        return 0;
    });
    return ZC_S_OK;
}

int32_t PlBase::put_LightFrequency(int32_t mode)
{
    if (mode < 0 || mode >= 3) return ZC_E_INVALIDARG;
    if (!hasEngine()) return ZC_E_UNEXPECTED;
    ZTRACE_DEBUG("%s: %u", "PL_SetLightFrquency", uint32_t(mode));
    const bool same = withEngine([mode](auto& e) {
        if (e.setting.hz50 == uint8_t(mode)) return true;
        e.setting.hz50 = uint8_t(mode);
        return false;
    });
    if (same) return ZC_S_FALSE;
    // A new light frequency changes the rounding, so the time is worked out again. No force is
    // needed: if the rounded time comes out the same, the device already has it.
    ExpoProcTime(false);
    return ZC_S_OK;
}

int32_t PlBase::get_LightFrequency(int32_t* mode) const
{
    if (!mode) return ZC_E_POINTER;
    if (!hasEngine()) return ZC_E_UNEXPECTED;
    *mode = withEngine([](auto& e) { return int32_t(e.setting.hz50); });
    return ZC_S_OK;
}

// ---- vignetting ------------------------------------------------------------

int32_t PlBase::SetVignet(double amount, double midPoint)
{
    if (!hasEngine()) return ZC_E_UNEXPECTED;
    withEngine([&](auto& e) {
        std::lock_guard<std::mutex> lock(e.engineLock);
        return PL_SetVignet(&e, amount, midPoint);
    });
    return ZC_S_OK;
}

int32_t PlBase::GetVignet(double* amount, double* midPoint) const
{
    if (!hasEngine()) return ZC_E_UNEXPECTED;
    withEngine([&](auto& e) {
        if (amount) *amount = e.setting.vignetAmount;
        if (midPoint) *midPoint = e.setting.vignetMidPoint;
        return 0;
    });
    return ZC_S_OK;
}

// ---- black level -----------------------------------------------------------

int32_t PlBase::put_BlackLevel(int32_t value)
{
    const uint64_t f = info_->flag;
    if (!(f & 0x400000)) return ZC_E_NOTIMPL;
    int32_t limit;
    // The deepest format the flags name decides, tested from 16 bits down: 31 << 8 = 7936, then 31
    // << 6 = 1984 for 14 bits, 496 for 12, 248 for 11, 124 for 10 and 31 otherwise. A deeper
    // format added to kFormatFlags needs its flag in this chain too.
    if (f & 0x8000) limit = 7936;
    else if (f & 0x4000) limit = 1984;
    else if (f & 0x20000200002000ull) limit = 496;
    else if (f & mflag::bit(55)) limit = 248;
    else limit = (f & 0x200000000001000ull) ? 124 : 31;
    if (value < 0 || value > limit) return ZC_E_INVALIDARG;
    blackLevel = value;
    return ApplyBlackLevel();
}

// The stored level is in units of the deepest format: 496 on a 12-bit model becomes 496 >> 4 = 31
// in an 8-bit format. The shift drops the low bits, so 495 gives 30. At full depth the value
// passes unchanged.
static int32_t scaledBlack(int32_t value, uint8_t maxBits, uint8_t formatBits)
{
    if (maxBits > 8 && formatBits < maxBits) return value >> (maxBits - formatBits);
    return value;
}

int32_t PlBase::ApplyBlackLevel()
{
    const int32_t v = scaledBlack(blackLevel, plModel_.maxBitDepth, pixelFormatInfo(pixelFormat_).bits);
    if (!started || !device_) return ZC_S_FALSE;
    return device_->put_BlackLevel(uint16_t(v));
}

int32_t PlBase::get_BlackLevel(int32_t* value) const
{
    if (!(info_->flag & 0x400000)) return ZC_E_NOTIMPL;
    if (!value) return ZC_E_POINTER;
    *value = scaledBlack(blackLevel, plModel_.maxBitDepth, pixelFormatInfo(pixelFormat_).bits);
    return ZC_S_OK;
}

// ---- application hooks -----------------------------------------------------

void PlBase::setHistogramV2(void* fn, void* ctx)
{
    // Kept as untyped pointers because the exact function type depends on the engine. PlbNew
    // installs them again on each new engine; setting them on the present one as well makes the
    // change take effect without a rebuild.
    histV2Fn_ = fn;
    histV2Ctx_ = ctx;
    if (hasEngine())
        withEngine([&](auto& e) {
            using E = std::decay_t<decltype(e)>;
            e.histogramV2Fn = reinterpret_cast<decltype(E::histogramV2Fn)>(fn);
            e.histogramV2Ctx = ctx;
            return 0;
        });
}

void PlBase::setDemosaic(void* fn, void* ctx)
{
    demosaicFn_ = fn;
    demosaicCtx_ = ctx;
    if (hasEngine())
        withEngine([&](auto& e) {
            using E = std::decay_t<decltype(e)>;
            e.demosaicFn = reinterpret_cast<decltype(E::demosaicFn)>(fn);
            e.demosaicCtx = ctx;
            return 0;
        });
}

void PlBase::setProcess(processCallback fn, void* ctx)
{
    // Callback and context change as a pair under the lock. Because callProcess holds the same
    // lock while the callback runs, a caller on another thread returns only after a running call
    // has ended, and may then release the old context.
    std::lock_guard lock(processLock_);
    processFn_ = fn;
    processCtx_ = ctx;
}

void PlBase::callProcess(int32_t stage, int32_t still, uint32_t fourCC, int32_t width, int32_t height, void* data,
                         int32_t pixelFormat, void* self)
{
    auto* pl = static_cast<PlBase*>(self);
    if (!pl->processFn_.load(std::memory_order_acquire)) return; // most cameras have none: no lock per frame
    // The pointer is read again under the lock, since setProcess may have cleared it after the
    // quick test; the lock also makes sure that it belongs with processCtx_.
    std::lock_guard lock(pl->processLock_);
    if (const processCallback fn = pl->processFn_.load(std::memory_order_relaxed))
        fn(uint32_t(stage), still, fourCC, width, height, data, uint8_t(pixelFormat), pl->processCtx_);
}

} // namespace zedra
