// The PCIe camera's device operations as GenICam feature accesses, its open
// and release of the board, the stream engine's life, and the camera object.
#include "sdk/net/pcie/PciImpl.h"
#include "sdk/core/DefectTable.h"
#include "sdk/core/FrameBuffers.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/PixelFormats.h"
#include "sdk/net/genicam/TLCamXml.h"
#include "sdk/net/pcie/PciBase.h"
#include "sdk/net/pcie/PciCam.h"
#include "sdk/net/pcie/PciEng.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/RoiN.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zedra {

namespace {

// The HRESULT forms of Windows' "invalid parameter" and, below, "resource in use", which OpenCam
// returns when the board's token cannot be had.
constexpr int32_t kInvalidArg = int32_t(0x80070057);
constexpr int32_t kBusy = int32_t(0x800700AA);

// The "PixelFormat" entry of a pixel-format index for a Bayer pattern code
// (4 monochrome); empty when the index has none.
std::string pixelFormatEntry(uint8_t index, uint8_t pattern)
{
    // Indices 14 to 18 have fixed names whatever the pattern, so they are settled before the
    // pattern is checked.
    static const char* const hdr[] = {"HDR8HL", "HDR10HL", "HDR11HL", "HDR12HL", "HDR14HL"};
    if (index >= 14 && index <= 18) return hdr[index - 14];
    if (pattern > 4) return {};
    int bits;
    const char* suffix = "";
    // Indices 0 to 4 give 8, 10, 12, 14 and 16 bits; 12 and 19 are the packed 12-bit and 10-bit
    // forms. Index 2 with pattern 4 gives "Mono12", and index 12 with pattern 1 gives
    // "BayerRG12Packed".
    if (index <= 4) bits = 8 + 2 * index;
    else if (index == 12) bits = 12, suffix = "Packed";
    else if (index == 19) bits = 10, suffix = "Packed";
    else return {};
    // The order is the pattern code's, 0 to 3; moving an entry would name the wrong mosaic to the
    // camera.
    static const char* const letters[] = {"GB", "RG", "BG", "GR"};
    char text[32];
    if (pattern == 4) std::snprintf(text, sizeof text, "Mono%d%s", bits, suffix);
    else std::snprintf(text, sizeof text, "Bayer%s%d%s", letters[pattern], bits, suffix);
    return text;
}

// Names packed one after another, each with its terminator.
void packNames(CamTable& t, const std::vector<std::string_view>& names)
{
    // The clear supplies the terminators: the loop copies only characters and then steps over one
    // zero byte. "1x1" and "2x2" land at offsets 0 and 4.
    t = {};
    size_t pos = 0;
    for (std::string_view n : names) {
        // Packing stops at the first name that does not fit whole with its terminator, so count
        // covers complete names only.
        if (pos + n.size() + 1 > sizeof t.data) break;
        std::memcpy(t.data + pos, n.data(), n.size());
        pos += n.size() + 1;
        ++t.count;
    }
}

// Both helpers work for a step that is not a power of two, but the step must not be 0. With a step
// of 8, 21 goes down to 16 and up to 24.
uint32_t roundDown(uint32_t v, uint32_t step) { return v / step * step; }
uint32_t roundUp(uint32_t v, uint32_t step) { return (v + step - 1) / step * step; }

} // namespace

// Sets up the device part without touching the board's token; that is left to OpenCam. A null cam
// is not allowed, as the description and the ports are taken from it here.
PciImpl::PciImpl(std::shared_ptr<PciCam> cam, const ModelInfoV2* model, Implcfg* store)
    : PlBase(model, store), cam_(std::move(cam))
{
    Cam::model = model;
    resolutionIndex = &resolution;
    // The port is built once. The description is handed out as a plain pointer owned by the
    // PciCam, which is why port() gives port_ only while cam_ is held and an empty port after
    // release().
    port_ = FeaturePort{cam_->desc(), cam_->reader(), cam_->writer()};
    // The conditional yields a temporary string, which the const reference keeps alive to the end
    // of the constructor.
    const std::string& sn = cam_->desc() ? cam_->desc()->deviceId : std::string();
    // A serial longer than 31 characters is left out altogether, not cut, so a shortened one can
    // never stand for another camera.
    if (!sn.empty() && sn.size() <= 31) defects().setSerial(sn);
    bindDevice(this);
}

// The stream must end first: the engine's destructor still sends the stop command to the board,
// and its read thread calls back into this object. Giving the token back earlier would let another
// user take a board that is still running.
PciImpl::~PciImpl()
{
    stopStream();
    release();
}

FeaturePort PciImpl::port() const { return cam_ ? port_ : FeaturePort{}; }
const TLCamXml* PciImpl::desc() const { return cam_ ? cam_->desc() : nullptr; }

