// Feature access of the GenTL camera: the shared feature reads and writes
// through the camera's port, the mirroring of integer and enumeration writes
// onto the frame grabber, and the slots that are one feature access each.
#include "sdk/net/genicam/TLCamXml.h"
#include "sdk/net/gentl/CtiImpl.h"
#include "sdk/net/gentl/CtiModule.h"
#include "sdk/runtime/Trace.h"
#include <cmath>
#include <cstring>

namespace zedra {

// Null until a camera with a description is attached. Callers in this class either test for that
// or pass the null on inside a FeaturePort.
const TLCamXml* CtiImpl::xml() const { return cam_ ? cam_->description.get() : nullptr; }

// The camera's own features go through port_, the grabber's through device_. All three helpers
// dereference module_, so it must be set before any feature access, even for a camera without a
// grabber description.
RegisterPort CtiImpl::camReader() const { return module_->reader(port_); }
RegisterPort CtiImpl::camWriter() const { return module_->writer(port_); }
RegisterPort CtiImpl::grabberWriter() const { return module_->writer(device_); }

// Made at each access: the port handle changes at open and release.
FeaturePort CtiImpl::port() const { return {xml(), camReader(), camWriter()}; }
// The reader is left empty, so this port serves writes only. Its description is null when there is
// no camera or no grabber, and mirror() takes that as nothing to do.
FeaturePort CtiImpl::grabberPort() const { return {cam_ ? cam_->grabber.get() : nullptr, {}, grabberWriter()}; }

// The grabber must agree with the camera on size and format: a write the
// camera took is repeated on the grabber's like-named feature, at the same
// offset and of the same kind, and its result becomes the result.
int32_t CtiImpl::mirror(const char* name, IntKind kind, uint64_t value, uint32_t offset, const char* entry) {
    // The lookup uses the grabber's own spelling of the name for the write. A missing description
    // or an unmatched name counts as success, because a grabber need not have each camera feature.
    const FeaturePort g = grabberPort();
    const std::string* gname = g.xml ? g.xml->matchNodeName(name) : nullptr;
    if (!gname) return ZC_S_OK;
    // A non-null entry selects the enumeration write; kind, value and offset are then unused.
    if (entry) return TLWriteEnum(g, *gname, entry);
    return TLWriteIntegral(g, *gname, kind, value, offset);
}

// The camera is written first and a refusal stops there, so the grabber does not take a value the
// camera rejected. If the grabber's write fails instead, the error is returned but the camera
// keeps its new value.
int32_t CtiImpl::writeIntegral(const char* name, IntKind kind, uint64_t value, uint32_t offset) {
    const int32_t hr = TLWriteIntegral(port(), name, kind, value, offset);
    return hr < 0 ? hr : mirror(name, kind, value, offset, nullptr);
}

int32_t CtiImpl::writeU32(const char* name, uint32_t v, uint32_t offset) { return writeIntegral(name, IntKind::U32, v, offset); }
int32_t CtiImpl::writeI32(const char* name, int32_t v, uint32_t offset) {
    // The cast to 32 bits keeps the sign from spreading into the 64-bit parameter: -1 travels as
    // 0xFFFFFFFF, not as sixty-four set bits.
    return writeIntegral(name, IntKind::I32, uint32_t(v), offset);
}
int32_t CtiImpl::writeU16(const char* name, uint16_t v) { return writeIntegral(name, IntKind::U16, v, 0); }
int32_t CtiImpl::writeU8(const char* name, uint8_t v) { return writeIntegral(name, IntKind::U8, v, 0); }
int32_t CtiImpl::writeU64(const char* name, uint64_t v) { return writeIntegral(name, IntKind::U64, v, 0); }

int32_t CtiImpl::writeEnum(const char* name, const char* entry) {
    const int32_t hr = TLWriteEnum(port(), name, entry);
    // IntKind::U32 and the two zeros only fill the parameters; the entry text decides what is
    // written.
    return hr < 0 ? hr : mirror(name, IntKind::U32, 0, 0, entry);
}

// Booleans, commands and data blocks go to the camera alone. Only the integer and enumeration
// writers above call mirror().
int32_t CtiImpl::writeBool(const char* name, bool on) { return TLWriteBool(port(), name, on); }
int32_t CtiImpl::writeCommand(const char* name) { return TLWriteCommand(port(), name); }
int32_t CtiImpl::writeData(const char* name, const void* data, uint32_t length) {
    return TLWriteData(port(), name, data, length);
}

// Reads as signed and converts back, so a value with the top bit set keeps its bit pattern. On
// failure out is left as it was.
int32_t CtiImpl::readU32(const char* name, uint32_t& out) {
    int32_t v = 0;
    const int32_t hr = readI32(name, v);
    if (hr >= 0) out = uint32_t(v);
    return hr;
}

int32_t CtiImpl::readI32(const char* name, int32_t& out, uint32_t offset) {
    return TLReadSigned(port(), name, out, offset);
}

// For callers that need no status: a failed read and a true zero look the same here.
uint32_t CtiImpl::readOr0(const char* name) {
    uint32_t v = 0;
    return readU32(name, v) < 0 ? 0 : v;
}

// Unpacks two signed values from one register. For example 0xFFFE0003 gives a = 3 and b = -2.
// Either pointer may be null, and on a failed read neither target is touched.
int32_t CtiImpl::readPair(const char* name, int16_t* a, int16_t* b) {
    int32_t v = 0;
    const int32_t hr = readI32(name, v);
    if (hr < 0) return hr;
    // Two 16-bit halves: the low one first.
    if (a) *a = int16_t(uint32_t(v) & 0xFFFF);
    // The shift is done on the unsigned value so that no sign bits are drawn in from the top.
    if (b) *b = int16_t(uint32_t(v) >> 16);
    return ZC_S_OK;
}

// ---- Slots of one access each ----------------------------------------------

uint32_t CtiImpl::ReadDefect(std::vector<uint8_t>& out) {
    // Reports no defect data: the list is emptied so that a caller's old contents cannot be taken
    // for a result.
    out.clear();
    return 0;
}

int32_t CtiImpl::SoftwareTrigger(uint16_t n) {
    // The count must be in place before the command fires, or the burst would run with the
    // previous count. If the count is refused, no trigger is sent.
    if (const int32_t hr = writeU16("BurstCounter", n); hr < 0) return hr;
    return writeCommand("SoftwareTrigger");
}

int32_t CtiImpl::put_LEDState(uint16_t a, uint16_t b, uint16_t c) {
    // The block consists of 32-bit words, so the three 16-bit arguments are widened first and 12
    // bytes are sent.
    const uint32_t v[3] = {a, b, c};
    return writeData("Led", v, sizeof v);
}

// Needs at least one of two model flags. Only the low byte of v counts: 0 gives LCG, 1 gives HCG,
// and any other value gives HDR on models with the 0x800000000 flag and MCG on the rest. Without a
// model both flags read as clear and the call is not implemented.
int32_t CtiImpl::put_ConversionGain(int32_t v) {
    const uint64_t flags = Cam::model ? Cam::model->flag : 0;
    if (!(flags & 0x4000000ull) && !(flags & 0x800000000ull)) return kHrNotImpl;
    const uint8_t low = uint8_t(v);
    const char* entry = low == 0 ? "LCG" : low == 1 ? "HCG" : (flags & 0x800000000ull) ? "HDR" : "MCG";
    return writeEnum("ConversionGain", entry);
}

// The limit of -2730 fits tenths of a degree Celsius, so a reading of 253 means 25.3 degrees. A
// null out still returns the status, which lets a caller probe for the sensor.
int32_t CtiImpl::get_Temperature(int16_t* out) {
    int32_t v = 0;
    const int32_t hr = readI32("SensorTemperature", v);
    if (hr < 0) return hr;
    if (v <= -2730) return ZC_E_FAIL; // below absolute zero: no sensor reading
    if (out) *out = int16_t(v);
    return ZC_S_OK;
}

int32_t CtiImpl::put_LowNoise(bool) {
    // The value comes from GetLowNoise(), not from the argument.
    return writeBool("LowNoise", GetLowNoise());
}

int32_t CtiImpl::IspSetWB(const int32_t* gains) {
    if (!gains) return ZC_E_INVALIDARG;
    if (traceFlags() & 0x10000) ZTRACE_DEBUG("%s: %d, %d, %d", "IspSetWB", gains[0], gains[1], gains[2]);
    else ZTRACE_DEBUG("%s", "IspSetWB");
    const int32_t v[3] = {gains[0], gains[1], gains[2]};
    return writeData("WhiteBalance", v, sizeof v);
}

int32_t CtiImpl::IspSetBB(const uint16_t* levels) {
    if (!levels) return ZC_E_INVALIDARG;
    ZTRACE_DEBUG("%s: %hu, %hu, %hu", "IspSetBB", levels[0], levels[1], levels[2]);
    // Widened from 16 to 32 bits each, because the block is sent as three 32-bit words.
    const uint32_t v[3] = {levels[0], levels[1], levels[2]};
    return writeData("BlackBalance", v, sizeof v);
}

int32_t CtiImpl::IspSetMatrix(const double* m) {
    if (!m) return ZC_E_INVALIDARG;
    int16_t v[9];
    for (int i = 0; i < 9; ++i) v[i] = int16_t(std::trunc(m[i] * 1023));
    if (traceFlags() & 0x10000) {
        ZTRACE_DEBUG("%s: %f, %f, %f, %f, %f, %f, %f, %f, %f", "IspSetMatrix", m[0], m[1], m[2], m[3], m[4], m[5], m[6],
                     m[7], m[8]);
        ZTRACE_DEBUG("%s: %hd, %hd, %hd, %hd, %hd, %hd, %hd, %hd, %hd", "IspSetMatrix", v[0], v[1], v[2], v[3], v[4],
                     v[5], v[6], v[7], v[8]);
    } else {
        ZTRACE_DEBUG("%s", "IspSetMatrix");
    }
    return writeData("Matrix", v, sizeof v);
}

int32_t CtiImpl::writeRect(const char* name, const CamRect& r) {
    // Sends the four edges, not a width and height. Each is cut to 16 bits and then widened, so
    // the block is four 32-bit words.
    const uint32_t v[4] = {uint16_t(r.left), uint16_t(r.top), uint16_t(r.right), uint16_t(r.bottom)};
    return writeData(name, v, sizeof v);
}

int32_t CtiImpl::IspSetAWBRect(const CamRect& r) {
    ZTRACE_ERROR("%s = %hu, %hu, %hu, %hu", "IspSetAWBRect", uint16_t(r.left), uint16_t(r.top), uint16_t(r.right),
                 uint16_t(r.bottom));
    return writeRect("AwbRect", r);
}

int32_t CtiImpl::IspSetAERect(const CamRect& r) {
    ZTRACE_DEBUG("%s: %hu, %hu, %hu, %hu", "IspSetAERect", uint16_t(r.left), uint16_t(r.top), uint16_t(r.right),
                 uint16_t(r.bottom));
    return writeRect("AeRect", r);
}

int32_t CtiImpl::IspSetABBRect(const CamRect& r) {
    ZTRACE_DEBUG("%s: %hu, %hu, %hu, %hu", "IspSetABBRect", uint16_t(r.left), uint16_t(r.top), uint16_t(r.right),
                 uint16_t(r.bottom));
    return writeRect("AbbRect", r);
}

// The table needs 2^bitDepth entries, one byte each up to 8 bits and two bytes each above. A depth
// of 8 sends 256 bytes, a depth of 12 sends 8192. The caller must supply that much, as no length
// is passed in.
int32_t CtiImpl::IspSetGamma(const uint8_t* table, uint32_t bitDepth) {
    if (!table || bitDepth > 16) return ZC_E_INVALIDARG;
    const uint32_t n = 1u << bitDepth;
    ZTRACE_DEBUG("%s: bitdepth = %u, n = %u", "IspSetGamma", bitDepth, n);
    return writeData("Gamma", table, bitDepth <= 8 ? n : 2 * n);
}

int32_t CtiImpl::put_Sharpen(uint16_t v) {
    const ModelEntry* e = modelEntryOf(Cam::model);
    const uint32_t most = e ? e->sharpenscale : 0;
    // Scales by the model's range: with a sharpenscale of 1000, v = 250 writes 500. Multiplying
    // before dividing keeps the precision. A model without an entry gets 0.
    return writeU32("Sharpen", most * v / 500);
}

// Works on the low byte of v, as a percentage of the model's denoisescale: a scale of 50 and a
// value of 40 write level 20.
int32_t CtiImpl::put_Denoise(uint16_t v) {
    const uint8_t low = uint8_t(v);
    if (low == 0) return writeBool("DenoiseEnable", false);
    const ModelEntry* e = modelEntryOf(Cam::model);
    const uint32_t most = e ? e->denoisescale : 0;
    // The level is written before the switch, so denoising does not start with an old level. A
    // refused level leaves the switch as it was.
    if (const int32_t hr = writeU32("DenoiseLevel", most * low / 100); hr < 0) return hr;
    return writeBool("DenoiseEnable", true);
}

int32_t CtiImpl::get_Power(uint32_t* out) {
    if (!out) return ZC_E_POINTER;
    int32_t v = 0;
    const int32_t hr = readI32("Power", v);
    if (hr >= 0) *out = uint32_t(v);
    return hr;
}

int32_t CtiImpl::get_SequencerMode(int32_t* out) {
    int32_t v = 0;
    const int32_t hr = readI32("SequencerMode", v);
    if (hr < 0) return hr;
    if (out) *out = v != 0;
    return ZC_S_OK;
}

int32_t CtiImpl::put_SequencerExpoTime(uint32_t i, uint32_t t) {
    const TLCamXml* x = xml();
    // Entry i lies at i times the description's increment: with an increment of 4, index 3 is
    // written at offset 12.
    return writeU32("SequencerExposureTime", t, x ? i * x->sequencerInc : 0);
}

int32_t CtiImpl::put_SequencerGain(uint32_t i, uint16_t g) {
    const TLCamXml* x = xml();
    return writeU32("SequencerGain", g, x ? i * x->sequencerInc : 0);
}

int32_t CtiImpl::get_HwEventState(uint16_t) {
    int32_t v = 0;
    const int32_t hr = readI32("HwEvent", v);
    if (hr < 0) return hr;
    return v == 0 ? 1 : 0;
}

int32_t CtiImpl::put_HwEventEnable(uint16_t address, uint8_t value) {
    const uint64_t flags = Cam::model ? Cam::model->flag : 0;
    if (!(flags & 0x40000000000ull)) return kHrNotImpl;
    // Address and value travel together as two 32-bit words, so one write names both the event and
    // its new state.
    const uint32_t v[2] = {address, value};
    return writeData("HwEvent", v, sizeof v);
}

// Returns the voltage itself, not a status. A failed read and a negative reading both become 0, in
// the return value and in out.
int32_t CtiImpl::get_TecVoltage(uint16_t* out) {
    int32_t v = 0;
    const int32_t hr = readI32("TecVoltage", v);
    const uint16_t value = hr >= 0 && v >= 0 ? uint16_t(v) : 0;
    if (out) *out = value;
    return value;
}

// The length is reduced to 16 bits, so one transfer carries at most 65535 bytes. The same holds
// for read_UART.
int32_t CtiImpl::write_UART(const uint8_t* data, uint32_t length) { return writeData("UART", data, uint16_t(length)); }

int32_t CtiImpl::read_UART(uint8_t* buffer, uint32_t length) { return TLReadData(port(), "UART", buffer, uint16_t(length)); }

int32_t CtiImpl::put_HdrKB(uint16_t k, uint16_t b) {
    if (const int32_t hr = writeU16("HdrK", k); hr < 0) return hr;
    return writeU16("HdrB", b);
}

// Answers from the description's limits without reading the camera. An absent node gives false and
// a maximum of 0.
bool CtiImpl::get_OverClockMax(uint32_t* out) {
    const TLCamXml* x = xml();
    const TLNode* n = x ? x->findNode("OverClock") : nullptr;
    if (out) *out = n ? uint8_t(n->integer.max) : 0;
    return n != nullptr;
}

int32_t CtiImpl::get_Uptime(uint32_t* out) {
    if (!out) return ZC_E_POINTER;
    return readU32("Uptime", *out);
}

// Writes the requested time, then reads the same feature back to learn the time the camera will
// use. The write must come first, since the read answers for the value last written. Without the
// feature, or if either step fails, the request is returned unchanged.
uint32_t CtiImpl::get_ActualExpoTime(uint32_t us) {
    const TLCamXml* x = xml();
    if (!x || !x->hasNode("ActualExposureTime")) return us;
    uint32_t v = 0;
    if (writeU32("ActualExposureTime", us) < 0 || readU32("ActualExposureTime", v) < 0) return us;
    return v;
}

namespace {
// Packs names one after another, each followed by a zero byte. "1x1" and "2x2" start at 0 and 4
// and give a count of 2.
void packNames(const std::vector<std::string_view>& list, CamTable& t) {
    // The clearing also supplies the terminators, since only the characters are copied below.
    t = {};
    size_t pos = 0;
    for (std::string_view n : list) {
        // Packing stops at the first name that does not fit with its terminator, so count covers
        // whole names only.
        if (pos + n.size() + 1 > sizeof t.data) break;
        std::memcpy(t.data + pos, n.data(), n.size());
        pos += n.size() + 1;
        ++t.count;
    }
}
} // namespace

void CtiImpl::get_ResTable(CamTable& t) {
    if (const TLCamXml* x = xml()) packNames(x->binNames, t);
    else t = {};
}

void CtiImpl::get_BinTable(CamTable& t) {
    if (const TLCamXml* x = xml()) packNames(x->binModes, t);
    else t = {};
}

void CtiImpl::get_LaneTable(std::vector<uint32_t>& list) {
    list.clear();
    const TLCamXml* x = xml();
    if (!x) return;
    std::vector<uint8_t> lanes;
    x->laneTable(lanes);
    // Widens each byte-sized lane count to 32 bits. Without a description the list stays empty
    // from the clear above.
    list.assign(lanes.begin(), lanes.end());
}

} // namespace zedra
