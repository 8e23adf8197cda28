// The Ethernet camera's device slots that are one parameter command each, the
// stream slots, and the camera object's start and stop.
#include "sdk/net/GImpl.h"
#include "sdk/core/FrameBuffers.h"
#include "sdk/core/PixelFormats.h"
#include "sdk/net/GCam.h"
#include "sdk/net/GDesc.h"
#include "sdk/net/GEng.h"
#include "sdk/net/GigeProtocol.h"
#include "sdk/runtime/ProcessConfig.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/RoiN.h"
#include <algorithm>
#include <cstring>

namespace zedra {

using namespace gige;

namespace {
constexpr uint64_t bit(int n) { return uint64_t(1) << n; }

// Picks the factor by the first flag that matches, tested from the largest scale down, so a model
// with both 0x8000 and 0x4000 gets 256 and not 64. No match gives 1, which leaves the value as it
// is.
uint32_t blackLevelScale(uint64_t f)
{
    if (f & 0x8000) return 256;
    if (f & 0x4000) return 64;
    // The mask holds two bits, 53 and 13, and either one is enough.
    if (f & 0x20000000002000ull) return 16;
    if (f & 0x80000000000000ull) return 8;
    if (f & 0x200000000001000ull) return 4;
    return 1;
}
} // namespace

// The channel must not be null, because info_ is read through cam_ at once. The initializer uses
// the member cam_ since the parameter has been moved from by then.
GImpl::GImpl(std::shared_ptr<GCam> cam, const ModelInfoV2* model, Implcfg* store)
    : PlBase(model, store), cam_(std::move(cam)), info_(&cam_->info())
{
    // The qualified name reaches the member inherited from Cam, which the parameter of the same
    // name hides.
    Cam::model = model;
    // The address is stored and not the value, so a reader going through it sees later changes of
    // resolution.
    resolutionIndex = &resolution;
    const GDesc& d = info_->desc;
    // The default comes from the description's parameter 33 and is 0 when the description lacks
    // it. Models without the flag keep the inherited value.
    if (model->flag & 0x80000000000ull) lightSource = uint16_t(d.has(33) ? d.para(33)->def : 0);
    // The description's default is multiplied by the model's scale: a default of 10 on a model
    // whose first match is 0x4000 is stored as 640.
    if (model->flag & 0x400000ull) blackLevel = int32_t((d.has(18) ? d.para(18)->def : 0) * int32_t(blackLevelScale(model->flag)));
    std::copy(d.limits, d.limits + 3, limits_);
    std::copy(d.matrix, d.matrix + 9, colorMatrix);
    bindDevice(this);
}

// Drops this object's reference without closing the channel; closing is left to release(), which
// does it only after a successful open.
GImpl::~GImpl()
{
    front_ = nullptr;
    done_ = nullptr;
    cam_.reset();
}

// Null once release() has run, so callers have to test it.
const GDesc* GImpl::desc() const { return info_ ? &info_->desc : nullptr; }

// False after release() as well, so the commands gated by it then answer kHrNotImpl before they
// reach the channel test in put().
bool GImpl::needs(uint32_t id) const { return info_ && info_->desc.has(id); }

// Sends one command and chooses the receiver by its id: ids from kStreamIds upward go to the
// stream engine, the rest to the camera through the channel. The local shared_ptr keeps the
// channel alive until the call returns.
int32_t GImpl::put(uint32_t id, std::initializer_list<int32_t> values)
{
    const std::shared_ptr<GCam> c = cam_;
    if (!c) return kHrUnexpected;
    if (id >= kStreamIds) {
        // The engine takes a single number: the first value, or 0 for an empty list. The answer is
        // 0 even when no engine exists, so a caller cannot learn from it whether the stream took
        // the command.
        if (const std::shared_ptr<GEng> e = c->engine()) e->put(id, values.size() ? uint32_t(*values.begin()) : 0);
        return 0;
    }
    return c->put(id, values);
}

// Unlike put(), this has no branch for stream ids: each id goes to the channel.
int32_t GImpl::putData(uint32_t id, std::initializer_list<int32_t> values, const uint8_t* data, size_t length,
                       uint32_t extraMs)
{
    const std::shared_ptr<GCam> c = cam_;
    if (!c) return kHrUnexpected;
    return c->put(id, values, true, extraMs, data, length);
}

// Sends one value with the read and takes the first four bytes of the reply as the result; further
// bytes are ignored. On an error or a shorter reply, out keeps its old content.
int32_t GImpl::query(uint32_t id, int32_t value, uint32_t& out, uint32_t extraMs)
{
    const std::shared_ptr<GCam> c = cam_;
    if (!c) return kHrUnexpected;
    std::vector<uint8_t> reply;
    const int32_t hr = c->get(id, {value}, reply, 0xFFFF, extraMs);
    if (hr < 0) return hr;
    if (reply.size() < 4) return ZC_E_INVALIDARG;
    out = rd32(reply.data());
    return 0;
}

// Answers from the nearest source: status ids from the channel's store, three settings from the
// host side, and other ids below kLocalIds by asking the camera with value 0. The order matters,
// since the refusal of ids from kLocalIds upward comes only after the ids handled here.
int32_t GImpl::getPara(uint32_t id, int32_t& out)
{
    const std::shared_ptr<GCam> c = cam_;
    if (!c) return kHrUnexpected;
    if (isStatusId(id)) return c->statusValue(id, out) ? 0 : ZC_E_INVALIDARG;
    if (id == kParaGvcpTimeout) {
        out = c->timeoutMs();
        return 0;
    }
    if (id == kParaGvcpRetry) {
        // The retry count belongs to the process and is the same for each camera, while the
        // timeout and the loss count come from this channel.
        out = processConfig().gvcpRetry.load();
        return 0;
    }
    if (id == kParaGvcpLost) {
        out = c->commandLoss();
        return 0;
    }
    // Ids this high which were not handled above are refused here and never sent to the camera.
    if (id >= kLocalIds) return ZC_E_INVALIDARG;
    uint32_t v = 0;
    const int32_t hr = query(id, 0, v);
    if (hr >= 0) out = int32_t(v);
    return hr;
}

// Data of up to kPiece bytes, including none, goes out as one command without values. Longer data
// is split, and each piece carries its index and the total count. An error ends the loop, and the
// pieces before it have already been sent.
int32_t GImpl::putPieces(uint32_t id, const uint8_t* data, uint32_t length, uint32_t extraMs)
{
    const std::shared_ptr<GCam> c = cam_;
    if (!c) return kHrUnexpected;
    if (length <= kPiece) return c->put(id, {}, true, extraMs, data, length);
    // Rounds up: 2500 bytes with pieces of 1024 give 3523 / 1024 = 3, sent as 1024, 1024 and 452
    // bytes.
    const uint32_t pieces = (length + uint32_t(kPiece) - 1) / uint32_t(kPiece);
    for (uint32_t i = 0; i < pieces; ++i) {
        const uint32_t off = i * uint32_t(kPiece), n = std::min<uint32_t>(uint32_t(kPiece), length - off);
        const int32_t hr = c->put(id, {int32_t(i), int32_t(pieces)}, false, extraMs, data + off, n);
        if (hr < 0) return hr;
    }
    return 0;
}

// ---- Open, stream, release --------------------------------------------------

int32_t GImpl::OpenCam(FrontFn front, FrameDoneFn done)
{
    const std::shared_ptr<GCam> c = cam_;
    if (!c) return kHrUnexpected;
    // The frame functions are stored before the channel opens, so they are in place for the first
    // frame it reports.
    front_ = std::move(front);
    done_ = std::move(done);
    // The three functions capture this, so the channel must not call them once this object is
    // gone.
    const int32_t hr = c->open(
        PlBase::store(), [this](GPkt* const* p, uint32_t n) { onSocketFrame(p, n); },
        [this](FrontBuffer* fb, uint32_t len) { onDriverFrame(fb, len); },
        [this](uint32_t evt, int32_t len, const uint8_t* data) { onDeviceEvent(evt, len, data); });
    // Only a successful open sets this, and release() closes the channel only when it is set.
    opened_ = hr >= 0;
    return hr;
}

void GImpl::onDeviceEvent(uint32_t event, int32_t length, const uint8_t* data)
{
    // A negative length becomes 0 before the cast; otherwise -1 would turn into 4294967295 bytes.
    EvtCallback(event, uint32_t(std::max(length, 0)), data);
}

// Ends the use of the channel. Afterwards put(), query() and getPara() answer kHrUnexpected and
// needs() is false. A second call finds nothing left to close.
void GImpl::release()
{
    // A camera object whose open was refused leaves the holder's session alone.
    if (cam_ && opened_) cam_->close();
    opened_ = false;
    cam_.reset();
    // Cleared together with cam_, because the pointer was obtained from the channel and must not
    // outlive this object's hold on it.
    info_ = nullptr;
}

// Takes the first rule that applies: an explicit setting from 0 to 100, then 100 for a trigger
// mode other than 0, then 0 for real time, then the process default. With waitPercent_ at -1,
// trigger mode 1 and real time on, the result is 100, because the trigger test comes first.
uint32_t GImpl::streamWaitPercent() const
{
    if (waitPercent_ >= 0 && waitPercent_ <= 100) return uint32_t(waitPercent_);
    if (triggerMode != 0) return 100;
    if (realTime != 0) return 0;
    return processConfig().gvspWaitPercent;
}

// Collects the current resolution, pixel format, window and regions into one setup and starts the
// channel with it. A count of 0 means stop. Settings changed without a command of their own, such
// as the window, take effect here.
int32_t GImpl::StartAcquisition(FrontBuffer* const* buffers, uint32_t count)
{
    const std::shared_ptr<GCam> c = cam_;
    if (!c) return kHrUnexpected;
    if (count == 0) return c->stop();
    GStreamSetup s;
    s.resolution = resolution;
    s.pixelFormat = pixelFormat();
    s.waitPercent = streamWaitPercent();
    // The window is passed as its four edges, not as a position with width and height.
    s.left = uint32_t(window.left);
    s.top = uint32_t(window.top);
    s.right = uint32_t(window.right);
    s.bottom = uint32_t(window.bottom);
    for (const CamRect& r : roiList)
        s.windows.push_back({uint32_t(r.left), uint32_t(r.top), uint32_t(r.right), uint32_t(r.bottom)});
    // Only the pointer to the caller's array is put in the setup, so the array has to stay valid
    // during the start.
    s.buffers = buffers;
    s.count = count;
    return c->start(s);
}

int32_t GImpl::AnnounceBuffers(FrontBuffer* const* buffers, uint32_t count)
{
    const std::shared_ptr<GCam> c = cam_;
    return c ? c->cycle(buffers, count) : kHrUnexpected;
}

// False also when there is no channel or no engine yet.
bool GImpl::QueryStream(bool enter)
{
    const std::shared_ptr<GCam> c = cam_;
    const std::shared_ptr<GEng> e = c ? c->engine() : nullptr;
    return e ? e->interrupt_grab(enter) : false;
}

// Sizes a frame buffer in whole bytes per pixel: up to 8 bits take 1 byte, 9 to 16 take 2, and
// deeper formats round up, so 24 bits take 3.
uint32_t GImpl::FrontBytes(int32_t width, int32_t height) const
{
    const uint32_t bits = pixelFormatInfo(pixelFormat()).bits;
    const uint32_t bpp = bits > 16 ? (bits + 7) / 8 : bits > 8 ? 2 : 1;
    // The 8192 are spare pixels, not bytes, and grow with the depth. For 1920 x 1080 at 12 bits
    // this gives (2073600 + 8192) * 2 = 4163584 bytes.
    return (uint32_t(width) * uint32_t(height) + 8192) * bpp;
}

void GImpl::GigeHook7(const void* data, uint32_t length)
{
    // ReadDefect() asks the channel for this copy before it reads the camera's memory.
    if (cam_) cam_->setDefectCopy(static_cast<const uint8_t*>(data), length);
}

// ---- Single commands --------------------------------------------------------

int32_t GImpl::bWriteRoi(const CamRect&)
{
    EvtCallback(11); // the window reaches the camera with the next start packet
    return 0;
}

// The argument is not used: triggerMode and triggerSubMode must hold the new settings before the
// call. ImplG::StartCamera sends the same three commands.
void GImpl::put_TriggerMode(int32_t)
{
    put(8232, {triggerMode});
    // The source matters only for modes above 1, and the initial 255 fails the test, so no source
    // is sent until one below 5 is chosen.
    if (triggerMode > 1 && triggerSource_ < 5) put(8286, {triggerSource_});
    put(8309, {triggerSubMode ? 1 : 0});
}

int32_t GImpl::put_RoiN(const CamRect* rects, uint32_t count, CamRect& merged)
{
    // Steps from the description's u16 list when it holds them; the device
    // core keeps the regions, which go out with the next start packet.
    uint32_t step[4] = {1, 1, 1, 1};
    // Only a list of exactly five entries is used. Entry 0 is skipped and entries 1 to 4 become
    // the steps; any other size leaves the steps at 1.
    if (info_ && info_->desc.u16list.size() == 5)
        for (int i = 0; i < 4; ++i) step[i] = info_->desc.u16list[size_t(i) + 1];
    return MergeRoiN(merged, rects, count, step[0], step[1], step[2], step[3]);
}

int32_t GImpl::put_LEDState(uint16_t a, uint16_t b, uint16_t c)
{
    return needs(27) ? put(27, {a, b, c}) : kHrNotImpl;
}

int32_t GImpl::put_TECEnable(bool on)
{
    if (!info_ || !(info_->desc.flags & 0x20000)) return kHrNotImpl;
    return put(4125, {on ? 1 : 0});
}

// Needs both the model flag, where either of two bits will do, and parameter 19 in the
// description. The second test must come before the limits are read through para(19).
int32_t GImpl::put_ConversionGain(int32_t v)
{
    if (!(Cam::model->flag & 0x804000000ull)) return kHrNotImpl;
    if (!needs(19)) return kHrNotImpl;
    const GPara* p = info_->desc.para(19);
    const uint8_t b = uint8_t(v);
    // The limits are inclusive and apply to the low 8 bits, which are also what is sent.
    if (b < p->min || b > p->max) return ZC_E_INVALIDARG;
    return put(19, {b});
}

int32_t GImpl::get_Temperature(int16_t* out)
{
    if (!info_ || !(info_->desc.flags & 0x400)) return kHrNotImpl;
    int32_t v = 0;
    const int32_t hr = getPara(4131, v);
    if (hr < 0) return hr;
    // A reading of -2730 or lower is reported as a failure, and the caller's value is left alone.
    if (v <= -2730) return ZC_E_FAIL;
    if (out) *out = int16_t(v);
    return 0;
}

// The argument is not used; the state sent comes from GetLowNoise(), so it has to be up to date
// before the call.
int32_t GImpl::put_LowNoise(bool)
{
    if (!info_ || !(info_->desc.flags & 0x10000000000ull)) return kHrNotImpl;
    return put(22, {GetLowNoise() ? 1 : 0});
}

int32_t GImpl::IspSetWB(const int32_t* g)
{
    if (!g) return ZC_E_INVALIDARG;
    if (traceFlags() & kTraceDetail) ZTRACE_DEBUG("%s: %d, %d, %d", "IspSetWB", g[0], g[1], g[2]);
    else ZTRACE_DEBUG("%s", "IspSetWB");
    return put(48, {g[0], g[1], g[2]});
}

int32_t GImpl::IspSetBB(const uint16_t* o)
{
    if (!o) return ZC_E_INVALIDARG;
    ZTRACE_DEBUG("%s: %hu, %hu, %hu", "IspSetBB", o[0], o[1], o[2]);
    return put(49, {o[0], o[1], o[2]});
}

// Turns the nine coefficients into 16-bit fixed point and sends them as one block of 18 bytes. The
// array v keeps the converted numbers for the trace.
int32_t GImpl::IspSetMatrix(const double* m)
{
    if (!m) return ZC_E_INVALIDARG;
    uint8_t data[18];
    int16_t v[9];
    for (int i = 0; i < 9; ++i) {
        // 1.0 becomes 1023. The cast cuts toward zero, so -0.5 gives -511.5 and is sent as -511.
        v[i] = int16_t(int32_t(m[i] * 1023));
        wr16(data + 2 * i, uint16_t(v[i]));
    }
    if (traceFlags() & kTraceDetail) {
        ZTRACE_DEBUG("%s: %f, %f, %f, %f, %f, %f, %f, %f, %f", "IspSetMatrix", m[0], m[1], m[2], m[3], m[4], m[5], m[6],
                     m[7], m[8]);
        ZTRACE_DEBUG("%s: %hd, %hd, %hd, %hd, %hd, %hd, %hd, %hd, %hd", "IspSetMatrix", v[0], v[1], v[2], v[3], v[4], v[5],
                     v[6], v[7], v[8]);
    }
    return putData(50, {}, data, sizeof data);
}

int32_t GImpl::IspSetAWBRect(const CamRect& r)
{
    ZTRACE_ERROR("%s = %hu, %hu, %hu, %hu", "IspSetAWBRect", uint16_t(r.left), uint16_t(r.top), uint16_t(r.right),
                 uint16_t(r.bottom));
    return put(44, {uint16_t(r.left), uint16_t(r.top), uint16_t(r.right), uint16_t(r.bottom)});
}

int32_t GImpl::IspSetAERect(const CamRect& r)
{
    ZTRACE_DEBUG("%s: %hu, %hu, %hu, %hu", "IspSetAERect", uint16_t(r.left), uint16_t(r.top), uint16_t(r.right),
                 uint16_t(r.bottom));
    return put(45, {r.left, r.top, r.right, r.bottom});
}

int32_t GImpl::IspSetABBRect(const CamRect& r)
{
    ZTRACE_DEBUG("%s: %hu, %hu, %hu, %hu", "IspSetABBRect", uint16_t(r.left), uint16_t(r.top), uint16_t(r.right),
                 uint16_t(r.bottom));
    return put(46, {r.left, r.top, r.right, r.bottom});
}

// The table must hold 2^bitDepth entries, of one byte up to depth 8 and two bytes above it. The
// limit of 16 is tested before the shift that relies on it.
int32_t GImpl::IspSetGamma(const uint8_t* table, uint32_t bitDepth)
{
    if (!table || bitDepth > 16) return ZC_E_INVALIDARG;
    const uint32_t n = 1u << bitDepth;
    // Depth 8 gives 256 bytes and fits one command; depth 12 gives 4096 * 2 = 8192 bytes, which
    // putPieces() sends as 8 pieces.
    const uint32_t bytes = n * (bitDepth > 8 ? 2 : 1);
    ZTRACE_DEBUG("%s: bitdepth = %u, n = %u", "IspSetGamma", bitDepth, n);
    return putPieces(57, table, bytes);
}

// The stream command goes first and the camera command second; only the result of the second is
// returned.
int32_t GImpl::Pause(bool on)
{
    put(kStreamPause, {on ? 1 : 0});
    return put(kParaPause, {on ? 1 : 0});
}

int32_t GImpl::DdrFlush()
{
    put(kStreamFlush, {0});
    return put(42, {1});
}

// The wait percentage is worked out from the member realTime and not from mode, so the member must
// be set before this call. The camera gets the low 8 bits of mode.
int32_t GImpl::put_Realtime(int32_t mode)
{
    put(kStreamWaitPercent, {int32_t(streamWaitPercent())});
    return put(43, {uint8_t(mode)});
}

// When the camera refuses the new percentage the call ends there and the frame rate is not sent
// again.
int32_t GImpl::put_Bandwidth(uint32_t percent, bool apply)
{
    if (!(Cam::model->flag & 0x4000000000ull)) return kHrNotImpl;
    if (const int32_t hr = put(4112, {uint8_t(percent)}); hr < 0) return hr;
    // The line time follows the bandwidth: the frame rate is sent again with it.
    if (apply) SetPrecise(precise);
    return 0;
}

void GImpl::get_IspOffsets(std::vector<int32_t>& list)
{
    list.clear();
    if (info_)
        for (uint16_t v : info_->desc.ispoffset) list.push_back(v);
}

int32_t GImpl::get_Power(uint32_t* out)
{
    int32_t v = 0;
    const int32_t hr = getPara(34, v);
    if (hr >= 0 && out) *out = uint32_t(v);
    return hr;
}

// Any value other than 0 is reported as 1, and out is written only after a successful read.
int32_t GImpl::get_SequencerMode(int32_t* out)
{
    if (!needs(8276)) return kHrNotImpl;
    int32_t v = 0;
    const int32_t hr = getPara(8276, v);
    if (hr >= 0 && out) *out = v != 0 ? 1 : 0;
    return hr;
}

// Parameter 8276 vouches for the whole sequencer: the commands 8277, 8278 and 8279 are sent when
// the description lists it. The first value is the index of the entry to change.
int32_t GImpl::put_SequencerExpoTime(uint32_t i, uint32_t t)
{
    return needs(8276) ? put(8278, {int32_t(i), int32_t(t)}) : kHrNotImpl;
}

int32_t GImpl::put_SequencerGain(uint32_t i, uint16_t g)
{
    return needs(8276) ? put(8279, {int32_t(i), g}) : kHrNotImpl;
}

// The answer is the return value and it is reversed: 1 when the camera reports 0, and 0 for any
// other number. Errors are negative, so the two cannot be confused.
int32_t GImpl::get_HwEventState(uint16_t)
{
    if (!(Cam::model->flag & 0x40000000000ull)) return kHrNotImpl;
    uint32_t v = 0;
    const int32_t hr = query(51, 0, v);
    if (hr < 0) return hr;
    return v == 0 ? 1 : 0;
}

int32_t GImpl::put_HwEventEnable(uint16_t address, uint8_t value)
{
    if (!(Cam::model->flag & 0x40000000000ull)) return kHrNotImpl;
    return put(51, {address, value});
}

int32_t GImpl::get_ChamberHT(int16_t* a, int16_t*)
{
    if (!needs(4132)) return kHrNotImpl;
    int32_t v = 0;
    const int32_t hr = getPara(4132, v);
    if (hr >= 0 && a) *a = int16_t(v);
    return hr;
}

int32_t GImpl::get_EnvHT(int16_t* a, int16_t*)
{
    if (!needs(4133)) return kHrNotImpl;
    int32_t v = 0;
    const int32_t hr = getPara(4133, v);
    if (hr >= 0 && a) *a = int16_t(v);
    return hr;
}

// Returns the reading itself and not a status. A failed read or a negative value gives 0, so 0
// does not prove that the read worked.
int32_t GImpl::get_TecVoltage(uint16_t* out)
{
    int32_t v = 0;
    const int32_t r = getPara(4127, v) >= 0 && v >= 0 ? v : 0;
    // The caller's value holds only 16 bits while the return value keeps them all.
    if (out) *out = uint16_t(r);
    return r;
}

int32_t GImpl::put_LightSource(uint16_t v)
{
    if (!(Cam::model->flag & 0x80000000000ull) || !needs(33)) return kHrNotImpl;
    return put(33, {v});
}

// The second command is sent only if the first succeeded. If the second one fails, the first stays
// in force.
int32_t GImpl::put_HdrKB(uint16_t k, uint16_t b)
{
    const int32_t hr = put(54, {k});
    return hr < 0 ? hr : put(55, {b});
}

// Parameter 63 must be listed before its limit can be read; get_OverClockMax() reports the same
// limit.
int32_t GImpl::put_OverClock(uint32_t v)
{
    if (!needs(63)) return kHrNotImpl;
    if (uint8_t(v) > info_->desc.para(63)->max) return ZC_E_INVALIDARG;
    return put(63, {uint8_t(v)});
}

// A missing parameter and a maximum of 0 both give false, and out receives 0 in either case.
bool GImpl::get_OverClockMax(uint32_t* out)
{
    const uint32_t v = needs(63) ? uint8_t(info_->desc.para(63)->max) : 0;
    if (out) *out = v;
    return v != 0;
}

void GImpl::get_ExcludedFormats(CamByteList& list)
{
    list = {};
    const GResolution* r = currentRes();
    if (!r) return;
    // At most 8 formats are reported; a ninth would be dropped.
    list.count = uint16_t(std::min<size_t>(r->formats.size(), 8));
    std::copy(r->formats.begin(), r->formats.begin() + list.count, list.values);
}

void GImpl::get_DeviceInfoBlock(CamByteList& list)
{
    list = {};
    if (!info_) return;
    const auto& f = info_->desc.pixelFormats;
    list.count = uint16_t(std::min<size_t>(f.size(), 8));
    std::copy(f.begin(), f.begin() + list.count, list.values);
}

// Uses query() directly because the register address must travel with the request, whereas
// getPara() sends 0 there.
int32_t GImpl::get_Reg(uint16_t a, uint16_t* out)
{
    uint32_t v = 0;
    const int32_t hr = query(69, a, v);
    if (hr >= 0 && out) *out = uint16_t(v);
    return hr;
}

int32_t GImpl::get_Uptime(uint32_t* out)
{
    if (!needs(87)) return kHrNotImpl;
    int32_t v = 0;
    const int32_t hr = getPara(87, v);
    if (hr >= 0 && out) *out = uint32_t(v);
    return hr;
}

void GImpl::get_LaneTable(std::vector<uint32_t>& list)
{
    list.clear();
    if (info_)
        for (uint8_t b : info_->desc.bytelist) list.push_back(b);
}

// Has three outcomes: 0 when parameter 92 or a trailer item of kind kTrailerGps is missing, the
// value read, or -1 when the read fails.
int32_t GImpl::GigeSlot145()
{
    if (!needs(92)) return 0;
    const auto& t = info_->desc.trailer;
    if (std::none_of(t.begin(), t.end(), [](const GTrailerItem& i) { return i.kind == kTrailerGps; })) return 0;
    int32_t v = 0;
    return getPara(92, v) >= 0 ? v : int32_t(0xFFFFFFFF);
}

// ---- The camera object ------------------------------------------------------

ImplG::ImplG(std::shared_ptr<GCam> cam, const ModelInfoV2* model, Implcfg* store)
    : BaseImpl(model, store), GImpl(std::move(cam), model, store)
{
    // The parts are base objects of this same object. Each cast selects the right base, whose
    // address can differ from that of the whole under multiple inheritance.
    bindParts(static_cast<GImpl*>(this), nullptr, static_cast<PlBase*>(this), static_cast<GImpl*>(this));
}

// Runs before the base destructors, so the engines are deleted while the device part and its
// channel reference still exist.
ImplG::~ImplG() { PlbDeleteEngines(); }

// Prepares the pipeline first, then repeats the trigger settings, switches on command 61 for
// models with the flag, and lifts the pause last. Only the result of that last command is
// returned.
int32_t ImplG::StartCamera(uint32_t resolution)
{
    InitPipeLineStep1(uint8_t(resolution));
    put(8232, {triggerMode});
    if (triggerMode > 1 && triggerSource_ < 5) put(8286, {triggerSource_});
    put(8309, {triggerSubMode ? 1 : 0});
    if (BaseImpl::query_Model()->flag & 0x40000) put(61, {1});
    return put(kParaPause, {0});
}

int32_t ImplG::StopCamera()
{
    const std::shared_ptr<GCam> c = channel();
    // Without a channel there is nothing to stop, so this counts as success.
    return c ? c->stop() : 0;
}

} // namespace zedra