int32_t PciImpl::writeInt(const char* name, IntKind kind, uint64_t value, uint32_t offset)
{
    return TLWriteIntegral(port(), name, kind, value, offset);
}

// The fallback covers a failed read only. A negative value is returned as its unsigned bit
// pattern.
uint32_t PciImpl::readOr(const char* name, uint32_t fallback)
{
    int32_t v = 0;
    return TLReadSigned(port(), name, v) < 0 ? fallback : uint32_t(v);
}

// On failure *out keeps its old value; on success the value is cut to 16 bits.
int32_t PciImpl::readInto(const char* name, int16_t* out)
{
    if (!out) return ZC_E_POINTER;
    int32_t v = 0;
    const int32_t hr = TLReadSigned(port(), name, v);
    if (hr >= 0) *out = int16_t(v);
    return hr;
}

// Each edge is cut to 16 bits and sent as its own 32-bit word, 16 bytes in all, in the order left,
// top, right, bottom.
int32_t PciImpl::rectData(const char* name, const CamRect& r)
{
    const uint32_t v[4] = {uint16_t(r.left), uint16_t(r.top), uint16_t(r.right), uint16_t(r.bottom)};
    return TLWriteData(port(), name, v, sizeof v);
}

// Width of the whole frame after binning. Factors 0 and 1 both mean unbinned; otherwise the
// quotient is made even, so 4096 at factor 3 gives 1365 and then 1364.
uint32_t PciImpl::fullWidth() const
{
    const uint32_t w = Cam::model->res[resolution].width, f = binH;
    return f <= 1 ? w : (w / f) & ~1u;
}

// The same rule as fullWidth, with the vertical factor, which may differ from the horizontal one.
uint32_t PciImpl::fullHeight() const
{
    const uint32_t h = Cam::model->res[resolution].height, f = binV;
    return f <= 1 ? h : (h / f) & ~1u;
}

// Pixels of up to 8 bits take one byte, 9 to 16 bits take two, and wider ones round up to whole
// bytes. The 8192 spare pixels are added before the multiplication: 1920 x 1080 at 12 bits needs
// (2073600 + 8192) * 2 = 4163584 bytes.
uint32_t PciImpl::FrontBytes(int32_t width, int32_t height) const
{
    const uint32_t bits = pixelFormatInfo(pixelFormat()).bits;
    const uint32_t bpp = bits > 16 ? (bits + 7) / 8 : bits > 8 ? 2 : 1;
    return (uint32_t(width) * uint32_t(height) + 8192) * bpp;
}

// ---- open, release, stream ------------------------------------------------------

int32_t PciImpl::OpenCam(FrontFn front, FrameDoneFn done)
{
    // After release() the object has no camera and cannot be opened again.
    if (!cam_) return kHrUnexpected;
    PciBase& base = *cam_->base();
    const bool ok = base.take(kAcquireMs);
    ZTRACE_DEBUG("%s: %s, id = %s", "acquire", ok ? "ok" : "busy", base.id().c_str());
    if (!ok) return kBusy;
    // Records that the token is ours, so release() gives back only a token that was really taken.
    // The callbacks are stored after this point, so a busy board leaves the object unchanged.
    holdsToken_ = true;
    getBuffer_ = std::move(front);
    frameDone_ = std::move(done);
    return 0;
}

// May run twice, from an explicit release and again from the destructor: the second call finds
// cam_ empty and gives nothing back. Resetting cam_ also makes port() and desc() empty, which ends
// feature access.
void PciImpl::release()
{
    if (cam_) {
        ZTRACE_DEBUG("%s: id = %s", "release", cam_->base()->id().c_str());
        // The board object is the one in the manager's map: its token is given back here.
        if (holdsToken_) cam_->base()->give();
        holdsToken_ = false;
        cam_.reset();
    }
    getBuffer_ = nullptr;
    frameDone_ = nullptr;
}

