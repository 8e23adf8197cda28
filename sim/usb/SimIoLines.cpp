/*
 * Models a camera's I/O logic as a map of written registers plus input levels and counters, all
 * guarded by one mutex. Host writes and outside input changes both end in the same trigger step,
 * which returns the number of frames to expose, and the caller has to pass that number on. Reads
 * are answered from the counters and levels where a register has a live meaning, and otherwise
 * from the last written value. Exposed frames come back in as pulses counted on the output lines.
 */
#include "sim/usb/SimIoLines.h"

namespace zedra::sim {

namespace {
constexpr uint16_t kTriggerOn = 0xEC00, kSource = 0xEC01, kActivation = 0xEC02, kFramesPerTrigger = 0xEC03;
constexpr uint16_t kDirection = 0xEC04, kSelector3 = 0xEC07, kSelector4 = 0xEC09, kSoftwarePulse = 0xEC0A;
constexpr uint16_t kOutputMode = 0xEC19, kUserOutput = 0xEC22, kInvert = 0xEC23, kCounterReset = 0xEC27;
constexpr uint16_t kMix = 0xEC29;
constexpr uint16_t kDebounce[3] = {0xEC0B, 0xEC0D, 0xEC0F};
constexpr uint8_t kSoftwareSource = 5;
constexpr uint16_t kModeExposure = 1, kModeStrobe = 2, kModeUser = 3;
// The inverse of inputIndex(); the two must agree.
constexpr uint32_t kLineOfIndex[3] = {0, 2, 3};
} // namespace

// Takes no lock: callers already hold m_, which is not recursive. A register never written reads
// as 0.
uint16_t SimIoLines::reg(uint16_t r) const
{
    auto it = regs_.find(r);
    return it == regs_.end() ? 0 : it->second;
}

uint16_t SimIoLines::written(uint16_t r) const
{
    std::lock_guard lock(m_);
    return reg(r);
}

bool SimIoLines::triggerMode() const
{
    std::lock_guard lock(m_);
    return reg(kTriggerOn) & 1;
}

bool SimIoLines::isOutput(uint32_t line) const
{
    if (line == 1) return true;
    if (line == 2 || line == 3) return (reg(kDirection) >> (line - 2)) & 1;
    return false;
}

// Counts triggers, not frames: one trigger worth 4 frames adds 1 here and returns 4.
uint32_t SimIoLines::fire()
{
    ++effective_;
    const uint16_t frames = reg(kFramesPerTrigger);
    return frames ? frames : 1;
}

uint32_t SimIoLines::write(uint16_t r, uint16_t value)
{
    std::lock_guard lock(m_);
    // Read before the store, since the checks below need the old value to see a 0 to 1 change.
    // Writing 1 twice in a row acts once.
    const uint16_t before = reg(r);
    regs_[r] = value;
    if (r == kCounterReset && value == 1 && before == 0) {
        raw_ = {};
        debounced_ = {};
        effective_ = 0;
    }
    // The software pulse fires on its rising edge.
    if (r == kSoftwarePulse && value == 1 && before == 0 && (reg(kTriggerOn) & 1) &&
        (reg(kSource) == kSoftwareSource || reg(kMix) == 1))
        return fire();
    return 0;
}

uint16_t SimIoLines::read(uint16_t r) const
{
    std::lock_guard lock(m_);
    // The special registers are tested before the general mirror below, which would otherwise
    // answer them with the written value.
    if (r >= 0xEA80 && r <= 0xEA82) return raw_[r - 0xEA80];
    if (r >= 0xEA83 && r <= 0xEA85) return debounced_[r - 0xEA83];
    if (r == 0xEA86) return effective_;
    if (r == 0xEA22) {
        uint16_t v = 0;
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t line = k + 1;
            const bool bit = isOutput(line) ? (reg(kUserOutput) >> k) & 1 : !level_[line];
            v |= uint16_t(bit) << k;
        }
        return v;
    }
    if (r == 0xEA4B) {
        uint16_t v = 0;
        for (uint32_t i = 0; i < 3; ++i)
            if (!isOutput(kLineOfIndex[i]) && level_[kLineOfIndex[i]]) v |= uint16_t(1u << i);
        return v;
    }
    if (r >= 0xEA00 && r <= 0xEAFF) return reg(uint16_t(r + 0x200));
    return 0;
}

// The raw counter moves before the debounce check, and both counters run with trigger mode off
// too; only the trigger itself depends on the mode and source.
uint32_t SimIoLines::edge(uint32_t line, bool high, bool debounced)
{
    const int i = inputIndex(line);
    if (i < 0) return 0;
    const uint16_t activation = reg(kActivation);
    const bool rising = activation == 0 || activation == 2;
    if (high != rising) return 0;
    ++raw_[i];
    if (!debounced) return 0;
    ++debounced_[i];
    if (!(reg(kTriggerOn) & 1)) return 0;
    const uint16_t source = reg(kSource);
    int sourceIndex = source <= 2 ? source : -1;
    if (source == 3 || source == 4) {
        const uint16_t sel = reg(source == 3 ? kSelector3 : kSelector4);
        sourceIndex = sel <= 2 ? sel : -1;
    }
    return sourceIndex == i ? fire() : 0;
}

uint32_t SimIoLines::setInput(uint32_t line, bool high)
{
    std::lock_guard lock(m_);
    // Driving a line to the level it already has makes no edge. The index check also keeps level_
    // within its four entries.
    if (line >= lines_ || inputIndex(line) < 0 || isOutput(line) || level_[line] == high) return 0;
    level_[line] = high;
    return edge(line, high, true); // a level held outlasts any debounce time
}

uint32_t SimIoLines::pulse(uint32_t line, uint32_t widthUs)
{
    std::lock_guard lock(m_);
    const int i = inputIndex(line);
    if (line >= lines_ || i < 0 || isOutput(line) || level_[line]) return 0;
    // A pulse shorter than the debounce time never reaches the logic.
    const bool debounced = widthUs >= reg(kDebounce[i]);
    // Only one of the two edges matches the activation, so a pulse fires at most one trigger. The
    // stored level stays low throughout.
    return edge(line, true, debounced) + edge(line, false, debounced);
}

bool SimIoLines::outputHigh(uint32_t line) const
{
    std::lock_guard lock(m_);
    if (line < 1 || line > 3 || !isOutput(line)) return false;
    const uint32_t k = line - 1;
    // User bits are stored inverted: in mode 3 a 0 bit means high, and a set invert bit then turns
    // it low. In the other modes the level before inversion is low, as their pulses are only
    // counted.
    const bool level = reg(uint16_t(kOutputMode + k)) == kModeUser && !((reg(kUserOutput) >> k) & 1);
    return level != bool((reg(kInvert) >> k) & 1);
}

uint32_t SimIoLines::outputPulses(uint32_t line) const
{
    std::lock_guard lock(m_);
    return line < pulses_.size() ? pulses_[line] : 0;
}

void SimIoLines::frameExposed()
{
    std::lock_guard lock(m_);
    for (uint32_t line = 1; line <= 3 && line < lines_; ++line) {
        const uint16_t mode = reg(uint16_t(kOutputMode + line - 1));
        if (isOutput(line) && (mode == kModeExposure || mode == kModeStrobe)) ++pulses_[line];
    }
}

} // namespace zedra::sim
