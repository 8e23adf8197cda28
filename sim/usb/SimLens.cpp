/*
 * Answers lens commands from a table of registers the moment they are written, while a worker
 * thread sends motor and focus packets at fixed clock instants. A move is not stepped along:
 * startMove() stores its start, target and time, and settle() works out the position from the
 * clock whenever it is needed. The mutex m_ guards the state shared by the callers and the worker,
 * and packets go out with it released. After a send the worker waits until the host has taken the
 * packets or has stopped reading.
 */
#include "sim/usb/SimLens.h"
#include "platform/time/Clock.h"
#include <algorithm>
#include <chrono>
#include <cmath>

namespace zedra::sim {

namespace {
constexpr uint16_t kMotorEvent = 0xF001, kFocusEvent = 0xF002;
constexpr uint16_t kStatus = 0x3100, kDone = 145;
} // namespace

SimLens::SimLens(Send send, std::function<double()> focusUm) : send_(std::move(send)), focusUm_(std::move(focusUm))
{
    answers_[0x311A] = 0x6666; // confirms commands
    nextReport_ = plat::nowMs() + kReportMs;
    thread_ = std::thread([this] { run(); });
}

SimLens::~SimLens()
{
    {
        std::lock_guard lock(m_);
        hostReading_ = false;
        updateHold();
    }
    // The flag is set without the mutex, so m_ is taken and released once before the notify: the
    // worker then either sleeps already and is woken, or has yet to test the flag. Otherwise the
    // wake-up could fall between its test and its sleep.
    stop_ = true;
    { std::lock_guard lock(m_); }
    hostChanged_.notify_all();
    // Reaches a worker asleep in waitForInstant(), which hostChanged_ does not wake.
    plat::wakeClockWaiters();
    thread_.join();
}

void SimLens::set(const Params& p)
{
    std::lock_guard lock(m_);
    p_ = p;
    aperture_ = p.widest;
}

SimLens::Params SimLens::params() const
{
    std::lock_guard lock(m_);
    return p_;
}

void SimLens::setSwitch(bool on)
{
    std::lock_guard lock(m_);
    switch_ = on;
}

void SimLens::setFocal(uint16_t mm)
{
    std::lock_guard lock(m_);
    p_.focal = mm;
}

int32_t SimLens::position()
{
    std::lock_guard lock(m_);
    settle(plat::nowMs());
    return pos_ - offset_;
}

int32_t SimLens::fromNearStop()
{
    std::lock_guard lock(m_);
    settle(plat::nowMs());
    return pos_ - p_.nearStop;
}

uint32_t SimLens::moves() const
{
    std::lock_guard lock(m_);
    return moves_;
}

bool SimLens::hostReading() const
{
    std::lock_guard lock(m_);
    return hostReading_;
}

std::vector<std::pair<uint16_t, uint16_t>> SimLens::commands() const
{
    std::lock_guard lock(m_);
    return log_;
}

double SimLens::focusAt(int32_t fromNear) const
{
    std::lock_guard lock(m_);
    return focusLocked(fromNear);
}

double SimLens::focusLocked(int32_t fromNear) const
{
    if (p_.flat) return 2000;
    // focusUm_ runs with m_ held, so it must not call back into the lens. A knob at 10 um moves
    // the peak by 20 steps.
    const double shift = focusUm_ ? focusUm_() * kStepsPerUm : 0;
    const double d = (fromNear - (p_.peak + shift)) / 250.0;
    // With the default peak and no shift the value is 7500 at 1400 steps, and about 3707 at 1650,
    // one width away.
    return 1500 + 6000 * std::exp(-d * d);
}

void SimLens::settle(uint64_t now)
{
    if (!moving_) return;
    const int64_t span = std::abs(to_ - from_);
    // Three milliseconds make 30 steps; the cap at span ends the move exactly on its target.
    const int64_t done = std::min<int64_t>(span, int64_t(now - start_) * kStepsPerMs);
    pos_ = from_ + int32_t(to_ >= from_ ? done : -done);
    if (done == span) {
        moving_ = false;
        reportDue_ = true;
    }
}

void SimLens::startMove(int32_t to, uint64_t now)
{
    // A move cut short continues from where the motor is by now, not from its old target.
    settle(now);
    reportDue_ = false; // a report not sent yet is overtaken by the new move
    from_ = pos_;
    to_ = std::clamp(to, p_.nearStop, p_.farStop);
    start_ = now;
    moving_ = true;
    ++moves_;
    settle(now); // a move of no steps is over at once
}

void SimLens::write(uint16_t reg, uint16_t value)
{
    const uint64_t now = plat::nowMs();
    std::lock_guard lock(m_);
    log_.emplace_back(reg, value);
    settle(now);
    // Done is answered even while the motor still runs; the end of a move shows in motorReport().
    answers_[kStatus] = kDone;
    switch (reg) {
    case 0x3003: offset_ = pos_; break; // calibrated: the counter starts at the near end
    case 0x3007:
        answers_[0x3108] = p_.id;
        answers_[0x3109] = p_.focalMin;
        answers_[0x310A] = p_.focalMax;
        break;
    case 0x300A: answers_[0x310E] = switch_ ? 0x80 : 0; break;
    case 0x300B: answers_[0x3110] = p_.focal; break;
    case 0x300C:
        answers_[0x3113] = p_.widest;
        answers_[0x3114] = p_.narrowest;
        break;
    // Takes a snapshot: later reads give this position until the command is written again.
    case 0x300D: answers_[0x3116] = uint16_t(pos_ - offset_); break;
    case 0x300E:
        answers_[0x3118] = 0x0102;
        answers_[0x3119] = 0x0304;
        break;
    case 0x3010: aperture_ = p_.widest; break;
    case 0x3011: aperture_ = p_.narrowest; break;
    // The value is a signed change, so 0xFFFF means -1; the result stays between the two end
    // codes.
    case 0x3012: aperture_ = uint8_t(std::clamp<int>(aperture_ + int16_t(value), p_.widest, p_.narrowest)); break;
    case 0x3013: startMove(p_.nearStop, now); break;
    case 0x3014: startMove(p_.farStop, now); break;
    case 0x3015: startMove(pos_ + int16_t(value), now); break;
    default: break;
    }
}

uint16_t SimLens::read(uint16_t reg)
{
    std::lock_guard lock(m_);
    const auto it = answers_.find(reg);
    return it == answers_.end() ? 0 : it->second;
}

void SimLens::hostState(uint64_t seq, bool reading, bool caughtUp)
{
    std::lock_guard lock(m_);
    // hostSeq_ starts at 0, so the first call needs a seq of at least 1.
    if (seq <= hostSeq_) return;
    hostSeq_ = seq;
    hostReading_ = reading;
    hostCaughtUp_ = caughtUp;
    updateHold();
    hostChanged_.notify_all();
}

// Runs under m_. While the host reads, time may reach the next report's
// instant but not pass it, and stays at the last one until the host has
// taken everything sent then.
void SimLens::updateHold()
{
    if (!hostReading_) hold_.drop();
    else if (hostCaughtUp_) hold_.at(nextReport_);
    else hold_.at(std::min(nextReport_, plat::nowMs()));
}

std::vector<uint8_t> SimLens::motorReport()
{
    if (!reportDue_) return {};
    reportDue_ = false;
    // High byte first: raw 1400 with an offset of 120 gives 1280, sent as 5 and 0.
    const uint16_t p = uint16_t(pos_ - offset_);
    const bool end = pos_ == p_.nearStop || pos_ == p_.farStop;
    return {3, uint8_t(p >> 8), uint8_t(p), 0, uint8_t(end ? 0x10 : 0), 0};
}

std::vector<uint8_t> SimLens::focusReport()
{
    const uint64_t lum = p_.luminance;
    // Scaled by luminance: 7500 at 12000 gives 90000000. Unlike the motor packet, the numbers go
    // out low byte first.
    const uint64_t sum = uint64_t(focusLocked(pos_ - p_.nearStop) * double(lum));
    ++seq_;
    std::vector<uint8_t> focus(17);
    focus[0] = 4;
    for (int i = 0; i < 8; ++i) focus[1 + i] = uint8_t(sum >> (8 * i));
    for (int i = 0; i < 4; ++i) focus[9 + i] = uint8_t(lum >> (8 * i));
    for (int i = 0; i < 4; ++i) focus[13 + i] = uint8_t(seq_ >> (8 * i));
    return focus;
}

void SimLens::run()
{
    while (!stop_) {
        uint64_t now = plat::nowMs(), due;
        {
            std::lock_guard lock(m_);
            due = nextReport_;
        }
        if (now < due) {
            // At the instant itself: a time-out counted from a moment ago could
            // end past an instant the clock is held at.
            plat::waitForInstant(due, stop_);
            continue;
        }
        std::vector<uint8_t> motor, focus;
        {
            std::lock_guard lock(m_);
            settle(now);
            motor = motorReport();
            focus = focusReport();
        }
        // Sent without m_, so that a receiver may call hostState() from inside the send.
        if (!motor.empty()) send_(kMotorEvent, std::move(motor));
        send_(kFocusEvent, std::move(focus));
        std::unique_lock lock(m_);
        // Time that ran on while nobody read (no hold) is not made up.
        nextReport_ = std::max(nextReport_, now) + kReportMs;
        updateHold();
        // A guard, never reached while the host reads: a reader that ended
        // without feeding the pipe would otherwise hold the clock for ever.
        const bool taken = hostChanged_.wait_for(lock, std::chrono::milliseconds(kHostGoneMs),
                                                 [&] { return stop_ || !hostReading_ || hostCaughtUp_; });
        // A later hostState() with a newer seq can mark the host as reading again.
        if (!taken) {
            hostReading_ = false;
            updateHold();
        }
    }
}

} // namespace zedra::sim
