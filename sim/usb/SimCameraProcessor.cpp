/*
 * Models what register writes and bulk requests do to a camera's image processor: its gamma table,
 * its level-range record and a cooler with a sensor temperature. The model row fixes the bit depth
 * and the cooling layout, which decide how later requests are decoded. The temperature is computed
 * on demand, in one exponential step from the last time it was brought up to date, so callers must
 * pass times that never go back.
 */
#include "sim/usb/SimCameraProcessor.h"
#include "sdk/usb/CameraRows.h"
#include "sdk/usb/IspRegisters.h"
#include "sdk/usb/ModelTable.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace zedra::sim {

namespace ir = zedra::ispreg;

namespace {
// The cooler holds at most this far below the ambient temperature, less
// without its fan; it settles with these time constants (seconds).
constexpr double kMaxDeltaFan = 40.0, kMaxDeltaNoFan = 15.0;
constexpr double kTauCooling = 20.0, kTauWarming = 40.0;
} // namespace

SimCameraProcessor::SimCameraProcessor(int row)
{
    for (const auto& r : models::kCameraRows) {
        if (r.row != row) continue;
        const uint64_t f = r.flag;
        // Tested from the deepest down, so a row with several depth flags gets the largest.
        depth_ = (f & mflag::bit(15)) ? 16 : (f & mflag::bit(14)) ? 14 : (f & (mflag::bit(13) | mflag::bit(53))) ? 12
                 : (f & mflag::bit(12)) ? 10 : 8;
        // Class 24 keeps its cooling registers in the first layout, class 25 in the second.
        if (f & mflag::kTec) cooling_ = r.cls == 24 ? 1 : r.cls == 25 ? 2 : 0;
    }
    // One entry per sample value, 4096 at 12 bits, starting as the identity; the depth must be
    // known by now.
    gamma_.assign(size_t(1) << depth_, 0);
    for (size_t i = 0; i < gamma_.size(); ++i) gamma_[i] = uint16_t(i);
}

void SimCameraProcessor::advance(uint64_t nowMs, double ambientC)
{
    // The first call has no earlier time to measure from, so the sensor starts at ambient.
    if (!tempC_) {
        tempC_ = ambientC;
        tempMs_ = nowMs;
        return;
    }
    const double dt = double(nowMs - tempMs_) / 1000.0;
    tempMs_ = nowMs;
    double goal = ambientC, tau = kTauWarming;
    if (coolerOn_) {
        // With ambient 25 and a target of -100 tenths, the goal is -10 with the fan on, but only
        // 10 without it.
        goal = std::max(target_ / 10.0, ambientC - (fanOn_ ? kMaxDeltaFan : kMaxDeltaNoFan));
        tau = kTauCooling;
    }
    *tempC_ += (goal - *tempC_) * (1.0 - std::exp(-dt / tau));
}

double SimCameraProcessor::temperatureC(uint64_t nowMs, double ambientC)
{
    advance(nowMs, ambientC);
    return *tempC_;
}

void SimCameraProcessor::write(uint16_t reg, uint16_t value, uint64_t nowMs, double ambientC)
{
    if (!cooling_) return;
    // The temperature so far follows the old settings.
    advance(nowMs, ambientC);
    if (cooling_ == 1) {
        namespace c = ir::cool1;
        // The target is signed tenths of a degree: 0xFF9C means -100, or -10.0.
        if (reg == c::kTarget) target_ = int16_t(value);
        else if (reg == c::kPower) coolerOn_ = value != 0;
        else if (reg == c::kFanOn) fanOn_ = true;
        else if (reg == c::kFanOff) fanOn_ = false;
        else if (reg == c::kAllOff) fanOn_ = coolerOn_ = false;
    } else {
        namespace c = ir::cool2;
        if (reg == c::kTarget) target_ = int16_t(value);
        else if (reg == c::kPower) coolerOn_ = value != 0;
        else if (reg == c::kFanOn) fanOn_ = true;
        else if (reg == c::kFanOff) fanOn_ = false;
        else if (reg == c::kAllOff) fanOn_ = coolerOn_ = false;
        else if (reg == c::kHeaterOn) heaterOn_ = value != 0;
        else if (reg == c::kHeaterValue) heaterValue_ = value;
    }
}

std::optional<uint16_t> SimCameraProcessor::read(uint16_t reg, uint64_t nowMs, double ambientC)
{
    const uint16_t temp = cooling_ == 1 ? ir::cool1::kTemperature : ir::cool2::kTemperature;
    if (!cooling_ || reg != temp) return std::nullopt;
    return uint16_t(int16_t(std::lround(temperatureC(nowMs, ambientC) * 10)));
}

void SimCameraProcessor::gammaBlock(uint16_t index, const uint8_t* data, uint32_t length)
{
    // A lower index would turn into a huge block number in the unsigned conversion.
    if (index < ir::kGamma) return;
    // A 16-bit table numbers its blocks one by one, a shallower one in steps of 512.
    const uint32_t block = depth_ == 16 ? uint32_t(index - ir::kGamma) : uint32_t(index - ir::kGamma) / 512;
    const size_t first = size_t(block) * ir::kGammaBlockEntries;
    const size_t n = std::min<size_t>(length / 2, ir::kGammaBlockEntries);
    // Entries past the end of the table are dropped.
    for (size_t i = 0; i < n && first + i < gamma_.size(); ++i)
        gamma_[first + i] = uint16_t(data[2 * i] | data[2 * i + 1] << 8);
    ++gammaBlocks_;
}

void SimCameraProcessor::bulk(const uint8_t* data, uint32_t length)
{
    // A request of another length leaves the last record in place.
    if (length != 4 * ir::kLevelRangePairs) return;
    std::array<std::pair<uint16_t, uint16_t>, 17> rec;
    for (uint32_t k = 0; k < ir::kLevelRangePairs; ++k)
        rec[k] = {uint16_t(data[4 * k] | data[4 * k + 1] << 8), uint16_t(data[4 * k + 2] | data[4 * k + 3] << 8)};
    levelRange_ = rec;
}

} // namespace zedra::sim
