#include "sim/usb/SimSensor.h"
#include "sdk/usb/ModelIds.h"
#include <algorithm>

namespace zedra::sim {

namespace {
constexpr uint16_t kChipId = 0x2E51; // high byte 0x2E: the 4096-column sensor
} // namespace

std::unique_ptr<SimSensor> SimSensor::forRow(int row, uint16_t pid, uint16_t revision) {
    // Devices of USB revision 3 and later send one byte after each frame.
    const uint32_t tail = revision >= 3 ? 1 : 0;
    switch (row) {
    case 5:
    case 6: return std::make_unique<SimSensor>(Dialect::Wide16, pid, revision, false, tail);
    case 7:
    case 8: return std::make_unique<SimSensor>(Dialect::Pll8, pid, revision, false, tail);
    case 11:
    case 12:
    case 15:
    case 16: return std::make_unique<SimSensor>(Dialect::Mode16, pid, revision, false, tail);
    case 19:
    case 20: return std::make_unique<SimSensor>(Dialect::Mode16, pid, revision, true, 0);
    case 35: return std::make_unique<SimSensor>(Dialect::Mono8, pid, revision, false, 0);
    default: return nullptr;
    }
}

SimSensor::SimSensor(Dialect dialect, uint16_t pid, uint16_t revision, bool chipId, uint32_t trailerBytes)
    : dialect_(dialect), pid_(pid), revision_(revision), chipId_(chipId), trailer_(trailerBytes) {}

void SimSensor::write(uint8_t request, uint16_t reg, uint16_t value) {
    GeometryListener notify;
    FrameGeometry g;
    {
        std::lock_guard lock(mutex_);
        if (request == 0x0D) { // the bridge between sensor and USB
            bridge_[reg] = value;
        } else if (request == writeRequest()) {
            regs_[reg] = value;
            log_.emplace_back(reg, value);
        } else {
            return;
        }
        g = geometryLocked();
        const bool changed = g.programmed && (g.width != reported_.width || g.height != reported_.height ||
                                              g.bitDepth != reported_.bitDepth || g.trailerBytes != reported_.trailerBytes);
        if (changed) {
            reported_ = g;
            notify = listener_;
        }
    }
    if (notify) notify(g);
}

void SimSensor::setGeometryListener(GeometryListener listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

int SimSensor::chipIdRead(uint8_t* data, uint16_t length) {
    std::lock_guard lock(mutex_);
    if (!chipId_) return -1;
    ++chipIdReads_;
    const uint16_t id = chipIdSilent_ ? 0 : kChipId;
    const uint8_t bytes[3] = {uint8_t(id >> 8), uint8_t(id), 0};
    const int n = std::min<int>(length, 3);
    std::copy(bytes, bytes + n, data);
    return n;
}

void SimSensor::streamStart() {
    std::lock_guard lock(mutex_);
    streaming_ = true;
    if (!geometryLocked().programmed) startedUnprogrammed_ = true;
}

void SimSensor::legacyStart() {
    {
        std::lock_guard lock(mutex_);
        if (dialect_ == Dialect::Mode16 && usbproto::isSecondSensorVariant(pid_) && !geometryLocked().programmed) return;
    }
    streamStart();
}

void SimSensor::streamStop() {
    std::lock_guard lock(mutex_);
    streaming_ = false;
}

uint16_t SimSensor::regLocked(uint16_t r) const {
    auto it = regs_.find(r);
    return it == regs_.end() ? 0 : it->second;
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
    g.trailerBytes = trailer_;
    auto has = [&](std::initializer_list<uint16_t> rs) {
        return std::all_of(rs.begin(), rs.end(), [&](uint16_t r) { return regs_.count(r) != 0; });
    };
    switch (dialect_) {
    case Dialect::Wide16: {
        if (!has({0x3002, 0x3004, 0x3006, 0x3008})) return g;
        // Increment 3 reads one pair of every four; a partial group still yields its pair.
        auto count = [](uint32_t span, uint16_t inc) { return inc == 3 ? (span + 3) / 4 * 2 : span; };
        const uint16_t colInc = regLocked(0x30A2), rowInc = regLocked(0x30A6);
        const int32_t cols = int32_t(regLocked(0x3008)) - regLocked(0x3004) + 1;
        const int32_t rows = int32_t(regLocked(0x3006)) - regLocked(0x3002) + 1;
        if (cols <= 0 || rows <= 0) return g;
        g.width = count(uint32_t(cols), colInc);
        g.height = count(uint32_t(rows), rowInc);
        g.skip = colInc == 3 ? 2 : 1;
        break;
    }
    case Dialect::Pll8: {
        if (!has({0x03, 0x04})) return g;
        const uint16_t rowMode = regLocked(0x22), colMode = regLocked(0x23);
        const uint32_t fr = (rowMode & 0xF) + 1u, fc = (colMode & 0xF) + 1u;
        g.width = (regLocked(0x04) + 1u) / fc;
        g.height = (regLocked(0x03) + 1u) / fr;
        if (colMode & 0xF0) g.binning = uint8_t(fc);
        else g.skip = uint8_t(fc);
        break;
    }
    case Dialect::Mode16: {
        if (!has({0x034C, 0x034E})) return g;
        g.width = regLocked(0x034C);
        g.height = regLocked(0x034E);
        if (usbproto::isSecondSensorVariant(pid_)) {
            // The bridge passes (register 0 + 2) x 4 columns of the sensor's output.
            auto it = bridge_.find(0);
            if (it != bridge_.end()) g.width = std::min<uint32_t>(g.width, (it->second + 2u) * 4u);
        }
        const uint16_t mode = regLocked(0x3040);
        const uint32_t k = mode >= 0x200 ? ((mode & 0x3FF) - 0x200) / 65 : 1;
        const uint8_t factor = uint8_t((k + 1) / 2);
        if (mode & 0x400) g.binning = factor;
        else g.skip = factor;
        break;
    }
    case Dialect::Mono8:
        if (!has({0x03, 0x04})) return g;
        g.width = regLocked(0x04) + 1u;
        g.height = regLocked(0x03) + 1u;
        break;
    }
    g.programmed = g.width != 0 && g.height != 0;
    return g;
}

} // namespace zedra::sim
