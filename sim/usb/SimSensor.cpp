/*
 * Plays the image sensor of a USB camera, with the bridge or control logic some models put before
 * it, by storing register writes and deriving from them the frame the camera would deliver.
 * forRow() picks the register dialect and chip id for a camera row. Writes that may change the
 * frame end in reportLocked(), which compares the geometry with the last one reported; a listener
 * is then called with the mutex released. Geometry counts as programmed only once the needed
 * registers are in place. Sony models take their own write path, which also starts and stops runs
 * of frames.
 */
#include "sim/usb/SimSensor.h"
#include "sdk/usb/CameraRows.h"
#include "sdk/usb/ModelIds.h"
#include "sdk/usb/SensorRegisters.h"
#include "sdk/usb/UsbProtocol.h"
#include "platform/time/Clock.h"
#include <algorithm>

namespace zedra::sim {

namespace sr = zedra::sensorreg;
namespace up = zedra::usbproto;

namespace {

// Chip ids: only the high byte names the sensor; the low byte is its revision.
constexpr uint16_t kChip4096 = 0x2E51;
constexpr uint16_t kChip4096B = 0x2E53;
// One id each for rows 28, 30 and 32, picked by (row - 28) / 2: row 30 takes entry 1, 0x2C18.
constexpr uint16_t kChipLarge[3] = {0x2C16, 0x2C18, 0x2C20};

std::vector<uint32_t> rowWidths(int row) {
    std::vector<uint32_t> w;
    for (const auto& r : models::kCameraRows)
        if (r.row == row)
            for (const auto& e : r.res)
                if (e.width) w.push_back(e.width);
    return w;
}

} // namespace

// Gives null for a row it does not know. variant matters for row 34 alone, revision for the rows
// that get tail, and fpgaVersion for rows 36 to 43.
std::unique_ptr<SimSensor> SimSensor::forRow(int row, uint16_t pid, uint16_t revision, uint8_t variant,
                                             uint16_t fpgaVersion) {
    // Rows that name no chip keep an id of 0, and read() then fails for them.
    auto spec = [](Dialect d, uint8_t endpoint, uint16_t chipReg = 0, uint16_t chip = 0) {
        Spec s;
        s.dialect = d;
        s.endpoint = endpoint;
        s.chipIdRegister = chipReg;
        s.chipId = chip;
        return s;
    };
    Spec s;
    // Devices of USB revision 3 and later in rows 5-16 send one byte after each frame.
    const uint32_t tail = revision >= 3 ? 1 : 0;
    // tail is left out for rows 9, 10, 13 and 14, which sit behind a bridge:
    // bridgeGeometryLocked() does not use the spec's trailer.
    switch (row) {
    case 5:
    case 6: s = spec(Dialect::Wide16, 0x81); s.trailerBytes = tail; break;
    case 7:
    case 8: s = spec(Dialect::Pll8, 0x81); s.trailerBytes = tail; break;
    case 11:
    case 12:
    case 15:
    case 16: s = spec(Dialect::Mode16, 0x81); s.trailerBytes = tail; break;
    case 19:
    case 20: s = spec(Dialect::Mode16, 0x81, sr::mode16::kChipId, kChip4096); break;
    case 21:
        s = spec(Dialect::Wide16, 0x82, sr::wide16::kChipVersion, sr::wide16::kChip1280);
        // Factory values with the column-gain bits set and the analogue bit clear.
        s.powerUp = {{sr::wide16::kColumnGain, 0x1330}, {sr::wide16::kAnalogControl, 0xD208}};
        break;
    case 22: s = spec(Dialect::Paged8, 0x82); break;
    case 23: s = spec(Dialect::Byte16, 0x82); break;
    case 24:
    case 25:
    case 26: s = spec(Dialect::Pll8, 0x82); break;
    case 28:
    case 30:
    case 32: s = spec(Dialect::Mode16, 0x82, sr::mode16::kChipId, kChipLarge[(row - 28) / 2]); break;
    case 34:
        // Two sensors: the first bins with its own read-mode bit; the second
        // sends four extra columns that the sensor-mode request crops.
        s = spec(Dialect::Mode16, 0x82, sr::mode16::kChipId, variant ? kChip4096B : kChip4096);
        s.variant = variant;
        if (variant) s.cropWidths = rowWidths(row);
        else s.binningBit = sr::mode16::kReadModeBinningWide;
        break;
    case 35: s = spec(Dialect::Mono8, 0x82); break;
    case 9:
    case 10:
    case 27:
        // The 2592 x 1944 sensor behind the bridge: binning by read-mode bit 0x800.
        s = spec(Dialect::Mode16, 0x81, sr::mode16::kChipId, sr::mode16::kChipBridge);
        s.binningBit = sr::mode16::kReadModeBinningWide;
        s.bridge = true;
        break;
    case 13:
    case 14:
    case 17:
    case 18:
    case 29:
    case 31:
    case 33:
        s = spec(Dialect::Split16, 0x81, sr::split16::kChipIdHigh, sr::split16::kChip);
        s.bridge = true;
        break;
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
    case 41:
    case 42:
    case 43: {
        // The Sony-sensor cameras: chip id in the control logic's register map.
        const uint8_t model = uint8_t(24 + (row - 36) / 2);
        // Two rows share a model: 36 and 37 give 24, 42 and 43 give 27. Models 25 and 27 use the
        // second register map, with the id at 0xFF00.
        const bool second = model == 25 || model == 27;
        static constexpr uint16_t kIds[4] = {0x230B, 0x183A, 0x183A, 0x283D};
        s = spec(Dialect::Sony, 0x81, second ? 0xFF00 : 0xFFFF, kIds[model - 24]);
        s.sonyModel = model;
        if (fpgaVersion) s.fpgaVersion = fpgaVersion;
        break;
    }
    default: return nullptr;
    }
    return std::make_unique<SimSensor>(std::move(s), pid);
}

SimSensor::SimSensor(Spec spec, uint16_t pid) : spec_(std::move(spec)), pid_(pid) {
    // Factory values go to a map of their own: they answer reads but do not count as written, so
    // has() in geometryLocked() still waits for the host.
    for (auto [r, v] : spec_.powerUp) powerUp_[r] = v;
}

// Mono8 and Paged8 sensors have request codes of their own; write() drops a sensor write sent with
// the other code.
uint8_t SimSensor::writeRequest() const {
    const bool own = spec_.dialect == Dialect::Mono8 || spec_.dialect == Dialect::Paged8;
    return own ? up::kReqSensorRegWrite : up::kReqRegWrite;
}

uint8_t SimSensor::readRequest() const {
    const bool own = spec_.dialect == Dialect::Mono8 || spec_.dialect == Dialect::Paged8;
    return own ? up::kReqSensorRegRead : up::kReqRegRead;
}

// Needs mutex_ held. It fills g each time but sets notify only when a programmed frame differs
// from the last one reported, and the caller calls it after unlocking. Changes of binning or skip
// alone are not reported. A host that changes width, then height, can cause two reports.
void SimSensor::reportLocked(GeometryListener& notify, FrameGeometry& g) {
    g = geometryLocked();
    const bool changed = g.programmed && (g.width != reported_.width || g.height != reported_.height ||
                                          g.bitDepth != reported_.bitDepth || g.trailerBytes != reported_.trailerBytes);
    if (changed) {
        reported_ = g;
        notify = listener_;
    }
}

void SimSensor::write(uint8_t request, uint16_t reg, uint16_t value) {
    if (spec_.dialect == Dialect::Sony) return sonyWrite(request, reg, value);
    GeometryListener notify;
    FrameGeometry g;
    {
        std::lock_guard lock(mutex_);
        if (request == up::kReqAccRegWrite) { // the bridge between sensor and USB
            bridge_[reg] = value;
        } else if (request == writeRequest()) {
            log_.emplace_back(reg, value);
            if (spec_.dialect == Dialect::Paged8) {
                // Selects the page for the writes that follow and stores no register. With page 1,
                // register 0x05 is kept under 0x0105.
                if (reg == sr::paged8::kPage) page_ = value;
                else regs_[uint16_t(page_ << 8 | (reg & 0xFF))] = value;
            } else if (spec_.bridge && spec_.dialect == Dialect::Mode16 && reg == sr::mode16::kSoftReset && (value & 1)) {
                // Emptying regs_ lets regLocked() fall back to powerUp_, and written() answers no
                // again; the log is kept.
                regs_.clear(); // a reset returns every register to its power-up value
            } else {
                // A byte register keeps the low byte of what it is sent.
                const bool bytes = spec_.dialect == Dialect::Byte16 || spec_.dialect == Dialect::Split16;
                regs_[reg] = bytes ? uint16_t(value & 0xFF) : value;
            }
        } else {
            return;
        }
        reportLocked(notify, g);
    }
    // The lock is gone by now, so the listener may ask the sensor for its state.
    if (notify) notify(g);
}

void SimSensor::setGeometryListener(GeometryListener listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

// Returns the number of bytes given, at most 3, or -1 where the row has no chip id. A chip told to
// be silent still answers, with an id of 0, and the attempt is counted.
int SimSensor::read(uint16_t reg, uint8_t* data, uint16_t length) {
    std::lock_guard lock(mutex_);
    if (!spec_.chipId) return -1;
    uint16_t v = regLocked(reg);
    if (reg == spec_.chipIdRegister) {
        ++chipIdReads_;
        v = chipIdSilent_ ? 0 : spec_.chipId;
    }
    // High byte first: 0x2E51 goes out as 0x2E, 0x51, 0.
    uint8_t bytes[3] = {uint8_t(v >> 8), uint8_t(v), 0};
    if (spec_.dialect == Dialect::Split16) {
        // One byte per register, answered first; the chip id spans two registers.
        if (reg == spec_.chipIdRegister) bytes[0] = uint8_t(v >> 8);
        else if (reg == spec_.chipIdRegister + 1) bytes[0] = chipIdSilent_ ? 0 : uint8_t(spec_.chipId);
        else bytes[0] = uint8_t(v);
        bytes[1] = 0;
    }
    const int n = std::min<int>(length, 3);
    std::copy(bytes, bytes + n, data);
    return n;
}

void SimSensor::selectResolution(uint16_t resolution) {
    GeometryListener notify;
    FrameGeometry g;
    {
        std::lock_guard lock(mutex_);
        cropResolution_ = resolution;
        reportLocked(notify, g);
    }
    if (notify) notify(g);
}

void SimSensor::selectClock(uint16_t index) {
    std::lock_guard lock(mutex_);
    clock_ = index;
}

uint16_t SimSensor::clock() const {
    std::lock_guard lock(mutex_);
    return clock_;
}

void SimSensor::streamStart() {
    std::lock_guard lock(mutex_);
    streaming_ = true;
    // Remembers a start that came before the frame size; stopping does not clear it.
    if (!geometryLocked().programmed) startedUnprogrammed_ = true;
}

// Unlike with streamStart(), a second-sensor Mode16 camera ignores this start until its size is
// programmed, and no early start is recorded. The lock ends before streamStart(), which takes it
// itself.
void SimSensor::legacyStart() {
    {
        std::lock_guard lock(mutex_);
        if (spec_.dialect == Dialect::Mode16 && up::isSecondSensorVariant(pid_) && !geometryLocked().programmed) return;
    }
    streamStart();
}

void SimSensor::streamStop() {
    std::lock_guard lock(mutex_);
    streaming_ = false;
}

void SimSensor::bridgeWrite(uint16_t reg, uint16_t value) {
    GeometryListener notify;
    FrameGeometry g;
    {
        std::lock_guard lock(mutex_);
        // The low byte alone is kept here, while write() puts the full 16 bits into the same map.
        bridge_[reg] = uint16_t(value & 0xFF);
        reportLocked(notify, g);
    }
    if (notify) notify(g);
}

// bridgeGeometryLocked() wants this size to equal the bridge's size registers, so the two may come
// in either order; the last to agree can bring the report.
void SimSensor::bridgeFormat(uint16_t width, uint16_t height) {
    GeometryListener notify;
    FrameGeometry g;
    {
        std::lock_guard lock(mutex_);
        formatWidth_ = width;
        formatHeight_ = height;
        reportLocked(notify, g);
    }
    if (notify) notify(g);
}

void SimSensor::bridgeState(uint16_t state) {
    std::lock_guard lock(mutex_);
    bridgeState_ = state;
}

uint16_t SimSensor::bridgeStateNow() const {
    std::lock_guard lock(mutex_);
    return bridgeState_;
}

uint16_t SimSensor::bridgeReg(uint16_t reg) const {
    std::lock_guard lock(mutex_);
    auto it = bridge_.find(reg);
    return it == bridge_.end() ? 0 : it->second;
}

uint16_t SimSensor::regLocked(uint16_t r) const {
    // A written value wins over the power-up value; a register with neither reads 0.
    if (auto it = regs_.find(r); it != regs_.end()) return it->second;
    auto it = powerUp_.find(r);
    return it == powerUp_.end() ? 0 : it->second;
}

uint16_t SimSensor::reg(uint16_t r) const {
    std::lock_guard lock(mutex_);
    return regLocked(r);
}

bool SimSensor::written(uint16_t r) const {
    std::lock_guard lock(mutex_);
    return regs_.count(r) != 0;
}

std::vector<std::pair<uint16_t, uint16_t>> SimSensor::writes() const {
    std::lock_guard lock(mutex_);
    return log_;
}

void SimSensor::clearWrites() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

bool SimSensor::streaming() const {
    std::lock_guard lock(mutex_);
    return streaming_;
}

uint32_t SimSensor::chipIdReads() const {
    std::lock_guard lock(mutex_);
    return chipIdReads_;
}

void SimSensor::setChipIdSilent(bool silent) {
    std::lock_guard lock(mutex_);
    chipIdSilent_ = silent;
}

// The raw register 0, not a pixel count: geometryLocked() turns 318 into (318 + 2) x 4 = 1280
// columns.
uint16_t SimSensor::bridgeColumns() const {
    std::lock_guard lock(mutex_);
    auto it = bridge_.find(0);
    return it == bridge_.end() ? 0 : it->second;
}

FrameGeometry SimSensor::frameGeometry() const {
    std::lock_guard lock(mutex_);
    return geometryLocked();
}

bool SimSensor::startedUnprogrammed() const {
    std::lock_guard lock(mutex_);
    return startedUnprogrammed_;
}

FrameGeometry SimSensor::geometryLocked() const {
    FrameGeometry g;
    g.trailerBytes = spec_.trailerBytes;
    // Comes before the switch, as a Mode16 sensor behind a bridge is judged by what the bridge
    // delivers, not by its own output alone.
    if (spec_.bridge) return bridgeGeometryLocked();
    if (spec_.dialect == Dialect::Sony) return sonyGeometryLocked();
    // Looks at regs_ alone, so a size left at its power-up value does not count as programmed.
    auto has = [&](std::initializer_list<uint16_t> rs) {
        return std::all_of(rs.begin(), rs.end(), [&](uint16_t r) { return regs_.count(r) != 0; });
    };
    switch (spec_.dialect) {
    case Dialect::Wide16: {
        namespace w = sr::wide16;
        if (!has({w::kRowStart, w::kColStart, w::kRowEnd, w::kColEnd})) return g;
        // Both ends are included: 0 to 1279 gives 1280. Signed numbers let an end before its start
        // show as zero or less instead of a huge width.
        const int32_t cols = int32_t(regLocked(w::kColEnd)) - regLocked(w::kColStart) + 1;
        const int32_t rows = int32_t(regLocked(w::kRowEnd)) - regLocked(w::kRowStart) + 1;
        if (cols <= 0 || rows <= 0) return g;
        // Increments are not looked at when binning. A span of 1282 gives 641, cut to 640.
        if (regLocked(w::kBinning) == w::kBinning2x2) {
            // Binned output keeps whole colour quads: half the span, even.
            g.width = uint32_t(cols) / 2 & ~1u;
            g.height = uint32_t(rows) / 2 & ~1u;
            g.binning = 2;
            break;
        }
        // Increment 3 reads one pair of every four; a partial group still yields its pair.
        auto count = [](uint32_t span, uint16_t inc) { return inc == 3 ? (span + 3) / 4 * 2 : span; };
        // With increment 3 a span of 1280 gives 640, and 1281 gives 642.
        const uint16_t colInc = regLocked(w::kColIncrement), rowInc = regLocked(w::kRowIncrement);
        g.width = count(uint32_t(cols), colInc);
        g.height = count(uint32_t(rows), rowInc);
        g.skip = colInc == 3 ? 2 : 1;
        break;
    }
    case Dialect::Pll8: {
        namespace p = sr::pll8;
        if (!has({p::kRowSize, p::kColSize})) return g;
        const uint16_t rowMode = regLocked(p::kRowMode), colMode = regLocked(p::kColMode);
        // The factor is stored less one, so a mode field of 1 halves the frame. Sizes are stored
        // less one as well: 2591 gives 2592 / 2 = 1296.
        const uint32_t fr = (rowMode & p::kModeFactorMask) + 1u, fc = (colMode & p::kModeFactorMask) + 1u;
        g.width = (regLocked(p::kColSize) + 1u) / fc;
        g.height = (regLocked(p::kRowSize) + 1u) / fr;
        if (colMode & p::kModeBinMask) g.binning = uint8_t(fc);
        else g.skip = uint8_t(fc);
        break;
    }
    case Dialect::Mode16: {
        namespace m = sr::mode16;
        if (!has({m::kOutWidth, m::kOutHeight})) return g;
        g.width = regLocked(m::kOutWidth);
        g.height = regLocked(m::kOutHeight);
        if (up::isSecondSensorVariant(pid_)) {
            // The bridge passes (register 0 + 2) x 4 columns of the sensor's output.
            auto it = bridge_.find(0);
            if (it != bridge_.end()) g.width = std::min<uint32_t>(g.width, (it->second + 2u) * 4u);
        }
        // A crop can narrow the frame but not widen it, and a negative or too large resolution
        // number means no crop.
        if (cropResolution_ >= 0 && size_t(cropResolution_) < spec_.cropWidths.size())
            g.width = std::min(g.width, spec_.cropWidths[size_t(cropResolution_)]);
        const uint16_t mode = regLocked(m::kReadMode);
        // Step counts of 0, 1, 3 and 7 give factors 1, 1, 2 and 4. The size is not divided by the
        // factor, since the output registers already hold the final size.
        const uint32_t k = (mode & m::kReadModeKMask) / m::kReadModeStep;
        const uint8_t factor = uint8_t(k ? (k + 1) / 2 : 1);
        if (mode & spec_.binningBit) g.binning = factor;
        else g.skip = factor;
        break;
    }
    case Dialect::Mono8: {
        namespace m = sr::mono8;
        if (!has({m::kRowSize, m::kColSize})) return g;
        g.width = regLocked(m::kColSize) + 1u;
        g.height = regLocked(m::kRowSize) + 1u;
        break;
    }
    case Dialect::Paged8: {
        namespace p = sr::paged8;
        if (!has({p::kRowSize, p::kColSize})) return g;
        const uint16_t mode = regLocked(p::kReadMode);
        // Skip by 4 wins if both bits are set. The size registers hold the full count here: 1600
        // with skip 2 gives 800.
        const uint32_t f = (mode & p::kSkip4) ? 4 : (mode & p::kSkip2) ? 2 : 1;
        g.width = regLocked(p::kColSize) / f;
        g.height = regLocked(p::kRowSize) / f;
        g.skip = uint8_t(f);
        break;
    }
    case Dialect::Split16: // only behind a bridge
    case Dialect::Sony: return g;
    case Dialect::Byte16: {
        namespace b = sr::byte16;
        if (!has({b::kOutWidthHigh, b::kOutWidthLow, b::kOutHeightHigh, b::kOutHeightLow})) return g;
        g.width = uint32_t(regLocked(b::kOutWidthHigh)) << 8 | regLocked(b::kOutWidthLow);
        g.height = uint32_t(regLocked(b::kOutHeightHigh)) << 8 | regLocked(b::kOutHeightLow);
        break;
    }
    }
    g.programmed = g.width != 0 && g.height != 0;
    return g;
}

// Behind a bridge the frame is what the bridge delivers: the size of its
// format request, once its own size and crop registers agree with it, the
// sensor streams and its output covers the crop and the frame.
FrameGeometry SimSensor::bridgeGeometryLocked() const {
    namespace b = sr::bridge;
    FrameGeometry g;
    auto br = [&](uint16_t low, uint16_t high) {
        auto l = bridge_.find(low), h = bridge_.find(high);
        return uint32_t(l == bridge_.end() ? 0 : l->second) | uint32_t(h == bridge_.end() ? 0 : h->second) << 8;
    };
    const uint32_t w = br(b::kWidthLow, b::kWidthHigh), h = br(b::kHeightLow, b::kHeightHigh);
    const uint32_t cropX = br(b::kCropColLow, b::kCropColHigh), cropY = br(b::kCropRowLow, b::kCropRowHigh);
    uint32_t outW = 0, outH = 0;
    bool streaming = false;
    if (spec_.dialect == Dialect::Mode16) {
        namespace m = sr::mode16;
        outW = regLocked(m::kOutWidth);
        outH = regLocked(m::kOutHeight);
        streaming = regLocked(m::kControl) & m::kControlStreamBit;
        const uint16_t mode = regLocked(m::kReadMode);
        // Same reading of the mode as in geometryLocked(); the two must stay in step.
        const uint32_t k = (mode & m::kReadModeKMask) / m::kReadModeStep;
        const uint8_t factor = uint8_t(k ? (k + 1) / 2 : 1);
        if (mode & spec_.binningBit) g.binning = factor;
        else g.skip = factor;
    } else {
        namespace s = sr::split16;
        auto pair = [&](uint16_t r) { return uint32_t(regLocked(r)) << 8 | regLocked(uint16_t(r + 1)); };
        outW = pair(s::kOutWidth);
        outH = pair(s::kOutHeight);
        streaming = regLocked(s::kMode) == 1;
        // The high half of 0x0901's low byte is the factor, so 0x22 means 2; 0 counts as 1.
        if (regLocked(0x0900) == 1) g.binning = uint8_t(std::max(1, regLocked(0x0901) >> 4));
    }
    // The crop must fit the sensor's output: an offset of 16 with 640 columns needs at least 656.
    // On failure g carries binning or skip but no size.
    if (!streaming || !w || !h || w != formatWidth_ || h != formatHeight_ || cropX + w > outW || cropY + h > outH)
        return g;
    g.width = w;
    g.height = h;
    g.programmed = true;
    return g;
}

// ---- The Sony control logic -------------------------------------------------

namespace {
// Device registers of the two control-logic maps the sensor model reads.
constexpr uint16_t kHighBits = 0x0200;
constexpr uint16_t kCountA = 0x0A00;                            // CModel24, 26: frame count
constexpr uint16_t kWidthA = 0xA200, kHeightA = 0xA400, kModeA = 0x2000;
constexpr uint16_t kRunB = 0x0100;                              // CModel25: run control
constexpr uint16_t kWidthB = 0x0800, kHeightB = 0x0900;
constexpr uint16_t kTriggerOn = 0xEC00, kTriggerCount = 0xEC03, kTriggerPulse = 0xEC0A;
// As a count or run value this asks for frames without end, handed on as -1.
constexpr uint16_t kFree = 0xFFFF;
} // namespace

// Runs are gathered under the lock and handed out after it, with the geometry first, so that a run
// starts with the new frame size known. In each pair -1 means free running, 0 stop, and a positive
// number a count; the flag is true for a software trigger's count.
void SimSensor::sonyWrite(uint8_t request, uint16_t reg, uint16_t value) {
    GeometryListener notify;
    FrameGeometry g;
    std::vector<std::pair<int64_t, bool>> runs;
    RunListener run;
    {
        std::lock_guard lock(mutex_);
        if (request == up::kReqRegWrite) {
            log_.emplace_back(reg, value);
            sonyWriteLocked(reg, value, runs);
        } else if (request == up::kReqBank2Write && spec_.sonyModel == 27) {
            sensor16Locked(reg, value, runs);
        } else {
            return;
        }
        reportLocked(notify, g);
        run = runListener_;
    }
    if (notify) notify(g);
    if (run)
        for (auto [frames, add] : runs) run(frames, add);
}

void SimSensor::sensor16Locked(uint16_t reg, uint16_t value, std::vector<std::pair<int64_t, bool>>& runs) {
    sensor16_[reg] = uint16_t(value & 0xFF);
    // The standby register: 0 operates (frames run free), anything else stops.
    if (reg == 0x3000) runs.push_back({value == 0 ? -1 : 0, false});
}

void SimSensor::sonyWriteLocked(uint16_t reg, uint16_t value, std::vector<std::pair<int64_t, bool>>& runs) {
    // Read before the store, because the trigger below looks for a change from 0.
    const uint16_t before = regLocked(reg);
    regs_[reg] = value;
    // A write to this range carries a sensor register: the low byte of reg is the page, the high
    // byte of value the register, its low byte the data. Writing 0x1534 to 0x1002 stores 0x34
    // under 0x0215, the key sonySensorReg() takes.
    if (reg >= 0x1000 && reg <= 0x10FF) port_[uint16_t((reg & 0xFF) << 8 | value >> 8)] = uint16_t(value & 0xFF);
    switch (spec_.sonyModel) {
    case 24:
    case 26:
        if (reg == kCountA) runs.push_back({value == kFree ? -1 : int64_t(value), false});
        break;
    case 25: {
        // The run control stops the frames; in trigger mode the I/O lines
        // release them (sim/usb/SimIoLines), or without those a rising edge
        // of the software pulse releases the trigger count.
        const bool trigger = regLocked(kTriggerOn) != 0;
        // Either register settles the run anew from both, so they may come in either order. kRunB
        // at 0xFFFF gives -1 with the trigger off; turning the trigger on then gives 0, unless the
        // I/O lines do the triggering.
        if (reg == kRunB || reg == kTriggerOn) {
            const bool free = regLocked(kRunB) == kFree && !trigger;
            runs.push_back({free || (trigger && ioLineTriggers_) ? -1 : 0, false});
        }
        // Writing a nonzero value twice fires once: the host has to write 0 in between. A count of
        // 0 releases one frame.
        if (!ioLineTriggers_ && trigger && reg == kTriggerPulse && before == 0 && value != 0)
            runs.push_back({std::max<uint16_t>(regLocked(kTriggerCount), 1), true});
        break;
    }
    default: break;
    }
}

void SimSensor::bulkTriple(uint16_t target, uint16_t reg, uint16_t value) {
    // target picks the register set: 0x02BA takes the ordinary path, 0x0134 goes to sensor16_ on
    // model 27; others are dropped.
    if (target == 0x02BA) {
        sonyWrite(up::kReqRegWrite, reg, value);
        return;
    }
    if (target != 0x0134 || spec_.sonyModel != 27) return;
    std::vector<std::pair<int64_t, bool>> runs;
    RunListener run;
    {
        std::lock_guard lock(mutex_);
        log_.emplace_back(reg, value);
        sensor16Locked(reg, value, runs);
        run = runListener_;
    }
    if (run)
        for (auto [frames, add] : runs) run(frames, add);
}

void SimSensor::setIoLineTriggers(bool on) {
    std::lock_guard lock(mutex_);
    // Takes effect at the next write to a run or trigger register; nothing is sent to the run
    // listener here.
    ioLineTriggers_ = on;
}

void SimSensor::setRunListener(RunListener listener) {
    std::lock_guard lock(mutex_);
    runListener_ = std::move(listener);
}

// Returns false, with value untouched, for a register it does not model or a sensor of another
// dialect.
bool SimSensor::deviceRead(uint16_t reg, uint16_t* value) {
    std::lock_guard lock(mutex_);
    if (spec_.dialect != Dialect::Sony) return false;
    const bool second = spec_.sonyModel == 25 || spec_.sonyModel == 27;
    // The second map keeps the cooler's switch, target and temperature at other addresses.
    // Temperatures are in tenths of a degree, so 250 is 25.0.
    const bool tec = regLocked(second ? 0x4200 : 0x2700) != 0;
    if (reg == spec_.chipIdRegister) {
        ++chipIdReads_;
        *value = chipIdSilent_ ? 0 : spec_.chipId;
    } else if (reg == 0xFEFF || reg == 0xFE00) {
        *value = spec_.fpgaVersion;
    } else if (reg == (second ? 0x4000 : 0x6000)) {
        // The cooler holds its target; without it the sensor sits at 25.0 degrees.
        *value = tec ? regLocked(second ? 0x4300 : 0x2600) : 250;
    } else if (reg == 0x4600 || reg == 0x7200) {
        *value = tec ? 1500 : 0;
    } else {
        return false;
    }
    return true;
}

void SimSensor::setFailingRead(int32_t reg) {
    std::lock_guard lock(mutex_);
    failingRead_ = reg;
}

bool SimSensor::readFails(uint16_t reg) const {
    std::lock_guard lock(mutex_);
    return failingRead_ == int32_t(reg);
}

uint16_t SimSensor::sonySensorReg(uint16_t pageReg) const {
    std::lock_guard lock(mutex_);
    auto it = port_.find(pageReg);
    return it == port_.end() ? 0 : it->second;
}

uint16_t SimSensor::sensor16(uint16_t reg) const {
    std::lock_guard lock(mutex_);
    auto it = sensor16_.find(reg);
    return it == sensor16_.end() ? 0 : it->second;
}

uint32_t SimSensor::framesFinished() const {
    std::lock_guard lock(mutex_);
    return frameSeq_ - 0x10000;
}

// The trailer: a sequence number and the time stamp in the camera's ticks.
void SimSensor::finishFrame(uint8_t* data, uint32_t size) {
    std::lock_guard lock(mutex_);
    if (spec_.dialect != Dialect::Sony) return;
    const uint32_t seq = frameSeq_++;
    // Distance of the sequence number from the end of the frame; 0 leaves the frame as it is. rate
    // is in ticks per microsecond: 100.04 makes 100040 ticks a millisecond.
    uint32_t seqFromEnd = 0;
    double rate = 0;
    switch (spec_.sonyModel) {
    case 25: seqFromEnd = 20, rate = 100.04; break;
    case 26:
        if (spec_.fpgaVersion >= 0x201 && spec_.fpgaVersion <= 0xFFF)
            seqFromEnd = 4, rate = spec_.fpgaVersion >= 0x500 ? 98.18 : 85.092;
        break;
    case 27: seqFromEnd = 4, rate = 102.86; break;
    default: break;
    }
    // A frame too short for its trailer is left alone; 20 bytes is the farthest back the code
    // below writes.
    if (!seqFromEnd || size < geometryLocked().trailerBytes || size < 20) return;
    // Two frames drawn within one millisecond of the clock still get rising stamps.
    const uint64_t ticks = std::max(uint64_t(double(plat::nowMs()) * 1000.0 * rate), lastTicks_ + uint64_t(rate * 1000));
    lastTicks_ = ticks;
    // Low byte first. The ticks fill size - 12 to size - 5, which keeps them clear of a number at
    // size - 20 or size - 4.
    for (int i = 0; i < 4; ++i) data[size - seqFromEnd + i] = uint8_t(seq >> (8 * i));
    for (int i = 0; i < 8; ++i) data[size - 12 + i] = uint8_t(ticks >> (8 * i));
}

FrameGeometry SimSensor::sonyGeometryLocked() const {
    FrameGeometry g;
    const uint8_t m = spec_.sonyModel;
    const bool second = m == 25 || m == 27;
    const uint16_t wr = second ? kWidthB : kWidthA, hr = second ? kHeightB : kHeightA;
    if (!regs_.count(wr) || !regs_.count(hr)) return g;
    uint32_t unit = 4;
    // Older FPGAs of CModel26 take the window width in other units per mode.
    if (m == 26 && !(spec_.fpgaVersion >= 0x204 && spec_.fpgaVersion <= 0xFFF)) {
        // A width register of 100 gives 1000 columns in mode 0, 600 in mode 1 and 400 in the
        // others.
        const uint16_t mode = regLocked(kModeA);
        unit = mode == 0 ? 10 : mode == 1 ? 6 : 4;
    }
    g.width = uint32_t(regLocked(wr)) * unit;
    g.height = regLocked(hr);
    g.bitDepth = regLocked(kHighBits) ? 12 : 8;
    // This limit differs from the one for width units: on model 26, versions 0x201 to 0x203 have
    // the 60-byte trailer but still the per-mode units.
    const bool newFpga = spec_.fpgaVersion >= 0x201 && spec_.fpgaVersion <= 0xFFF;
    g.trailerBytes = m == 24 ? 20 : m == 25 ? 68 : m == 26 ? (newFpga ? 60 : 52) : 60;
    const uint16_t modeReg = second ? 0x0400 : kModeA;
    const uint16_t mode = regLocked(modeReg);
    // The read-out modes bin 2 x 2 and 3 x 3 (CModel24's mode 1 is a crop).
    if (m == 24) g.binning = uint8_t(mode == 2 ? 2 : mode == 3 ? 3 : 1);
    else g.binning = uint8_t(mode == 1 ? 2 : mode == 2 ? 3 : 1);
    g.programmed = g.width && g.height;
    return g;
}

} // namespace zedra::sim