// A count of 0 means stop. Otherwise the first call creates the engine and later ones return the
// status of the engine already there, even if its start failed, until stopStream drops it. The
// buffer list is not used, as the engine asks getBuffer_ for each buffer.
int32_t PciImpl::StartAcquisition(FrontBuffer* const*, uint32_t count)
{
    // Handled before the lock is taken, because stopStream locks the same mutex.
    if (count == 0) {
        stopStream();
        return 0;
    }
    if (!cam_) return kHrUnexpected;
    std::lock_guard lock(engMutex_);
    if (!eng_) {
        // A filled buffer leaves with the frame's size (the board sends the
        // region when one is set, else the whole frame) and its exposure step.
        auto done = [this, frameDone = frameDone_](FrontBuffer* fb, bool good) {
            // Runs on the engine's read thread and uses this object, so the engine has to be gone
            // before the object is. frameDone is a copy, so clearing frameDone_ in release() does
            // not affect it.
            if (good) {
                uint32_t w = fullWidth(), h = fullHeight();
                // A window counts as a region only if it is smaller than the full frame in at
                // least one direction, the same test writeRoi uses. The two must agree, or the
                // size reported here would differ from what the camera was told to send.
                if (!window.empty() && (uint32_t(window.right - window.left) < w || uint32_t(window.bottom - window.top) < h)) {
                    w = uint32_t(window.right - window.left);
                    h = uint32_t(window.bottom - window.top);
                }
                fb->info.width = w;
                fb->info.height = h;
                AutoExposureStep(fb);
            }
            if (frameDone) frameDone(fb, good);
        };
        // The bit depth is read once, here, and goes into the engine's mode command; a later
        // change of pixel format reaches the controller only through a new engine.
        eng_ = std::make_shared<PciEng>(cam_, pixelFormatInfo(pixelFormat()).bits, getBuffer_, std::move(done));
    }
    // Success is the positive byte count of the start command, not 0, so callers have to test for
    // a negative value.
    const int32_t hr = eng_->status();
    ZTRACE_DEBUG("%s: hr = 0x%08x", "bEng", uint32_t(hr));
    return hr;
}

bool PciImpl::streaming() const
{
    std::lock_guard lock(engMutex_);
    return eng_ != nullptr;
}

void PciImpl::stopStream()
{
    // The engine is only moved out under the lock. Its destructor joins the read thread, and a
    // callback on that thread that needed engMutex_, as streaming() does, would never finish if
    // the lock were held during the join.
    std::shared_ptr<PciEng> gone;
    {
        std::lock_guard lock(engMutex_);
        gone.swap(eng_);
    }
    if (gone) ZTRACE_DEBUG("%s: %p", "StopCamera", static_cast<void*>(gone.get()));
    ZTRACE_DEBUG("%s: sfalse", "StopCamera");
    // The engine's destructor (read thread joined, stop command) runs here, outside the lock.
}

int32_t PciImpl::DdrFlush()
{
    // The copy keeps the engine alive through the flush even if stopStream drops eng_ meanwhile;
    // the engine then ends when this copy goes.
    std::shared_ptr<PciEng> e;
    {
        std::lock_guard lock(engMutex_);
        e = eng_;
    }
    if (e) {
        ZTRACE_DEBUG("%s", "flush");
        e->flush();
    }
    // The camera's own Flush command is sent with or without a stream, and only its result is
    // returned; the stream flush's result is dropped.
    return TLWriteCommand(port(), "Flush");
}

// ---- set-up: pixel format, region, binning ----------------------------------------

int32_t PciImpl::writePixelFormat()
{
    const TLCamXml* d = desc();
    if (!d) return kHrUnexpected;
    // With fewer than two formats there is nothing to choose. The 1 is a success code that
    // put_CLCameraType lets pass.
    if (d->pixelFormats.size() < 2) return 1;
    const ModelEntry* row = modelEntry();
    // Without a table row the camera is treated as monochrome, pattern 4.
    const std::string entry = pixelFormatEntry(pixelFormat(), row ? row->bayer : 4);
    if (entry.empty()) return kInvalidArg; // nothing sound to write
    return TLWriteEnum(port(), "PixelFormat", entry);
}

void PciImpl::writePixelFormatIdle()
{
    if (!streaming()) writePixelFormat();
}

// The argument is not used; the current settings are written. Binning goes before the region
// because writeRoi takes the full size from the binned width and height. The first failure ends
// the sequence.
int32_t PciImpl::put_CLCameraType(int32_t)
{
    if (const int32_t hr = writePixelFormat(); hr < 0) return hr;
    if (const int32_t hr = put_Binning(0); hr < 0) return hr;
    return writeRoi();
}

