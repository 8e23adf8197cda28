// The lens controller's thread, its lens traffic and events, opening the lens
// and the manual loop. The focus search and the monitor are in LensSearch.cpp.
#include "sdk/usb/LensControl.h"
#include "platform/time/Clock.h"
#include "sdk/core/IAF.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/LensApertures.h"
#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstring>

namespace zedra {

namespace {
constexpr uint16_t kRegStatus = 0x3100, kStatusDone = 145;
constexpr uint16_t kRegAcknowledge = 0x311A, kAcknowledging = 0x6666;
// Waits that the lens may never end get deadlines, counted in polls (a poll
// sleeps 5 ms for a command, 1 ms for a report), so other threads' sleeps
// cannot use them up.
constexpr int kCommandPolls = 400;   // 2 s
constexpr int kMotorPolls = 10000;   // 10 s
// Each interim report restarts this count, so a long network move is not cut off while reports
// keep arriving.
constexpr int kNetworkInterimPolls = 100;
constexpr int kFocusPolls = 5000;    // 5 s
constexpr uint8_t kEndStop = 0x14; // status bits 2 and 4
} // namespace

LensControl::LensControl(bool network, IAF* af) : network_(network), af_(af)
{
    samples_.reserve(500);
    // Started last, because run() works on the members from this moment on.
    thread_ = std::thread([this] { run(); });
}

LensControl::~LensControl()
{
    ZTRACE_DEBUG("%s: <--", "fini");
    // Loops that test running() end at their next check, but fixed sleeps and writes already under
    // way in openLens() still run through. The thread uses af_ until join() returns, so the
    // interface must stay valid until then.
    running_ = false;
    if (thread_.joinable()) thread_.join();
    ZTRACE_DEBUG("%s: -->", "fini");
}

void LensControl::sleep(uint32_t ms) { plat::sleepMs(ms); }

// ---- caller side --------------------------------------------------------------

void LensControl::setMode(uint32_t mode, bool fixWd, uint32_t nearLimit, uint32_t farLimit)
{
    {
        std::lock_guard lock(m_);
        fixWd_ = fixWd;
        near_ = nearLimit;
        far_ = farLimit;
    }
    // The limits are stored before the mode, so a search started by the new state finds them in
    // place. mode_ makes manualLoop() return; state_ selects what run() does next.
    mode_ = mode;
    state_ = mode;
}

LensInfo LensControl::info() const
{
    std::lock_guard lock(m_);
    LensInfo i = info_;
    // These two are read live; the other fields date from the last publish().
    i.apertureIndex = apertureIndex_.load();
    i.focusTarget = target_.load();
    return i;
}

uint16_t LensControl::lensId() const
{
    std::lock_guard lock(m_);
    return info_.lensId;
}

void LensControl::setRegion(uint64_t word)
{
    // The word is stored before the state that announces it, or the thread could take up the
    // previous region.
    region_ = word;
    regionState_ = kRegionNew;
}

void LensControl::OnEvent(const uint8_t* d, uint32_t length)
{
    // Called from the reporting thread. Type 3 is a motor report, kept raw for waitMotor(). Type 4
    // is a focus report of 17 bytes: the type, then an 8-byte sum, a 4-byte luminance and a 4-byte
    // sequence number, all little-endian.
    if (!d || length == 0) return;
    std::lock_guard lock(m_);
    if (d[0] == 3 && length >= 6) {
        std::memcpy(motorEvent_, d, 6);
        events_.notify_all();
    } else if (d[0] == 4 && length >= 17) {
        uint64_t sum = 0;
        uint32_t lum = 0, seq = 0;
        for (int i = 7; i >= 0; --i) sum = sum << 8 | d[1 + i];
        for (int i = 3; i >= 0; --i) lum = lum << 8 | d[9 + i];
        for (int i = 3; i >= 0; --i) seq = seq << 8 | d[13 + i];
        // A zero luminance cannot be divided by, so the report is dropped and does not count as a
        // new value.
        if (lum == 0) return;
        focusValue_ = double(sum) / double(lum);
        luminance_ = lum;
        focusSeq_ = seq;
        ++focusCount_;
        events_.notify_all();
    }
}

// ---- lens traffic -------------------------------------------------------------

void LensControl::write(uint16_t reg, uint16_t value) { af_->WriteReg(reg, value, 0); }

uint16_t LensControl::read(uint16_t reg)
{
    // Starts at 0 so that a failed read which leaves v alone yields 0 and not a stray value.
    uint16_t v = 0;
    af_->ReadReg(reg, &v, 0);
    return v;
}

void LensControl::command(uint16_t reg, uint16_t value)
{
    write(reg, value);
    waitCommand();
}

void LensControl::waitCommand()
{
    // A lens that acknowledges is polled until it reports done or the polls run out. For others,
    // five successful reads of another value are enough, about 20 ms; failed reads do not count
    // toward the five. Callers are not told which case ended the wait.
    int others = 0;
    for (int polls = 0; running() && polls < kCommandPolls; ++polls) {
        uint16_t v = 0;
        if (af_->ReadReg(kRegStatus, &v, 0) >= 0) {
            if (v == kStatusDone) return;
            if (!acknowledging_ && ++others >= 5) return;
        }
        sleep(5);
    }
}

bool LensControl::waitMotor()
{
    int polls = 0;
    while (running()) {
        uint8_t e[6];
        {
            std::lock_guard lock(m_);
            std::memcpy(e, motorEvent_, 6);
            // Taking the report empties the slot under the same lock, so one report ends only one
            // wait.
            motorEvent_[0] = 0;
        }
        if (e[0] == 3) {
            if (network_ && e[3] == 1) { // an interim report: wait on for the final one
                polls = 0;
                continue;
            }
            // The position is big-endian, unlike the focus reports: bytes 0x01, 0x2C give 300.
            pos_ = e[1] << 8 | e[2];
            motorStatus_ = e[4];
            return true;
        }
        if (++polls > (network_ ? kNetworkInterimPolls : kMotorPolls)) {
            // No final report: the position is read instead. A USB camera's
            // old status bits would tell of an end stop this move never saw.
            if (!network_) motorStatus_ = 0;
            readPosition();
            return false;
        }
        pollEvents();
    }
    return false;
}

double LensControl::waitFocus()
{
    for (int polls = 0;; ++polls) {
        {
            std::lock_guard lock(m_);
            // A value is new when the count has moved since the last use; several reports in
            // between collapse into the newest. On timeout or shutdown the last known value is
            // returned, with no sign that it is old.
            if (focusCount_ != focusUsed_ || !running() || polls > kFocusPolls) {
                focusUsed_ = focusCount_;
                return focusValue_;
            }
        }
        pollEvents();
    }
}

double LensControl::luminance() const
{
    std::lock_guard lock(m_);
    return luminance_;
}

// One poll of a report wait (every millisecond of the controller's clock).
// Reports come from another thread: the poll first gives it a moment and
// returns as soon as one is in.
void LensControl::pollEvents()
{
    {
        std::unique_lock lock(m_);
        events_.wait_for(lock, std::chrono::microseconds(100),
                         [&] { return motorEvent_[0] == 3 || focusCount_ != focusUsed_; });
    }
    // An unused focus value ends the wait above at once, even while a motor report is awaited, so
    // this sleep is what paces the polling.
    sleep(1);
}

void LensControl::dropFocus()
{
    std::lock_guard lock(m_);
    // Marks everything received so far as used, so the next waitFocus() waits for a later report.
    focusUsed_ = focusCount_;
}

int32_t LensControl::readPosition()
{
    // The request goes out and is waited for before its answer register is read; the other readers
    // below follow the same order.
    command(0x300D, 0xC000);
    pos_ = read(0x3116);
    ZTRACE_VERBOSE("%s: %hu", "CL_Get_Focus_Motor_Cur", uint16_t(pos_));
    publish();
    return pos_;
}

void LensControl::readApertures()
{
    command(0x300C, 0xB000);
    apWide_ = uint8_t(read(0x3113));
    apNarrow_ = uint8_t(read(0x3114));
}

void LensControl::readFocalLength()
{
    command(0x300B, 0xA000);
    focal_ = read(0x3110);
}

void LensControl::readSwitch()
{
    command(0x300A, 0x9000);
    // Only bit 7 is kept. While it is set, manualLoop() drives neither aperture nor focus.
    switch_ = uint8_t(read(0x310E) & 0x80);
}

bool LensControl::move(bool toEnd, int32_t steps)
{
    {
        // A report of an earlier move must not end this one's wait.
        std::lock_guard lock(m_);
        motorEvent_[0] = 0;
    }
    if (toEnd) {
        if (dir_ == 1) command(0x3014, 0x0500);
        else command(0x3013, 0x0600);
    } else {
        // dir_ must be set beforehand and steps is a plain distance: 300 goes out as 300 for
        // direction 1 and as 0xFED4, that is -300, for direction 0.
        command(0x3015, uint16_t(int16_t(dir_ == 1 ? steps : -steps)));
    }
    sleep(5);
    waitMotor();
    dropFocus(); // the value measured while the motor ran says nothing
    const bool end = motorStatus_ & kEndStop;
    if (end) {
        const int32_t p = readPosition();
        // Without this, manualLoop() would still see a distance to go and keep driving against the
        // stop.
        target_ = p;
        // The stop belongs to the end whose half it lies in. With ends 0 and 1000, a stop at 950
        // becomes the new far end and farBound_ becomes 910.
        if (p > (nearEnd_ + farEnd_) / 2) farEnd_ = p;
        else nearEnd_ = p;
        nearBound_ = nearEnd_ + 40;
        farBound_ = farEnd_ - 40;
    }
    publish();
    return end;
}

void LensControl::driveToEnd()
{
    // An old end-stop bit would otherwise end the first try when a network move times out, as
    // waitMotor() then keeps the status. The caller sets dir_; six tries without a stop end
    // silently.
    motorStatus_ = 0;
    for (int i = 0; i < 6 && running(); ++i)
        if (move(true, 0)) return;
}

void LensControl::publish()
{
    // Copies the thread's working fields under one lock, so info() gets a consistent set.
    std::lock_guard lock(m_);
    info_.lensId = id_;
    info_.switchState = switch_;
    info_.focalLengthMax = focalMax_;
    info_.focalLengthCur = focal_;
    info_.focalLengthMin = focalMin_;
    info_.focusFar = uint16_t(farEnd_);
    info_.focusCur = uint16_t(pos_);
    info_.focusNear = uint16_t(nearEnd_);
    info_.answer3118 = answer3118_;
    info_.answer3119 = answer3119_;
    info_.apertureCur = apCur_;
    info_.apertureWidest = apWide_;
    info_.apertureNarrowest = apNarrow_;
    info_.apertureCount = uint32_t(apertures_.size());
    // Points into the static text table at the list's first code, so name j belongs to entry j.
    info_.apertureNames = apertures_.empty() ? nullptr : apertureTexts() + apertureFirst_;
    info_.lensName = lens_ ? lens_->name : nullptr;
}

// Codes are eighths of a stop: code 24 gives 2 to the power 2, whose root is f/2.
double LensControl::fNumber() const { return std::sqrt(std::pow(2.0, apCur_ / 8.0 - 1)); }

// ---- the thread ---------------------------------------------------------------

void LensControl::run()
{
    while (running()) {
        switch (state_.load()) {
        case 0:
            // State 4 is set before the work, not after it, so a setMode() arriving meanwhile is
            // kept and served next. If none comes, the next pass falls back to manual operation.
            state_ = 4;
            openLens();
            break;
        case 1: manualLoop(); break;
        case 2: {
            state_ = 4;
            uint32_t r = search(2);
            // While the search reports kRegionSet, the thread waits here and searches again for
            // each new region word.
            while (running() && r == kRegionSet) {
                sleep(100);
                if (regionState_ == kRegionNew) r = search(2);
            }
            target_ = pos_;
            break;
        }
        case 3:
            state_ = 4;
            if (search(3) != kModeChanged) monitor();
            break;
        case 4:
            state_ = 1;
            // manualLoop() returns at once unless mode_ is 1, so both are set.
            mode_ = 1;
            break;
        default: break; // 5: idle until a mode is set
        }
        sleep(100);
    }
}

// ---- opening ------------------------------------------------------------------

void LensControl::openLens()
{
    if (!handshakeKnown_) {
        // Must be known before the first command, since it decides how waitCommand() ends.
        acknowledging_ = read(kRegAcknowledge) == kAcknowledging;
        handshakeKnown_ = true;
    }
    command(0x3001, 0x0900);
    command(0x3002, 0x0B00);
    command(0x3004, 0x0D00);
    command(0x3005, 0x0E00);
    command(0x3006, 0x0F00);
    sleep(1);
    command(0x3007, 0x800A);
    id_ = read(0x3108);
    focalMin_ = read(0x3109);
    focalMax_ = read(0x310A);
    ZTRACE_DEBUG("%s: id = %hu, min = %hu, max = %hu", "CL_Get_ID_Focal_Length_Min_Max", id_, focalMin_, focalMax_);
    sleep(1);
    command(0x300F, 0x500F);
    sleep(500);

    // Calibrate the focus motor between its end stops.
    {
        std::lock_guard lock(m_);
        motorEvent_[0] = 0;
    }
    // Drives to the far stop, then the near one, and restates the range from 0: stops at 5200 and
    // 200 become 5000 and 0. The position is read again further down, in the new count.
    dir_ = 1;
    driveToEnd();
    farEnd_ = pos_;
    dir_ = 0;
    driveToEnd();
    nearEnd_ = pos_;
    farEnd_ -= nearEnd_;
    command(0x3003, 0x0C00);
    nearEnd_ = 0;

    sleep(1);
    readApertures();
    command(0x3010, 0x1380);
    // Taken as reached and not read back, which is why readApertures() has to run first; the sleep
    // gives the blades time.
    apCur_ = apWide_;
    sleep(50);
    sleep(1);
    readFocalLength();
    sleep(1);
    command(0x300E, 0xC200);
    answer3118_ = read(0x3118);
    answer3119_ = read(0x3119);
    sleep(1);
    readSwitch();
    sleep(1);
    command(0x3016, 0xF000);
    sleep(1);
    buildApertureList();

    nearBound_ = nearEnd_ + 40;
    farBound_ = farEnd_ - 40;
    apertureIndex_ = 0;
    readPosition();
    target_ = pos_;

    lens_ = findLens(id_);
    curve_ = nullptr;
    if (lens_) {
        for (const FocusCurve& c : lens_->curves) {
            // The first curve at or above the current focal length wins: with curves for 24, 50
            // and 70, a focal length of 35 takes 50. curve_ stays null when none reaches it or the
            // lens is unknown.
            if (c.focalLength >= focal_) {
                curve_ = &c;
                curveFocal_ = focal_;
                break;
            }
        }
    }
    publish();
}

void LensControl::buildApertureList()
{
    // Stays false until list, index and current aperture agree again.
    apertureReady_ = false;
    readApertures();
    const uint8_t* codes = apertureCodes();
    int i = 0, n = kApertureCodeCount - 1;
    if (apWide_ >= codes[0] && apWide_ < codes[kApertureCodeCount - 1])
        for (int k = 0; k < kApertureCodeCount && codes[k] <= apWide_; ++k) i = k;
    if (apNarrow_ <= codes[kApertureCodeCount - 1]) {
        for (int k = kApertureCodeCount - 1; k >= 0 && codes[k] >= apNarrow_; --k) n = k;
    }
    // Keeps at least one entry, without which size() - 1 below would wrap.
    if (n < i) n = i;
    apertures_.assign(codes + i, codes + n + 1);
    apertureFirst_ = uint32_t(i);
    const size_t last = apertures_.size() - 1;
    // Index 0 means the widest and survives a rebuild. Any other index is moved to the entry equal
    // to the current aperture, or to the next one above it.
    if (uint8_t idx = apertureIndex_; idx != 0) {
        const int8_t cur = int8_t(apCur_);
        for (size_t j = 0; j < apertures_.size(); ++j) {
            if (int8_t(apertures_[j]) == cur || (j > 0 && int8_t(apertures_[j - 1]) < cur && int8_t(apertures_[j]) > cur)) {
                apertureIndex_ = uint8_t(j);
                break;
            }
        }
    }
    apertures_[0] = apWide_;
    apertures_[last] = apNarrow_;
    // A changed range may exclude the current aperture; it is then driven to the nearer end and
    // the index follows.
    if (int8_t(apCur_) < int8_t(apWide_)) {
        command(0x3010, 0x1380);
        apCur_ = apWide_;
        sleep(50);
        apertureIndex_ = 0;
    } else if (int8_t(apCur_) > int8_t(apNarrow_)) {
        command(0x3011, 0x137F);
        apCur_ = apNarrow_;
        sleep(50);
        apertureIndex_ = uint8_t(last);
    }
    publish();
    apertureReady_ = true;
}

// ---- manual operation ---------------------------------------------------------

void LensControl::manualLoop()
{
    readPosition();
    readApertures();
    // Drops any earlier target, so entering manual mode does not move the focus.
    target_ = pos_;
    while (running() && mode_ == 1) {
        const uint8_t wideBefore = apWide_;
        // Aperture: the selected list entry (the widest for index 0).
        const size_t idx = std::min<size_t>(apertureIndex_, apertures_.empty() ? 0 : apertures_.size() - 1);
        if (!switch_ && !apertures_.empty()) {
            // The widest is only commanded when the aperture is at or past the second entry, so a
            // slight shift of the widest code causes no drive.
            if (idx == 0 && apertures_.size() > 1 && apCur_ >= apertures_[1]) {
                command(0x3010, 0x1380);
                apCur_ = apWide_;
                sleep(50);
            } else if (idx != 0 && (apCur_ != apertures_[idx] || int8_t(apCur_) < 0)) {
                // The command takes a relative step: from code 40 to 48 it sends 8, one stop; the
                // way back sends -8.
                command(0x3012, uint16_t(int16_t(int(apertures_[idx]) - int(apCur_))));
                // The inner max keeps the upper bound from falling below the lower one, which
                // std::clamp requires.
                apCur_ = std::clamp(apertures_[idx], apWide_, std::max(apWide_, apNarrow_));
                sleep(50);
            }
        }
        // Focus: toward the target, to an end stop when it lies at one.
        const int32_t target = target_;
        const int32_t d = target - pos_;
        // Targets within one step of an end run to the stop itself, which also refreshes that
        // end's position. With ends 0 and 5000, that means targets up to 1 and from 5000 on.
        if (!switch_ && ((d < 0 && target <= nearEnd_ + 1) || (d > 0 && target > farEnd_ - 1))) {
            dir_ = d > 0;
            move(true, 0);
        } else {
            if (d == 0 || switch_) {
                // Switch, zoom and aperture range are only read again on passes without a focus
                // move.
                readSwitch();
                readFocalLength();
                readApertures();
            } else {
                dir_ = d > 0;
                move(false, std::abs(d));
            }
            // The position is read back after each move, so a move that fell short is continued on
            // the next pass.
            readPosition();
        }
        sleep(5);
        // A new widest code, as after zooming, makes the list stale.
        if (apWide_ != wideBefore) buildApertureList();
        publish();
    }
}

} // namespace zedra
