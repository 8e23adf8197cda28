/*
 * Answers accessory register reads and masked writes from a register map, with a lens motor and a
 * filter wheel modelled on top for their rows. Movement needs no thread or timer: a write records
 * the target and the timing, and the state is brought up to the current clock when it is next
 * looked at. Requests other than the two accessory ones go to the base camera class. The methods
 * ending in Locked and the two settle methods expect the caller to hold m_.
 */
#include "sim/usb/SimAccessory.h"
#include "platform/time/Clock.h"
#include "sdk/usb/UsbProtocol.h"
#include <algorithm>
#include <cstdlib>

namespace zedra::sim {

namespace up = usbproto;
using plat::GadgetReply;

namespace {
constexpr int kLed = 1, kUpdater = 2, kLens = 3, kWheel = 4;
// Lens adapter registers.
constexpr uint16_t kLensThermistorPresent = 0, kLensPosition = 1, kLensMove = 2, kLensSteps = 3, kLensDirection = 4,
                   kLensMax = 8, kLensDigital = 9, kLensReverse = 16, kLensCounter = 0xFF00;
// Filter wheel registers.
constexpr uint16_t kWheelState = 1, kWheelTarget = 2, kWheelDirection = 3, kWheelCount = 4;
} // namespace

SimAccessory::SimAccessory(int row) : SimAccessory(row, Options{}) {}

SimAccessory::SimAccessory(int row, Options opts) : SimUsbCamera(row, opts)
{
    if (row == kLed) {
        regs_[0xFFFF] = 0x326A;
        regs_[0xFEFF] = 0x0103;
    } else if (row == kUpdater) {
        // The updater answers its chip id through the plain register read.
        setReg(0xFF00, 0x331B);
        setReg(0xFE00, 0x0205);
    } else if (row == kLens) {
        // Upper limit of the motor's travel; a write to this register changes it for later moves.
        regs_[kLensMax] = 60000;
    } else if (row == kWheel) {
        regs_[kWheelCount] = 7;
    }
}

uint16_t SimAccessory::accReg(uint16_t reg)
{
    std::lock_guard lock(m_);
    return readLocked(reg, plat::nowMs());
}

std::vector<std::pair<uint16_t, uint16_t>> SimAccessory::accWrites() const
{
    std::lock_guard lock(m_);
    return writes_;
}

void SimAccessory::clearAccWrites()
{
    std::lock_guard lock(m_);
    writes_.clear();
}

void SimAccessory::setChipId(uint16_t id)
{
    // The updater's id sits in the base class's registers, the other rows' id in regs_.
    if (row() == kUpdater) {
        setReg(0xFF00, id);
        return;
    }
    std::lock_guard lock(m_);
    regs_[0xFFFF] = id;
}

void SimAccessory::setInvalidReads(bool on)
{
    std::lock_guard lock(m_);
    invalid_ = on;
}

int32_t SimAccessory::lensPosition()
{
    std::lock_guard lock(m_);
    settleLens(plat::nowMs());
    return lensPos_;
}

bool SimAccessory::lensMoving()
{
    std::lock_guard lock(m_);
    settleLens(plat::nowMs());
    return lensRunning_;
}

void SimAccessory::setThermistor(bool present, uint16_t adc)
{
    std::lock_guard lock(m_);
    thermistor_ = present;
    adc_ = adc;
}

void SimAccessory::setDigitalTemperature(uint16_t raw)
{
    std::lock_guard lock(m_);
    digital_ = raw;
}

int32_t SimAccessory::wheelSlot()
{
    std::lock_guard lock(m_);
    settleWheel(plat::nowMs());
    return wheelTurning_ ? -1 : wheelAt_;
}

uint32_t SimAccessory::homings() const
{
    std::lock_guard lock(m_);
    return homings_;
}

// The motor runs at a fixed speed from where it stood toward its target.
void SimAccessory::settleLens(uint64_t now)
{
    if (!lensRunning_) return;
    // At 2 steps per ms, 250 ms give 500 steps; with a span of 400 the motor stops after 400,
    // exactly on its target.
    const int64_t travelled = int64_t(now - lensStart_) * kLensStepsPerMs;
    const int32_t span = std::abs(lensTo_ - lensFrom_);
    const int32_t done = int32_t(std::min<int64_t>(travelled, span));
    lensPos_ = lensFrom_ + (lensTo_ >= lensFrom_ ? done : -done);
    if (done == span) lensRunning_ = false;
}

void SimAccessory::settleWheel(uint64_t now)
{
    // The wheel has no position between slots: it keeps its old slot until the arrival time, then
    // takes the new one.
    if (wheelTurning_ && now >= wheelArrive_) {
        wheelTurning_ = false;
        wheelAt_ = wheelTo_;
    }
}

uint16_t SimAccessory::readLocked(uint16_t reg, uint64_t now)
{
    if (row() == kLens) {
        settleLens(now);
        switch (reg) {
        case kLensThermistorPresent: return thermistor_ ? 1 : 0;
        case kLensPosition: return uint16_t(lensPos_);
        case kLensMove: return lensRunning_ ? 1 : 0;
        case kLensDigital: return digital_;
        // A written reverse flag stays in regs_, where the next move uses it, though a read of
        // this register does not return it.
        case kLensReverse: return adc_; // read: the thermistor's voltage
        default: break;
        }
    } else if (row() == kWheel && reg == kWheelState) {
        settleWheel(now);
        // The slot is in the high byte, so slot 3 reads as 0x0300.
        return wheelTurning_ ? 0xFFFF : uint16_t(wheelAt_ << 8);
    }
    // A register never set reads as 0, and looking it up with find adds no entry.
    const auto it = regs_.find(reg);
    return it == regs_.end() ? 0 : it->second;
}

void SimAccessory::writeLocked(uint16_t reg, uint16_t value, uint64_t now)
{
    writes_.emplace_back(reg, value);
    // Stored before the wheel logic, so a newly written slot count already applies below.
    regs_[reg] = value;
    if (row() == kLens) {
        // The motor must be brought up to now before the write acts; otherwise a stop would leave
        // it at the last position computed.
        settleLens(now);
        // The position can be set only while the motor stands; during a move the value is merely
        // stored.
        if (reg == kLensCounter && !lensRunning_) lensPos_ = value;
        if (reg == kLensMove) {
            if (value == 0) {
                lensRunning_ = false; // stops where it is
            } else if (!lensRunning_) {
                // Direction 1 runs toward 0 unless the direction is reversed.
                const bool down = (regs_[kLensDirection] == 1) != (regs_[kLensReverse] != 0);
                const int32_t steps = regs_[kLensSteps];
                const int32_t top = regs_[kLensMax];
                // Reached only with the motor at rest: a start during a move changes nothing.
                lensFrom_ = lensPos_;
                // From position 100, 500 steps down would give -400; the clamp makes it 0, so the
                // move covers 100 steps.
                lensTo_ = std::clamp(lensPos_ + (down ? -steps : steps), 0, top);
                lensStart_ = now;
                lensRunning_ = lensTo_ != lensFrom_;
            }
        }
    } else if (row() == kWheel) {
        settleWheel(now);
        // At least one slot, since the distance below is taken modulo n.
        const int32_t n = std::max<int32_t>(1, regs_[kWheelCount]);
        if (reg == kWheelState && value == 1) {
            ++homings_;
            wheelTo_ = 0;
            wheelTurning_ = true;
            wheelArrive_ = now + kWheelHomeMs;
        } else if (reg == kWheelTarget && value < n) {
            // A wheel still turning is treated as if it were already at its previous target.
            const int32_t from = wheelTurning_ ? wheelTo_ : wheelAt_;
            const int32_t to = value;
            // With 7 slots, going from 5 to 1 takes (1 - 5 + 7) % 7 = 3 slots with the direction
            // register set and (5 - 1 + 7) % 7 = 4 with it at 0, so 300 or 400 ms.
            const int32_t dist = regs_[kWheelDirection] ? (to - from + n) % n : (from - to + n) % n;
            wheelTo_ = to;
            wheelTurning_ = true;
            wheelArrive_ = now + uint64_t(dist) * kWheelMsPerSlot;
        }
    }
}

GadgetReply SimAccessory::control(const plat::UsbSetup& s, uint8_t* d)
{
    const bool acc = s.request == up::kReqFpgaRead || s.request == up::kReqAccRegWrite;
    if (!acc) return SimUsbCamera::control(s, d);
    // Faults are tested before any register work, so a failed request leaves registers, motion and
    // the write log as they were.
    if (faults().timeout) return GadgetReply::noAnswer();
    if (faults().stall || faults().stallRequest == s.request) return GadgetReply::stall();
    if (faults().failNext > 0) {
        --faults().failNext;
        return GadgetReply::stall();
    }
    const uint64_t now = plat::nowMs();
    std::lock_guard lock(m_);
    if (s.request == up::kReqFpgaRead) {
        // Register number in the index, unmasked; the value big-endian, then 8.
        if (!s.isIn() || s.length < 4) return GadgetReply::stall();
        const uint16_t v = readLocked(s.index, now);
        d[0] = uint8_t(v >> 8);
        d[1] = uint8_t(v);
        d[2] = invalid_ ? 0 : 8;
        d[3] = 0;
        return GadgetReply::ack(4);
    }
    // Masked write: current firmware as OUT without data, legacy firmware as
    // IN acknowledging with one byte.
    const bool legacy = revision() < up::kCurrentFirmwareRevision;
    if (legacy != s.isIn()) return GadgetReply::stall();
    const uint16_t m = mask();
    // XOR with the same mask undoes the host's masking: with mask 0x1234, a value of 0x0001
    // arrives as 0x1235.
    writeLocked(uint16_t(s.index ^ m), uint16_t(s.value ^ m), now);
    if (!legacy) return GadgetReply::ack(0);
    if (s.length < 1) return GadgetReply::stall();
    d[0] = 1;
    return GadgetReply::ack(1);
}

} // namespace zedra::sim