// Writes either one window or a grid of column and row spans; the grid is used only when both
// lists have entries. A failure returns at once, with the values written before it left in the
// camera.
int32_t PciImpl::writeRoi()
{
    const TLCamXml* d = desc();
    if (!d) return kHrUnexpected;
    if (roiColumns.empty() || roiRows.empty()) {
        const uint32_t fw = fullWidth(), fh = fullHeight();
        const int32_t w = window.right - window.left, h = window.bottom - window.top;
        int32_t hr;
        if (!window.empty() && (uint32_t(w) < fw || uint32_t(h) < fh)) {
            ZTRACE_DEBUG("%s: %d, %d, %d, %d", "WriteRoi", window.left, window.top, w, h);
            if ((hr = writeInt("OffsetX", IntKind::I32, uint32_t(window.left))) < 0) return hr;
            if ((hr = writeInt("OffsetY", IntKind::I32, uint32_t(window.top))) < 0) return hr;
            if ((hr = writeInt("Width", IntKind::I32, uint32_t(w))) < 0) return hr;
            if ((hr = writeInt("Height", IntKind::I32, uint32_t(h))) < 0) return hr;
        } else {
            ZTRACE_DEBUG("%s: %d, %d, %d, %d", "WriteRoi", 0, 0, int32_t(fw), int32_t(fh));
            if ((hr = writeInt("OffsetX", IntKind::I32, 0)) < 0) return hr;
            if ((hr = writeInt("OffsetY", IntKind::I32, 0)) < 0) return hr;
            if ((hr = writeInt("Width", IntKind::U32, fw)) < 0) return hr;
            if ((hr = writeInt("Height", IntKind::U32, fh)) < 0) return hr;
        }
        // Some descriptions have no ROIEnable node, and for them the four writes above are the
        // whole job.
        return d->hasNode("ROIEnable") ? TLWriteCommand(port(), "ROIEnable") : 0;
    }
    // The distance between neighbouring entries of the multi-region features: with a stride of 4,
    // the third column is written at offset 8.
    const uint32_t stride = d->multiRoiInc;
    int32_t hr;
    if ((hr = writeInt("HorizontalMultiROINumber", IntKind::U64, roiColumns.size())) < 0) return hr;
    if ((hr = writeInt("VerticalMultiROINumber", IntKind::U64, roiRows.size())) < 0) return hr;
    for (size_t i = 0; i < roiColumns.size(); ++i) {
        // Spans are kept as start and end, while the camera takes offset and length: 100 to 300
        // becomes offset 100 and width 200.
        const auto [start, end] = roiColumns[i];
        if ((hr = writeInt("HorizontalMultiROIOffset", IntKind::I32, uint32_t(start), uint32_t(i * stride))) < 0) return hr;
        if ((hr = writeInt("HorizontalMultiROIWidth", IntKind::I32, uint32_t(end - start), uint32_t(i * stride))) < 0)
            return hr;
    }
    for (size_t i = 0; i < roiRows.size(); ++i) {
        const auto [start, end] = roiRows[i];
        if ((hr = writeInt("VerticalMultiROIOffset", IntKind::I32, uint32_t(start), uint32_t(i * stride))) < 0) return hr;
        if ((hr = writeInt("VerticalMultiROIHeight", IntKind::I32, uint32_t(end - start), uint32_t(i * stride))) < 0)
            return hr;
    }
    return 0;
}

// The rectangle passed in is not used: writeRoi works from window and the span lists, so these
// must be updated before the call. The event is raised only once the camera has accepted the
// region.
int32_t PciImpl::bWriteRoi(const CamRect&)
{
    const int32_t hr = writeRoi();
    if (hr < 0) return hr;
    EvtCallback(11);
    return 0;
}

int32_t PciImpl::put_RoiN(const CamRect* rects, uint32_t n, CamRect& merged)
{
    return MergeRoiN(merged, rects, n, 1, 1, 1, 1);
}

// Adjusts a requested region to the increments and minimum sizes in the description. Edges are
// rounded outward so that the wanted area stays inside, and a side that is still too short is then
// extended. Without a description the rectangle is left alone.
int32_t PciImpl::AlignIspRect(CamRect& r)
{
    const TLCamXml* d = desc();
    if (!d) return 0;
    auto node = [&](const char* name) { return d->findNode(name); };
    const TLNode *ox = node("OffsetX"), *oy = node("OffsetY"), *nw = node("Width"), *nh = node("Height");
    // A missing node aligns nothing on its axis (increment 1, minimum 0).
    if (const uint32_t inc = oy ? uint32_t(oy->integer.inc) : 1; inc > 1) {
        // With an increment of 8, top 10 and bottom 21 become 8 and 24.
        r.top = int32_t(roundDown(uint32_t(r.top), inc));
        r.bottom = int32_t(roundUp(uint32_t(r.bottom), inc));
    }
    if (const uint32_t inc = ox ? uint32_t(ox->integer.inc) : 1; inc > 1) {
        r.left = int32_t(roundDown(uint32_t(r.left), inc));
        r.right = int32_t(roundUp(uint32_t(r.right), inc));
    }
    // The limits are those of the binned frame, so the rectangle is expected in binned pixels.
    const int32_t fw = int32_t(fullWidth()), fh = int32_t(fullHeight());
    if (r.empty()) {
        r.right = fw;
        r.bottom = fh;
        return 0;
    }
    if (const int32_t m = nw ? nw->integer.min : 0; m && r.right - r.left < m) {
        // The side grows towards the edge with more room. In a frame 1000 wide with a minimum of
        // 64, 100 to 110 becomes 100 to 164, while 900 to 910 becomes 846 to 910.
        if (r.left < fw - r.right) r.right = r.left + m;
        else r.left = r.right - m;
    }
    if (const int32_t m = nh ? nh->integer.min : 0; m && r.bottom - r.top < m) {
        if (r.top < fh - r.bottom) r.bottom = r.top + m;
        else r.top = r.bottom - m;
    }
    return 0;
}

