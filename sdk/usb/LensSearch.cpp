// The lens controller's focus search (a coarse sweep, then hill-climbing on
// the camera's focus value) and the continuous monitor that searches again
// when the scene, the region or the focal length changes.
#include "sdk/usb/LensControl.h"
#include <algorithm>
#include <cmath>

namespace zedra {

namespace {
// Finds the sharpest motor position in two passes, then watches for changes that call for a new
// search. search() resets the state, coarseSearch() crosses the travel in large steps, and
// climbStep() closes in with small ones. They cooperate through members: dir_ is 1 toward the far
// end and 0 toward the near end, and a nonzero status_ stops the loop in search(). finishSearch()
// stores the value and luminance that monitor() compares against, so a search has to come before
// monitor().
constexpr size_t kSampleCapacity = 500;
constexpr size_t kHistory = 5;
constexpr int32_t kBoundMargin = 40;
} // namespace

// The fifth call in a row at one position returns true: the first scores 0, the next four bring
// samePos_ to 4. This ends loops whose moves no longer change the position.
bool LensControl::stuck()
{
    samePos_ = pos_ == lastPos_ ? samePos_ + 1 : 0;
    lastPos_ = pos_;
    return samePos_ >= int32_t(kHistory) - 1;
}

bool LensControl::moveBy(int32_t steps)
{
    // Callers take true as a sign to stop or turn round, so a zero or negative distance must
    // return false.
    if (steps <= 0) return false;
    return move(false, steps);
}

bool LensControl::atBound() const
{
    if (dir_ == 1 && pos_ >= farBound_) return true;
    if (dir_ == 0 && pos_ <= nearBound_) return true;
    bool fix;
    {
        std::lock_guard lock(m_);
        fix = fixWd_;
    }
    // With fixWd_ set only the position bounds count; otherwise the motor status can also signal
    // the bound.
    return !fix && (motorStatus_ & 0x14);
}

uint32_t LensControl::boundResult() const
{
    if (pos_ <= nearBound_) return kPeakAtNear;
    if (pos_ >= farBound_) return kPeakAtFar;
    return kInFocus;
}

void LensControl::resetSearch()
{
    // Must be cleared first, or the region request that led to this search would end it at once
    // with kRegionSet.
    regionState_ = kRegionUnchanged;
    status_ = 0;
    monitorState_ = 0;
    const int32_t t = std::abs(farEnd_ - nearEnd_);
    // With ends at 0 and 3000, l is 2000 + 170 = 2170, cut to 1500, and the steps are 20, 60 and
    // 150. With ends at 0 and 600, l is 570, cut to 100, and the steps are 6, 20 and 40.
    int32_t l = farEnd_ * 2 / 3 + 170;
    if (t >= 1000 && t < 2000) {
        small_ = 10, medium_ = 30, large_ = 100, l = std::min(l, 400);
    } else if (t >= 2000) {
        small_ = 20, medium_ = 60, large_ = 150, l = std::min(l, 1500);
    } else {
        small_ = 6, medium_ = 20, large_ = 40, l = std::min(l, 100);
    }
    if (id_ == 237) l = 350, small_ = 10, medium_ = 30;
    largest_ = l;
    step_ = small_;
    history_.clear();
    result_ = kSearching;
    samples_.clear();
    best_ = 0;
    bestPos_ = pos_;
    bestIndex_ = 0;
    byPosition_.clear();
    reversals_ = 0;
    reversed_ = false;
    smallFalls_ = 0;
    climbRef_ = 0;
    samePos_ = 0;
    lastPos_ = -1;
}

void LensControl::takeSample()
{
    const double v = waitFocus();
    history_.push_back({dir_, pos_, v});
    if (history_.size() > kHistory) history_.erase(history_.begin());
    samples_.push_back(v);
    // The strict comparison keeps the earliest of equal values.
    if (v > best_) {
        best_ = v;
        bestPos_ = pos_;
        bestIndex_ = samples_.size() - 1;
    }
    // A full list stops a climb that finds no peak, because a nonzero status_ ends the loop in
    // search().
    if (samples_.size() >= kSampleCapacity) {
        status_ = 5;
        step_ = std::abs(bestPos_ - pos_);
        return;
    }
    step_ = small_;
    if (id_ == 241) {
        const double n = fNumber(), p = pos_;
        // This lens gets a step that depends on aperture and position. At n = 1.2 and p = 2000 the
        // sum is about 413, so h is 51, which lies between small_ 20 and medium_ 60 and is used as
        // it is.
        const int32_t h = int32_t((n * 335.7 + 282.2 - p * 0.06465 - n * 0.06192 * p + p * p * 1.49e-6) / 8);
        step_ = h < small_ ? small_ : std::min(medium_, h);
    }
    const int32_t left = dir_ == 1 ? farEnd_ - pos_ : pos_ - nearEnd_;
    // Shortens the step to land on the end of travel: 12 steps away, a step of 20 becomes 12.
    if (left > 0 && left < step_) step_ = left;
}

// Climbs afresh in the other direction. history_ can stay, since its samples carry their direction
// and climbStep() rejects a window of mixed directions. Setting reversed_ lets the next bound turn
// the climb instead of ending it.
void LensControl::restartClimb()
{
    samples_.clear();
    ++reversals_;
    best_ = 0;
    reversed_ = true;
    climbRef_ = 0;
    reverse();
}

void LensControl::peakCheck()
{
    const size_t n = samples_.size();
    if (n == 0) {
        result_ = kNoPeak;
        return;
    }
    // Takes up to five samples on either side of the best. With the best at index 2 of 9 samples,
    // the window is 0 to 7.
    const size_t lo = bestIndex_ >= 5 ? bestIndex_ - 5 : 0, hi = std::min(n - 1, bestIndex_ + 5);
    double mean = 0;
    for (size_t i = lo; i <= hi; ++i) mean += samples_[i];
    mean /= double(hi - lo + 1);
    double var = 0;
    for (size_t i = lo; i <= hi; ++i) var += (samples_[i] - mean) * (samples_[i] - mean);
    var /= double(hi - lo + 1);
    // A nearly flat window holds no usable peak: values alternating between 100 and 130 have
    // variance 225 and fail, 100 and 140 give 400 and pass.
    if (var < 300) {
        result_ = kNoPeak;
        return;
    }
    reverse();
    dir_ = bestPos_ > pos_;
    moveBy(std::abs(bestPos_ - pos_));
    result_ = boundResult();
}

// One step of the hill climb; true when the search has ended (result set).
bool LensControl::climbStep()
{
    if (!atBound()) {
        // Compares means of two samples, so that one noisy report does not turn the climb.
        if (samples_.size() % 2 == 0 && samples_.size() >= 2) {
            const double h = (samples_[samples_.size() - 1] + samples_[samples_.size() - 2]) / 2;
            const double c = climbRef_;
            if (samples_.size() < 3) {
                climbRef_ = h;
                smallFalls_ = 0;
            } else if (c > h || std::abs(c - h) < 0.1) {
                // After two reversals falls no longer turn the climb. Before that, from a
                // reference of 1000, a mean of 880 restarts at once (a drop above 100), while 950
                // is tolerated and becomes the reference; a further fall to 940 then restarts.
                if (reversals_ > 1) {
                    climbRef_ = h;
                    smallFalls_ = 0;
                } else if (std::abs(c - h) > c / 10) {
                    restartClimb();
                } else if (++smallFalls_ == 1) {
                    climbRef_ = h;
                } else {
                    smallFalls_ = 0;
                    restartClimb();
                }
            } else {
                climbRef_ = h;
                smallFalls_ = 0;
            }
        }
    } else if (!reversed_) {
        peakCheck();
        return true;
    } else {
        // The climb had already turned, so the first bound sends it back across the range. Setting
        // reversals_ to 2 stops falls from turning it again, and clearing reversed_ makes the next
        // bound final.
        reverse();
        samples_.clear();
        reversed_ = false;
        best_ = 0;
        reversals_ = 2;
    }
    moveBy(step_);
    takeSample();
    if (history_.size() == kHistory) {
        const Sample& mid = history_[2];
        bool oneWay = true, peak = true;
        for (const Sample& s : history_) {
            oneWay = oneWay && s.dir == history_[0].dir;
            peak = peak && mid.value >= s.value;
        }
        // A peak needs five samples in one direction with the middle one highest. At positions 100
        // to 180 in steps of 20 with the top at 140, the motor goes back 40. If an earlier sample
        // was better, it returns to bestPos_ instead.
        if (oneWay && peak && history_[0].value > 0) {
            int32_t distance;
            if (mid.value == best_) {
                status_ = 1;
                distance = history_.back().pos - mid.pos;
            } else {
                status_ = 4;
                distance = history_.back().pos - bestPos_;
            }
            reverse();
            moveBy(std::abs(distance));
        }
    }
    // Even when a peak was just found, the result is left to search(), which reads status_ on its
    // next pass.
    return false;
}

void LensControl::coarseSearch()
{
    readPosition();
    readApertures();
    bool fix;
    {
        std::lock_guard lock(m_);
        fix = fixWd_;
    }
    if (fix) {
        dir_ = 1;
    } else {
        // Drives to the end on the nearer side of the middle first, then sweeps back across the
        // whole travel.
        dir_ = pos_ < farEnd_ / 2 ? 0 : 1;
        move(true, 0);
        reverse();
    }
    double v = waitFocus();
    byPosition_.emplace(pos_, v);
    sleep(5);
    v = waitFocus();
    byPosition_.emplace(pos_, v);
    best_ = v;
    bestPos_ = pos_;
    while (running()) {
        if (stuck()) break;
        if (modeChanged(searchMode_)) {
            result_ = kModeChanged;
            return;
        }
        if (regionState_ != kRegionUnchanged) {
            result_ = kRegionSet;
            return;
        }
        const int32_t u = int32_t((farEnd_ / 10000.0 + 0.2) * 40 * std::min(16.0, fNumber()));
        // With farEnd_ 3000 and f-number 8, u is 0.5 * 40 * 8 = 160 and is used; at 2.8 it is 56,
        // so large_ 150 applies. Close to either end the step is halved.
        int32_t s = u >= large_ ? std::min(largest_, u) : large_;
        if (pos_ - nearEnd_ < s || farEnd_ - pos_ < s) s /= 2;
        if (moveBy(s)) break;
        if (fix && pos_ >= farBound_) break;
        v = waitFocus();
        byPosition_.emplace(pos_, v);
        if (v > best_) {
            best_ = v;
            bestPos_ = pos_;
        } else {
            const double lum = luminance();
            const double d = lum >= 20000 ? 600 : lum >= 10000 ? 700 : 800;
            // Stops early once the value has clearly dropped behind an inner peak. At luminance
            // 12000 the peak must exceed 700; with a best of 900, a value of 800 stops the sweep
            // (880 < 900) but 820 does not.
            if (v * 1.1 < best_ && best_ > d && bestPos_ > nearBound_ && bestPos_ < farBound_) break;
        }
    }
    if (!fix) {
        if (bestPos_ - nearEnd_ < kBoundMargin || farEnd_ - bestPos_ < kBoundMargin) {
            bestPos_ = bestPos_ - nearEnd_ < kBoundMargin ? nearBound_ : farBound_;
            step_ = 0;
            // Status 4 stays set after the sweep, so search() skips the climb and takes its result
            // from the position.
            status_ = 4;
        }
    }
    const int32_t d = bestPos_ - pos_;
    dir_ = d > 0;
    if (status_ == 4) {
        moveBy(std::abs(d));
        double last = waitFocus();
        for (int i = 0; i < 4 && running(); ++i) {
            moveBy(small_);
            const double now = waitFocus();
            if (now < last) {
                reverse();
                moveBy(small_);
                break;
            }
            last = now;
        }
    } else {
        // Stops two small steps short of the best position, leaving the peak for the climb: with d
        // = -300 and small_ 20, it goes back 260.
        moveBy(std::abs(std::abs(d) - 2 * small_));
    }
    waitFocus();
}

uint32_t LensControl::search(uint32_t m)
{
    if (m != 2 && m != 3) {
        result_ = kModeChanged;
        return kModeChanged;
    }
    searchMode_ = m;
    resetSearch();
    bool fix;
    uint32_t nearLimit, farLimit;
    {
        std::lock_guard lock(m_);
        fix = fixWd_;
        nearLimit = near_;
        farLimit = far_;
    }
    if (fix && curve_) {
        readFocalLength();
        // A zoom since the curve was chosen makes its positions wrong, so the lens is opened again
        // before the limits are converted.
        if (focal_ != curveFocal_) openLens();
    }
    if (fix && curve_ && lens_) {
        int32_t nearTarget, farTarget;
        // For a curve valid from 45 to 255, a near limit of 30 gives nearEnd_, 100 gives
        // position(100), and 300 gives position(255).
        if (nearLimit < lens_->nearest || nearLimit >= lens_->farthest)
            nearTarget = nearLimit < lens_->farthest ? nearEnd_.load() : curve_->position(lens_->farthest);
        else
            nearTarget = curve_->position(nearLimit);
        farTarget = nearLimit < farLimit && farLimit < lens_->farthest ? curve_->position(farLimit) : farEnd_;
        dir_ = nearTarget > pos_;
        moveBy(std::abs(nearTarget - pos_));
        waitFocus();
        nearBound_ = nearTarget;
        farBound_ = farTarget;
        publish();
    }

    coarseSearch();
    if (result_ == kModeChanged || result_ == kRegionSet) return finishSearch();

    const int32_t p = pos_;
    if (p <= nearBound_) {
        dir_ = 1;
        reversals_ = 2;
        takeSample();
    } else if (p < farBound_) {
        // Starts toward the closer end, then tests one small step and turns round if the value
        // fell.
        dir_ = std::abs(nearEnd_ - p) >= std::abs(p - farEnd_) ? 1 : 0;
        takeSample();
        const double before = samples_.back();
        if (moveBy(small_)) {
            reverse();
            reversals_ = 2;
            takeSample();
        } else {
            takeSample();
            if (samples_.back() < before) {
                reverse();
                reversed_ = true;
            }
        }
    } else {
        dir_ = 0;
        reversals_ = 2;
        takeSample();
    }

    // The sweep used the same counters, so they start over for the climb.
    samePos_ = 0;
    lastPos_ = -1;
    while (running()) {
        if (stuck()) {
            result_ = kNoPeak;
            break;
        }
        if (modeChanged(m)) {
            result_ = kModeChanged;
            break;
        }
        if (regionState_ != kRegionUnchanged) status_ = 3;
        if (status_ == 0) {
            if (climbStep()) break;
            continue;
        }
        result_ = status_ == 1 ? kInFocus : status_ == 3 ? kRegionSet : boundResult();
        break;
    }
    return finishSearch();
}

uint32_t LensControl::finishSearch()
{
    const uint32_t r = result_;
    if (r >= kInFocus && r <= kPeakAtFar) {
        // Let the luminance settle before the monitor takes its reference.
        double lastLum = luminance(), v = 0;
        int calm = 0;
        for (int i = 0; i < 5 && running(); ++i) {
            sleep(50);
            v = waitFocus();
            const double lum = luminance();
            // Two successive changes below 200 count as settled; after five tries the latest
            // readings are taken anyway.
            calm = std::abs(lum - lastLum) < 200 ? calm + 1 : 0;
            lastLum = lum;
            if (modeChanged(searchMode_)) {
                result_ = kModeChanged;
                return kModeChanged;
            }
            if (calm >= 2) break;
        }
        finalValue_ = v;
        finalLum_ = lastLum;
        monitorState_ = 1;
    } else if (r == kRegionSet) {
        monitorState_ = 5;
    }
    publish();
    return r;
}

void LensControl::monitor()
{
    double prevValue = finalValue_, prevLum = finalLum_, value = finalValue_, lum = finalLum_;
    uint16_t lastFocal = focal_;
    int lumFar = 0, valueFar = 0, stable = 0, calmInFour = 0, sameFocal = 0, stableNeeded = 4;
    // Clears the counters along with the search, so changes seen before it cannot trigger another.
    // False means the mode changed and the monitor must return.
    auto searchAgain = [&] {
        const uint32_t r = search(3);
        prevValue = value = finalValue_;
        prevLum = lum = finalLum_;
        lumFar = valueFar = stable = calmInFour = 0;
        stableNeeded = 4;
        return r != kModeChanged;
    };
    while (running() && mode_ == 3 && result_ != kSearching) {
        prevValue = value;
        prevLum = lum;
        sleep(100);
        value = waitFocus();
        lum = luminance();
        if (regionState_ == kRegionNew) status_ = 3;
        readFocalLength();
        readSwitch();
        if (regionState_ != kRegionUnchanged) monitorState_ = 5;
        if (focal_ != lastFocal) {
            monitorState_ = 6;
            sameFocal = 0;
            lastFocal = focal_;
            sleep(80);
            readFocalLength();
            lastFocal = focal_;
            continue;
        }
        const double f = finalValue_;
        // The tolerance grows with the focus value: a reference of 3500 allows a deviation of 600.
        const double limit = f >= 5000 ? 1000 : f >= 4000 ? 800 : f >= 3000 ? 600 : f >= 2000 ? 400 : f >= 800 ? 200 : 100;
        switch (monitorState_) {
        case 1:
            lumFar = std::abs(lum - finalLum_) > 800 ? lumFar + 1 : 0;
            valueFar = std::abs(value - f) > limit ? valueFar + 1 : 0;
            if (lumFar >= 2) monitorState_ = 2, stable = 0;
            else if (valueFar >= 2) monitorState_ = 4, calmInFour = 0;
            break;
        case 2:
            stable = std::abs(lum - prevLum) < 200 && std::abs(value - prevValue) < 50 ? stable + 1 : 0;
            if (stable >= stableNeeded && !searchAgain()) return;
            break;
        case 4:
            // Calm passes need not be consecutive, as an unsteady one leaves the count alone.
            // After four, a value still off the reference starts a search; otherwise watching
            // resumes.
            if (std::abs(value - prevValue) < 50 && ++calmInFour >= 4) {
                if (std::abs(value - f) > limit) {
                    if (!searchAgain()) return;
                } else {
                    monitorState_ = 1;
                }
            }
            break;
        case 5:
            if (regionState_ == kRegionNew && !searchAgain()) return;
            break;
        case 6:
            // Three passes without a further zoom lead to the stability wait, which then needs two
            // steady passes instead of four.
            if (++sameFocal >= 3) {
                monitorState_ = 2;
                stable = 0;
                stableNeeded = 2;
            }
            break;
        default: break;
        }
    }
}

} // namespace zedra