// The argument is not used; binValue and binMethod are positions in the description's lists. A
// camera with fewer than two binning names returns 1, a success that changes nothing.
int32_t PciImpl::put_Binning(int32_t)
{
    const TLCamXml* d = desc();
    if (!d) return kHrUnexpected;
    if (d->binNames.size() < 2) return 1;
    // A position past the end takes the last entry: with three names, a binValue of 5 picks the
    // third.
    const std::string_view bin = d->binNames[std::min<size_t>(binValue, d->binNames.size() - 1)];
    if (const int32_t hr = TLWriteEnum(port(), "Binning", bin); hr < 0) return hr;
    if (d->binModes.size() > 1) {
        const std::string_view mode = d->binModes[std::min<size_t>(binMethod, d->binModes.size() - 1)];
        if (const int32_t hr = TLWriteEnum(port(), "BinningMode", mode); hr < 0) return hr;
    }
    return 0;
}

// Lists binNames in the order put_Binning indexes them, so a name's place in the table is the
// binValue that selects it. Without a description the table is empty.
void PciImpl::get_ResTable(CamTable& t)
{
    const TLCamXml* d = desc();
    packNames(t, d ? d->binNames : std::vector<std::string_view>{});
}

// The counterpart for binModes, whose places are the values of binMethod.
void PciImpl::get_BinTable(CamTable& t)
{
    const TLCamXml* d = desc();
    packNames(t, d ? d->binModes : std::vector<std::string_view>{});
}

// The description delivers lanes as bytes; they are widened to 32 bits here. After release() the
// list comes back empty.
void PciImpl::get_LaneTable(std::vector<uint32_t>& list)
{
    list.clear();
    if (const TLCamXml* d = desc()) {
        std::vector<uint8_t> lanes;
        d->laneTable(lanes);
        list.assign(lanes.begin(), lanes.end());
    }
}

// ---- single features ---------------------------------------------------------------

uint32_t PciImpl::GetCaps() const
{
    // Moves bit 56 of the model's flag to 0x10000, the bit ResetDefect tests. The other
    // capabilities come from the description.
    const uint32_t caps = uint32_t((Cam::model ? Cam::model->flag : 0) >> 40) & 0x10000;
    const TLCamXml* d = desc();
    return d ? caps | featureBits(*d) : caps;
}

// The argument is ignored: triggerMode and triggerSubMode decide what is written, so they must be
// set before the call.
void PciImpl::put_TriggerMode(int32_t)
{
    TLWriteBool(port(), "TriggerMode", triggerMode != 0); // failures are traced only
    TLWriteBool(port(), "SoftwareTriggerAlwaysEnable", triggerSubMode != 0);
}

int32_t PciImpl::SoftwareTrigger(uint16_t n)
{
    // The count has to be in the camera before the command, which carries none. If this write
    // fails, no trigger is sent.
    if (const int32_t hr = writeInt("BurstCounter", IntKind::U16, n); hr < 0) return hr;
    return TLWriteCommand(port(), "SoftwareTrigger");
}

int32_t PciImpl::put_LEDState(uint16_t a, uint16_t b, uint16_t c)
{
    const uint32_t v[3] = {a, b, c};
    return TLWriteData(port(), "Led", v, sizeof v);
}

int32_t PciImpl::put_ConversionGain(int32_t v)
{
    const uint64_t flags = Cam::model->flag;
    // Either of two flag bits, 0x800000000 or 0x4000000, is enough to allow the feature. Values 0
    // and 1 mean low and high gain; a higher value selects "HDR" on models with the first bit and
    // "MCG" on the others.
    if (!(flags & 0x804000000ull)) return kHrNotImpl;
    const uint8_t b = uint8_t(v);
    return TLWriteEnum(port(), "ConversionGain", b == 0 ? "LCG" : b == 1 ? "HCG" : (flags & 0x800000000ull) ? "HDR" : "MCG");
}

int32_t PciImpl::get_Temperature(int16_t* out)
{
    int32_t v = 0;
    const int32_t hr = TLReadSigned(port(), "SensorTemperature", v);
    if (hr < 0) return hr;
    // A reading of -2730 or below counts as a failed measurement, and *out is left untouched.
    if (v <= -2730) return ZC_E_FAIL;
    if (out) *out = int16_t(v);
    return 0;
}

int32_t PciImpl::IspSetWB(const int32_t* g)
{
    if (!g) return kInvalidArg;
    if (traceFlags() & kTraceDetail) ZTRACE_DEBUG("%s: %d, %d, %d", "IspSetWB", g[0], g[1], g[2]);
    else ZTRACE_DEBUG("%s", "IspSetWB");
    // Three signed gains go out in a single 12-byte write, so they arrive together.
    const int32_t v[3] = {g[0], g[1], g[2]};
    return TLWriteData(port(), "WhiteBalance", v, sizeof v);
}

int32_t PciImpl::IspSetBB(const uint16_t* l)
{
    if (!l) return kInvalidArg;
    ZTRACE_DEBUG("%s: %hu, %hu, %hu", "IspSetBB", l[0], l[1], l[2]);
    // The 16-bit levels are widened, as the feature is written as three 32-bit words.
    const uint32_t v[3] = {l[0], l[1], l[2]};
    return TLWriteData(port(), "BlackBalance", v, sizeof v);
}

int32_t PciImpl::IspSetMatrix(const double* m)
{
    if (!m) return kInvalidArg;
    int16_t v[9];
    // Coefficients become integers in which 1.0 is 1023, with the fraction dropped towards zero:
    // -0.5 gives -511. To fit 16 bits a coefficient has to stay within about 32 either way.
    for (int i = 0; i < 9; ++i) v[i] = int16_t(std::trunc(m[i] * 1023));
    if (traceFlags() & kTraceDetail) {
        ZTRACE_DEBUG("%s: %f, %f, %f, %f, %f, %f, %f, %f, %f", "IspSetMatrix", m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
        ZTRACE_DEBUG("%s: %hd, %hd, %hd, %hd, %hd, %hd, %hd, %hd, %hd", "IspSetMatrix", v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                     v[7], v[8]);
    } else {
        ZTRACE_DEBUG("%s", "IspSetMatrix");
    }
    return TLWriteData(port(), "Matrix", v, sizeof v);
}

int32_t PciImpl::IspSetGamma(const uint8_t* table, uint32_t bitDepth)
{
    // The limit of 16 also bounds the shift below and thus the size of the table that is read.
    if (!table || bitDepth > 16) return kInvalidArg;
    const uint32_t n = 1u << bitDepth;
    ZTRACE_DEBUG("%s: bitdepth = %u, n = %u", "IspSetGamma", bitDepth, n);
    // The table has one byte per entry up to 8 bits and two above: 256 bytes at depth 8, 8192 at
    // depth 12. The caller's table must be that long.
    return TLWriteData(port(), "Gamma", table, bitDepth <= 8 ? n : 2 * n);
}

int32_t PciImpl::put_Sharpen(uint16_t v)
{
    const ModelEntry* row = modelEntry();
    const uint32_t max = row ? row->sharpenscale : 0;
    // Maps the setting onto the model's own scale, multiplying first to keep precision: with a
    // sharpenscale of 255, 250 gives 63750 / 500 = 127. Without a table row the result is 0.
    return writeInt("Sharpen", IntKind::U32, max * v / 500);
}

int32_t PciImpl::put_Denoise(uint16_t v)
{
    // Only the low byte counts. Level 0 switches denoising off and leaves the stored level as it
    // is.
    const uint8_t level = uint8_t(v);
    if (level == 0) return TLWriteBool(port(), "DenoiseEnable", false);
    const ModelEntry* row = modelEntry();
    const uint32_t max = row ? row->denoisescale : 0;
    // The level is written before the switch, so denoising does not start with an old level. With
    // a denoisescale of 50, level 30 is written as 15.
    if (const int32_t hr = writeInt("DenoiseLevel", IntKind::U32, max * level / 100); hr < 0) return hr;
    return TLWriteBool(port(), "DenoiseEnable", true);
}

int32_t PciImpl::get_Power(uint32_t* out)
{
    if (!out) return ZC_E_POINTER;
    int32_t v = 0;
    const int32_t hr = TLReadSigned(port(), "Power", v);
    if (hr >= 0) *out = uint32_t(v);
    return hr;
}

int32_t PciImpl::get_SequencerMode(int32_t* out)
{
    int32_t v = 0;
    const int32_t hr = TLReadSigned(port(), "SequencerMode", v);
    if (hr < 0) return hr;
    if (out) *out = v != 0;
    return 0;
}

int32_t PciImpl::put_SequencerExpoTime(uint32_t i, uint32_t t)
{
    const TLCamXml* d = desc();
    // Each step of the sequence has its own slot, sequencerInc apart: with an increment of 4, step
    // 3 is written at offset 12.
    return writeInt("SequencerExposureTime", IntKind::U32, t, d ? i * d->sequencerInc : 0);
}

int32_t PciImpl::put_SequencerGain(uint32_t i, uint16_t g)
{
    const TLCamXml* d = desc();
    return writeInt("SequencerGain", IntKind::U32, g, d ? i * d->sequencerInc : 0);
}

int32_t PciImpl::get_HwEventState(uint16_t)
{
    int32_t v = 0;
    const int32_t hr = TLReadSigned(port(), "HwEvent", v);
    if (hr < 0) return hr;
    // The sense is inverted: a register value of 0 gives 1 and other values give 0. Failures are
    // negative, so the three outcomes stay apart. The argument is not used.
    return v == 0 ? 1 : 0;
}

int32_t PciImpl::put_HwEventEnable(uint16_t address, uint8_t value)
{
    if (!(Cam::model->flag & 0x40000000000ull)) return kHrNotImpl;
    // Address and value travel in one 8-byte write, so the camera never sees one without the
    // other.
    const uint32_t v[2] = {address, value};
    return TLWriteData(port(), "HwEvent", v, sizeof v);
}

// Returns the voltage itself, not a status. A failed or negative reading becomes 0 in both the
// result and *out, so a caller cannot tell it from a real 0.
int32_t PciImpl::get_TecVoltage(uint16_t* out)
{
    int32_t v = 0;
    const int32_t hr = TLReadSigned(port(), "TecVoltage", v);
    if (out) *out = uint16_t(hr >= 0 && v >= 0 ? v : 0);
    return hr >= 0 && v >= 0 ? v : 0;
}

int32_t PciImpl::write_UART(const uint8_t* data, uint32_t length)
{
    // The length is passed on as 16 bits, so one call carries at most 65535 bytes; the read below
    // has the same limit.
    return TLWriteData(port(), "UART", data, uint16_t(length));
}

int32_t PciImpl::read_UART(uint8_t* buffer, uint32_t length)
{
    return TLReadData(port(), "UART", buffer, uint16_t(length));
}

int32_t PciImpl::put_HdrKB(uint16_t k, uint16_t b)
{
    if (const int32_t hr = writeInt("HdrK", IntKind::U16, k); hr < 0) return hr;
    return writeInt("HdrB", IntKind::U16, b);
}

// Answered from the description alone, with no camera access. The result says whether the feature
// exists, and the maximum is cut to 8 bits.
bool PciImpl::get_OverClockMax(uint32_t* out)
{
    const TLCamXml* d = desc();
    const TLNode* node = d ? d->findNode("OverClock") : nullptr;
    if (out) *out = node ? uint8_t(node->integer.max) : 0;
    return node != nullptr;
}

int32_t PciImpl::ResetDefect()
{
    return (GetCaps() & 0x10000) ? TLWriteCommand(port(), "ResetDefect") : kHrNotImpl;
}

// The texts come from the description read when the board was found, so nothing is asked of the
// camera. "revision" is accepted but returns 0 without writing to out.
int32_t PciImpl::GetProperty(const char* key, void* out, int32_t length)
{
    if (!key) return kHrNotImpl;
    const std::string TLCamXml::*field = nullptr;
    if (!std::strcmp(key, "productiondate")) field = &TLCamXml::productionDate;
    else if (!std::strcmp(key, "hwversion")) field = &TLCamXml::hardwareVersion;
    else if (!std::strcmp(key, "fpgaversion")) field = &TLCamXml::fpgaVersion;
    else if (!std::strcmp(key, "revision")) return 0;
    else return kHrNotImpl;
    const TLCamXml* d = desc();
    if (!d) return kHrUnexpected;
    if (!out || length <= 0) return ZC_E_POINTER;
    const std::string& text = d->*field;
    // Cuts the text to leave room for the terminator: a length of 5 turns "1.2.34" into "1.2.". A
    // length of 0 has been refused above, so the subtraction cannot wrap.
    const size_t n = std::min(text.size(), size_t(length) - 1);
    std::memcpy(out, text.data(), n);
    static_cast<char*>(out)[n] = 0;
    return 0;
}

int32_t PciImpl::PutProperty(const char* key, const void* value, int32_t)
{
    if (!key || std::strcmp(key, "name") != 0) return kHrNotImpl;
    const TLCamXml* d = desc();
    if (!d) return kHrUnexpected;
    // The length argument is not used, so value must be a terminated string.
    return TLWriteString(port_.writer, d, static_cast<const char*>(value));
}

int32_t PciImpl::get_Uptime(uint32_t* out)
{
    if (!out) return ZC_E_POINTER;
    int32_t v = 0;
    const int32_t hr = TLReadSigned(port(), "Uptime", v);
    if (hr >= 0) *out = uint32_t(v);
    return hr;
}

// Writes the wanted time to the feature and reads the same feature back for the time the camera
// will really use. If the feature is missing or either access fails, the wanted time is returned
// unchanged.
uint32_t PciImpl::get_ActualExpoTime(uint32_t us)
{
    const TLCamXml* d = desc();
    if (!d || !d->hasNode("ActualExposureTime")) return us;
    if (writeInt("ActualExposureTime", IntKind::U32, us) < 0) return us;
    int32_t v = 0;
    return TLReadSigned(port(), "ActualExposureTime", v) < 0 ? us : uint32_t(v);
}

// ---- I/O lines -----------------------------------------------------------------------

int32_t PciImpl::IoControl(uint32_t line, uint32_t type, int32_t in, int32_t* out)
{
    // Indexed by half the type number, rounded up; slot 0 is empty because types start at 1. The
    // order is part of the interface: types 13 and 14 both give 7, "TriggerSource", as read and
    // write.
    static const char* const features[] = {
        nullptr, "SupportedMode", "GPIODir", "IOFormat", "OutputInverter", "InputActivation", "DebouncerTime",
        "TriggerSource", "TriggerDelay", "BurstCounter", "CounterSource", "CounterValue", "ResetCounter", "PWMFreq",
        "PWMDutyRatio", "PWMSource", "OutputMode", "StrobeDelayMode", "StrobeDelayTime", "StrobeDuration", "UserValue",
        "UARTEnable", "UARTBaudrate", "UARTLineMode", "ExpoActiveMode", "ExpoStartLine", "ExpoEndLine",
        "ExpoEvtActiveMode", "OutputCounterValue", "OutputPause", "InputState", "UserPulseHigh", "UserPulseLow",
        "UserPulseNumber", "ExternalTriggerNumber", "DebouncerTriggerNumber", "EffectiveTriggerNumber"};
    // Types 1..72 in pairs (read odd, write even); some have only one side.
    const uint32_t pair = (type + 1) / 2;
    const bool read = type & 1;
    // Read-only pairs are 1, 30 and 34 to 36; write-only pairs are 12 and 29, "ResetCounter" and
    // "OutputPause".
    if (type == 0 || pair >= std::size(features) || (pair == 1 && !read) || (pair == 12 && read) ||
        (pair == 29 && read) || (pair == 30 && !read) || (pair >= 34 && !read))
        return kInvalidArg;
    const char* name = features[pair];
    if (pair == 8 && line == 4) name = "SoftwareTriggerDelay", line = 0;
    // For these types the line number is ignored and the first slot is used: 17 and 18, for
    // example, are the two sides of "BurstCounter".
    static const uint32_t global[] = {9, 10, 17, 18, 19, 20, 21, 22, 55, 56, 29, 30, 47, 48, 53, 54, 51, 52};
    if (std::find(std::begin(global), std::end(global), type) != std::end(global)) line = 0;
    const TLCamXml* d = desc();
    if (!d) return kHrUnexpected;
    // A feature the description lacks is reported as not implemented before the camera is
    // accessed.
    if (!d->hasNode(name)) return kHrNotImpl;
    const uint32_t offset = line * d->ioInc;
    if (read) {
        if (!out) return ZC_E_POINTER;
        return TLReadSigned(port(), name, *out, offset);
    }
    return WriteIntegral(port_.writer, d->findNode(name), in, offset);
}

// ---- the camera object ------------------------------------------------------------

ImplPci::ImplPci(std::shared_ptr<PciCam> cam, const ModelInfoV2* model, Implcfg* store)
    : BaseImpl(model, store), PciImpl(std::move(cam), model, store)
{
    // The object serves as its own parts, so the pointers handed over here live exactly as long as
    // it does.
    bindParts(static_cast<PciImpl*>(this), nullptr, static_cast<PlBase*>(this), static_cast<PciImpl*>(this));
}

// Called here because PciImpl is still whole at this point; its own destructor, which stops the
// stream and gives the token back, runs afterwards.
ImplPci::~ImplPci() { PlbDeleteEngines(); }

int32_t ImplPci::StartCamera(uint32_t resolution)
{
    InitPipeLineStep1(uint8_t(resolution));
    // This does not switch triggering off: the argument is ignored and the stored trigger settings
    // are written again.
    put_TriggerMode(0);
    return 0;
}

int32_t ImplPci::StopCamera()
{
    // Only the stream ends. The board's token is kept, so the camera stays open and can be started
    // again.
    stopStream();
    return 0;
}

} // namespace zedra
