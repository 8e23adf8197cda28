// The auto-exposure controller: a multiplicative search until the target is
// bracketed, secant steps between the two brackets, and, with anti-flicker
// on and time first, a gain refinement once the time cannot be split finer
// than one flicker period. Runs under engineLock.
#include "sdk/runtime/Trace.h"
#include "sdk/pipeline/FrameExposure.h"
#include "sdk/pipeline/PlAutoExposure.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zedra {

// Chooses the next exposure time and gain from the brightness of one frame. AutoExposureControl
// builds a short-lived Controller, whose run() lets control() decide and then stores the result in
// the settings. control() waits for a usable frame, corrects values out of range, tests for
// stability, records the sample and asks nextStep() for the step, which is then damped, rounded
// and clamped. What must last between frames is kept in the engine: aeStatus is 0 for a fresh
// start, 1 with one sample, 2 with the target bracketed, and 3 and 4 for the same two stages of
// the gain refinement.
uint32_t PermilleOf(uint16_t value, uint32_t permille) {
    const uint64_t p = uint64_t(value) * permille;
    // The largest product whose rounded quotient still fits 32 bits: (4294967295499 + 500) / 1000
    // is 4294967295. Anything above returns 0 instead of wrapping.
    if (p > 4294967295499ull) return 0;
    // Rounds to nearest with halves going up: 250 at 150 per mille is 37500, and 38000 / 1000
    // gives 38.
    return uint32_t((p + 500) / 1000);
}

namespace {

// Rounding to whole flicker periods needs the device to reach one period; a
// device whose longest exposure is shorter cannot avoid flicker that way, and
// rounding up to a period it cannot expose would leave auto exposure chasing
// a time the camera never takes.
template <typename T>
bool flickerRounding(const PlEngineT<T>* e) {
    // A setting of 1 means 50 Hz with a 10000 µs period and 0 means 60 Hz with 8333 µs. Larger
    // values turn the rounding off, and so does a null engine.
    if (!e || e->setting.hz50 > 1) return false;
    const uint32_t period = e->setting.hz50 == 1 ? 10000 : 8333;
    return e->devMaxTime == 0 || e->devMaxTime >= period;
}

} // namespace

template <typename T>
uint32_t AntiFlickerExpoTime(const PlEngineT<T>* e, const PlCallbacks& cb, uint32_t t) {
    // Without flicker rounding only the device's own time steps apply.
    if (!flickerRounding(e)) return cb.actualExposureTime(t);
    const uint8_t hz = e->setting.hz50;
    uint64_t r;
    if (hz == 1) {
        // Nearest whole period, halves going up: 24000 gives 29000 / 10000 = 2 periods, 25000
        // gives 3. If rounding up passes a device limit of, say, 25000, the step below goes back
        // to 2.
        uint64_t k = (uint64_t(t) + 5000) / 10000;
        // Never below one period: a zero exposure would be no picture at all.
        if (k == 0) k = 1;
        else if (k * 10000 > e->devMaxTime && k > 1) --k;
        r = k * 10000;
    } else {
        // The period is 25000/3 µs, so the count is taken in thirds to stay exact: for 20000 it is
        // 72500 / 25000 = 2, and 2 * 25000 / 3 = 16666. Multiplying a rounded 8333 would let the
        // error grow with the count.
        uint64_t k = (3 * uint64_t(t) + 12500) / 25000;
        if (k == 0) k = 1;
        else if (k * 25000 / 3 > e->devMaxTime && k > 1) --k;
        r = k * 25000 / 3;
    }
    // Rounding up near the top of the range can pass 32 bits; a plain cast would wrap to a very
    // short time.
    const uint32_t r32 = uint32_t(std::min<uint64_t>(r, 0xFFFFFFFFu));
    // Asking for 1 yields the bare period, not adjusted to the device. The controller gets its
    // step p_ this way.
    if (t == 1) return r32;
    return cb.actualExposureTime(r32);
}

namespace {

constexpr const char* kName = "AutoExposure";
constexpr int kSaturated = 230;

bool saturated(int64_t b) { return b > kSaturated; }

uint32_t toU32(int64_t v) { return uint32_t(std::clamp<int64_t>(v, 0, 0xFFFFFFFFll)); }
uint16_t toU16(int64_t v) { return uint16_t(std::clamp<int64_t>(v, 0, 0xFFFFll)); }
int32_t toI32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
int64_t truncD(double v) {
    // Written as a negated comparison so that NaN also gives 0. The upper bound below is needed
    // because converting a double that does not fit int64_t is undefined.
    if (!(v > 0)) return 0;
    if (v >= 9.0e18) return int64_t(9.0e18);
    return int64_t(v);
}

// One run of the controller; works on 64-bit copies of time and gain and
// writes them back to the settings when it ends.
template <typename T>
class Controller {
public:
    // The engine must not be null: it is dereferenced here. The frame may be null, and then only
    // the frame count decides when to act.
    Controller(PlEngineT<T>* e, int brightness, const FrameInfo* frame)
        : e_(*e), s_(e->setting), cb_(e->callbacks), B_(brightness), frame_(frame) {
        // T0_ and G0_ keep the starting values, which nudge() and the damping compare against
        // after T_ and G_ have moved.
        T0_ = T_ = s_.expoTime;
        G0_ = G_ = s_.gain;
        // Policy 0 moves the time only and 2 the gain only. Policy 1 raises the time first and the
        // gain once the time is at its maximum; 3 raises the gain first and then the time. Getting
        // darker undoes them in reverse order.
        P_ = s_.aePolicy;
        usesTime_ = P_ != 2;
        usesGain_ = P_ != 0;
        af_ = flickerRounding(e);
        // Brightness change that counts as noise. It is wider with flicker rounding, where
        // whole-period steps move the brightness more coarsely.
        tol_ = af_ ? 6 : 3;
        target_ = s_.aeTarget;
        once_ = s_.aeMode == 2;
        continuous_ = s_.aeMode == 1;
        // The limits are rounded the same way as the times, so that atUpper() and atLower() can
        // compare them with T_ for equality.
        minT_ = AF(e_.aeMinTime);
        maxT_ = AF(e_.aeMaxTime);
        minG_ = e_.aeMinGain;
        maxG_ = e_.aeMaxGain;
        p_ = AF(1);
    }

    int run() {
        // Both values are stored on every outcome, including "not ready" and "gave up"; where
        // control() left them alone, this writes the old values back.
        const int r = control();
        s_.expoTime = toU32(T_);
        s_.gain = toU16(G_);
        return r;
    }

private:
    int64_t AF(int64_t t) { return AntiFlickerExpoTime(&e_, cb_, toU32(t)); }

    bool ready() {
        // A frame taken with exactly the requested time and gain is usable at once and does not
        // advance the count. Otherwise every interval-th call is accepted: with 3, the third, the
        // sixth and so on.
        if (frame_ && frameExpoTime(*frame_) == T_ && frameExpoGain(*frame_) == G_) return true;
        const uint32_t interval = e_.model ? e_.model->aeFrameInterval : 3;
        // With an interval of 0 only a matching frame will do. The return also keeps the remainder
        // below from dividing by zero.
        if (interval == 0) return false;
        ++e_.aeFrameCount;
        return uint32_t(e_.aeFrameCount) % interval == 0;
    }

    // Slots 0 and 1 are the dark and bright ends of the main bracket, 2 and 3 those of the gain
    // refinement; before a bracket exists, slot 0 or 2 simply holds the last sample. A value the
    // policy does not move is left unchanged in the slot.
    void setRef(int k) {
        e_.aeRefBri[k] = toI32(b_);
        if (usesTime_) e_.aeRefTime[k] = toI32(T_);
        if (usesGain_) e_.aeRefGain[k] = toI32(G_);
    }
    void copyRef(int to, int from) {
        e_.aeRefBri[to] = e_.aeRefBri[from];
        e_.aeRefTime[to] = e_.aeRefTime[from];
        e_.aeRefGain[to] = e_.aeRefGain[from];
    }
    // Brightness that crosses the target while the settings stood still comes from the scene, so
    // such a pair must not be taken as a bracket.
    bool movedSince(int k) const {
        const bool t = e_.aeRefTime[k] != T_, g = e_.aeRefGain[k] != G_;
        return P_ == 0 ? t : P_ == 2 ? g : (t || g);
    }

    // A changed time moves by at least one flicker period. An unchanged time
    // stays: the gain refinement holds the time while it steps the gain.
    void nudge() {
        if (T_ > T0_) {
            T_ = AF(T_);
            // Rounding can undo a small change: at 50 Hz, 20000 raised to 23000 rounds back to
            // 20000, so a whole period is added to reach 30000.
            if (T_ == T0_) T_ += p_;
        } else if (T_ < T0_) {
            T_ = AF(T_);
            if (T_ == T0_) T_ -= p_;
        }
    }

    int finish() {
        if (usesTime_) {
            if (af_ && P_ != 0) nudge();
            // After the nudge, so that an added period cannot pass the limit. The upper bound goes
            // through std::max because std::clamp requires an ordered pair, and the minimum may
            // exceed the maximum.
            T_ = std::clamp(T_, minT_, std::max(minT_, maxT_));
        }
        if (usesGain_) G_ = std::clamp(G_, minG_, std::max(minG_, maxG_));
        return kAeStep;
    }

    int64_t foldGainIntoTime() {
        if (minG_ == 0) return AF(0);
        // Keeps time times gain constant while the gain drops to its minimum: 10000 µs at gain 200
        // with a minimum of 100 becomes 20000 µs. Adding half the divisor rounds to nearest.
        const uint64_t q = (uint64_t(G_) * uint64_t(T_) + uint64_t(minG_) / 2) / uint64_t(minG_);
        return AF(q > 0xFFFFFFFFull ? 0 : int64_t(q));
    }
    // The opposite trade for the gain-first policy: 20000 µs at gain 100 with a shortest time of
    // 10000 becomes gain 200. The result can exceed maxG_, so callers clamp it.
    int64_t foldTimeIntoGain() const {
        if (minT_ <= 0) return maxG_;
        return truncD(double(T_) / double(minT_) * double(G_));
    }

    // Two rounded times one flicker period apart. At 60 Hz the period is
    // 8333.3 µs, so neighbouring rounded times differ by 8333 or 8334 (and a
    // device may quantise further): compare in whole periods, not exactly.
    bool onePeriodApart(int64_t t0, int64_t t1) const { return t1 - t0 < p_ + p_ / 2; }

    bool atUpper() const {
        return P_ == 0 ? T_ == maxT_ : P_ == 2 ? G_ == maxG_ : (T_ == maxT_ && G_ == maxG_);
    }
    bool atLower() const {
        return P_ == 0 ? T_ == minT_ : P_ == 2 ? G_ == minG_ : (T_ == minT_ && G_ == minG_);
    }

    // Ends a once run without reaching the target. It logs b_, which must therefore be set before
    // the call; time and gain stay where they are.
    int giveUp(const char* why) {
        ZTRACE_DEBUG("%s: once exit without stable, %s, nBri = %d, threshold = %d", kName, why, int(b_),
                     int(e_.aeThreshold));
        e_.aeStatus = 0;
        return kAeGaveUp;
    }

    int restart() {
        if (e_.overExposurePolicy == 0 && saturated(b_)) {
            if (usesTime_) T_ = minT_;
            if (usesGain_) G_ = minG_;
            e_.aeStatus = 0;
            return finish();
        }
        // Keeps the exposure but moves it to the value the policy prefers, so that the gain is not
        // left high while the time still has room.
        if (P_ == 1 && G_ != minG_ && T_ < maxT_) {
            T_ = foldGainIntoTime();
            G_ = minG_;
            return finish();
        }
        if (P_ == 3 && T_ != minT_ && G_ < maxG_) {
            G_ = foldTimeIntoGain();
            T_ = minT_;
            return finish();
        }
        // Nothing to trade: this frame changes no setting, and the next ready frame starts a new
        // search from status 0.
        e_.aeStatus = 0;
        return kAeStep;
    }

    bool conditionChanged() const {
        const int64_t b = b_, t = target_;
        if (e_.aeStatus == 1) {
            const int64_t r = e_.aeRefBri[0];
            // After a dark sample the step went brighter, so a clear drop means the scene changed,
            // and the reverse after a bright one. With target 120, reference 80 and tolerance 3, a
            // reading of 70 is a change and 90 is not.
            return (r <= t && r - b > tol_) || (r > t && b - r > tol_);
        }
        if (e_.aeStatus != 2) return false;
        const int64_t b0 = e_.aeRefBri[0], b1 = e_.aeRefBri[1];
        // The bracket must still enclose the target, and the new reading must lie between its two
        // ends, each within the tolerance.
        if (t - b1 > tol_ || b0 - t > tol_ || b0 - b > tol_ || b - b1 > tol_) return true;
        const auto& rt = e_.aeRefTime;
        const auto& rg = e_.aeRefGain;
        // The dark end must not have the longer exposure. The value the policy raises last is
        // compared first, since a difference there outweighs the other.
        bool disorder = false;
        switch (P_) {
        case 0: disorder = rt[0] > rt[1]; break;
        case 2: disorder = rg[0] > rg[1]; break;
        case 1: disorder = rg[0] != rg[1] ? rg[0] > rg[1] : rt[0] > rt[1]; break;
        default: disorder = rt[0] != rt[1] ? rt[0] > rt[1] : rg[0] > rg[1]; break;
        }
        if (disorder) return true;
        const int64_t d = std::llabs(b - e_.aeLastBri);
        // The brightness moved, but by less than a tenth of what is still to go: from 60 to 64
        // with target 120 is 4 against 5.6, so the old bracket is given up as too slow.
        if (d > tol_) return double(d) < 0.1 * double(std::llabs(b - t));
        return saturated(b);
    }

    bool gainConditionChanged() const {
        const int64_t b = b_, t = target_, r2 = e_.aeRefBri[2];
        if (e_.aeStatus == 3) return (r2 <= t && r2 - b > tol_) || (r2 > t && b - r2 > tol_);
        const int64_t r3 = e_.aeRefBri[3];
        if (t - r3 > tol_ || r2 - t > tol_ || r2 - b > tol_ || b - r3 > tol_) return true;
        const int64_t d = std::llabs(b - e_.aeLastBri);
        // Stricter than in the main search: any movement at all must make a tenth of the remaining
        // distance, not only one beyond the tolerance.
        if (d > 0) return double(d) < 0.1 * double(std::llabs(b - t));
        return saturated(b);
    }

    // Secant through (B0, x0) and (B1, x1) at the target; a saturated B1
    // says little about where the target lies, so step part of the way.
    int64_t secant(int lo, int hi, bool time) const {
        const int64_t B0 = e_.aeRefBri[lo], B1 = e_.aeRefBri[hi];
        const int64_t x0 = time ? e_.aeRefTime[lo] : e_.aeRefGain[lo];
        const int64_t x1 = time ? e_.aeRefTime[hi] : e_.aeRefGain[hi];
        // From 10000 and 30000 µs this gives 15000, and from gains 100 and 300 it gives 200.
        if (saturated(B1)) return time ? x0 + (x1 - x0) / 4 : (x0 + x1) / 2;
        // Two equal readings have no slope, and the division below would be by zero.
        if (B1 == B0) return x1;
        // With 80 at 10000 µs, 160 at 30000 µs and target 120, this is 30000 - 40 * 20000 / 80 =
        // 20000.
        return x1 + (int64_t(target_) - B1) * (x1 - x0) / (B1 - B0);
    }

    void nextStep(int64_t& N, int64_t& Gn) {
        // Starting from the current values means a branch that sets only one of them leaves the
        // other unchanged.
        N = T_;
        Gn = G_;
        const auto& rb = e_.aeRefBri;
        const auto& rt = e_.aeRefTime;
        const auto& rg = e_.aeRefGain;
        const uint32_t oep = e_.overExposurePolicy;
        switch (e_.aeStatus) {
        case 1: {
            // Takes brightness as proportional to exposure: 60 against a target of 120 doubles it.
            // The factor stays within 0.1 and 10, so one very dark or bright frame cannot throw
            // the search too far, and a reading of 0 divides by 1.
            const double r = double(target_) / double(std::max<int32_t>(rb[0], 1));
            const double g = r < 0.1 ? 0.1 : std::min(r, 10.0);
            // From 2 upwards overExposurePolicy is a per mille share of the maximum exposure, and
            // it limits the step taken after a saturated frame.
            const bool cap = oep >= 2 && saturated(rb[0]);
            // The same share as a limit on time times gain: with maximum gain 500, maximum time
            // 100000 and a share of 500, the product may reach 25000000.
            const int64_t emax = truncD(double(maxG_) * double(e_.aeMaxTime) * double(oep) / 1000.0);
            const uint64_t capT64 = (uint64_t(e_.aeMaxTime) * oep + 500) / 1000;
            const int64_t capT = capT64 > 0xFFFFFFFFull ? 0 : int64_t(capT64);
            // A darker step that rounds back to the reference time would change nothing, so it
            // goes one period lower.
            auto minusP = [&](int64_t n) { return af_ && n == rt[0] ? n - p_ : n; };
            if (g > 1) {
                switch (P_) {
                case 0: N = truncD(rt[0] * g); break;
                case 2: Gn = truncD(rg[0] * g); break;
                case 3:
                    // Gain first: until the gain is at its maximum the time stays at the minimum,
                    // and only then does the time grow.
                    if (rg[0] == maxG_) {
                        N = truncD(rt[0] * g);
                        Gn = maxG_;
                    } else {
                        N = minT_;
                        Gn = truncD(rg[0] * g);
                    }
                    break;
                default:
                    // Time first, the mirror of the case above: the gain stays at its minimum
                    // until the time has reached its maximum.
                    if (rt[0] == maxT_) {
                        N = maxT_;
                        Gn = truncD(rg[0] * g);
                    } else {
                        N = AF(truncD(rt[0] * g));
                        if (af_ && N == rt[0]) N += p_;
                        Gn = minG_;
                    }
                    break;
                }
            } else {
                auto darkerGain = [&] {
                    Gn = truncD(rg[0] * g);
                    const int64_t lim = PermilleOf(toU16(maxG_), oep);
                    if (cap && Gn > lim) {
                        Gn = lim;
                        // A capped value no longer follows the ratio, so the next ready frame
                        // starts again with a fresh reference.
                        e_.aeStatus = 0;
                    }
                };
                switch (P_) {
                case 0:
                    N = truncD(rt[0] * g);
                    if (cap && N > capT) {
                        N = capT;
                        e_.aeStatus = 0;
                    }
                    N = minusP(AF(N));
                    break;
                case 2: darkerGain(); break;
                case 3:
                    if (rt[0] == minT_) {
                        N = minT_;
                        darkerGain();
                    } else {
                        Gn = rg[0];
                        N = truncD(rt[0] * g);
                        if (saturated(rb[0])) {
                            if (N < int64_t(e_.aeMinTime)) {
                                N = e_.aeMinTime;
                                // What the time cannot give is taken from the gain, with the same
                                // product: 20000 µs at gain 500 and factor 0.1 asks for 2000 µs;
                                // with a minimum of 5000 the gain becomes 500 * 0.1 * 20000 / 5000
                                // = 200.
                                Gn = e_.aeMinTime ? truncD(rg[0] * g * rt[0] / double(e_.aeMinTime)) : Gn;
                            }
                            if (oep >= 2 && N * Gn > emax) {
                                // Spreads the allowed product according to the policy: full gain
                                // with a shortened time, unless that time would fall below the
                                // minimum; then the minimum time is used and the gain is derived
                                // from the product.
                                if (double(e_.aeMinTime) > double(e_.aeMaxTime) * oep / 1000.0) {
                                    N = e_.aeMinTime;
                                    Gn = e_.aeMinTime ? emax / int64_t(e_.aeMinTime) : Gn;
                                } else {
                                    Gn = maxG_;
                                    N = truncD(double(e_.aeMaxTime) * oep / 1000.0);
                                }
                            }
                            e_.aeStatus = 0;
                        }
                    }
                    break;
                default:
                    if (rg[0] == minG_) {
                        Gn = minG_;
                        N = truncD(rt[0] * g);
                        if (cap && minG_ > 0 && N * minG_ > emax) N = emax / minG_;
                        N = minusP(AF(N));
                        // Set here for every darker step at minimum gain, saturated or not, so the
                        // next ready frame becomes a new first sample.
                        e_.aeStatus = 0;
                    } else {
                        N = rt[0];
                        Gn = truncD(rg[0] * g);
                        if (saturated(rb[0])) {
                            if (Gn < minG_) {
                                Gn = minG_;
                                // The mirror of the gain-first case: 20000 µs at gain 400 and
                                // factor 0.1 asks for gain 40; with a minimum of 100 the time
                                // becomes 20000 * 0.1 * 400 / 100 = 8000.
                                N = minG_ ? truncD(rt[0] * g * rg[0] / double(minG_)) : N;
                            }
                            if (oep >= 2 && N * Gn > emax) {
                                if (double(minG_) > double(maxG_) * oep / 1000.0) {
                                    Gn = minG_;
                                    N = minG_ ? emax / minG_ : N;
                                } else {
                                    N = e_.aeMaxTime;
                                    Gn = truncD(double(maxG_) * oep / 1000.0);
                                }
                            }
                            e_.aeStatus = 0;
                        }
                        N = minusP(AF(N));
                    }
                    break;
                }
            }
            if (usesTime_) N = AF(N);
            break;
        }
        case 2:
            switch (P_) {
            case 0: N = secant(0, 1, true); break;
            case 2: Gn = secant(0, 1, false); break;
            case 3:
                // The dark end shows which value is still moving: at maximum gain only the time
                // can add light, otherwise the gain is searched with the time at its minimum.
                if (rg[0] == maxG_) {
                    Gn = maxG_;
                    N = secant(0, 1, true);
                } else {
                    Gn = secant(0, 1, false);
                    N = minT_;
                }
                break;
            default:
                if (rt[0] == maxT_) {
                    N = maxT_;
                    Gn = secant(0, 1, false);
                } else {
                    N = AF(secant(0, 1, true));
                    Gn = minG_;
                    if (af_) {
                        // Keeps the next time off both ends of the bracket, because trying an end
                        // again teaches nothing: between 10000 and 40000 a result that rounds to
                        // 10000 becomes 20000.
                        if (!onePeriodApart(rt[0], rt[1])) {
                            if (N == rt[0]) N += p_;
                            else if (N == rt[1]) N -= p_;
                        } else {
                            // No whole period lies between the ends, so go to the darker one. When
                            // control() later finds T_ there with the reading still dark or bright
                            // of target, it can switch to refining with the gain.
                            N = rt[0];
                        }
                    }
                }
                break;
            }
            if (usesTime_) N = AF(N);
            break;
        case 3:
            N = AF(rt[2]);
            // The time is held and the gain alone is scaled: reading 80 with target 120 takes gain
            // 100 to 150. finish() limits the result to the gain range.
            Gn = truncD(std::min(10.0, double(target_) / double(std::max<int32_t>(rb[2], 1))) * rg[2]);
            break;
        case 4:
            Gn = secant(2, 3, false);
            N = AF(T_);
            break;
        default: break;
        }
    }

    int control() {
        // Called before the saturation branch can return, so that each frame is counted, even one
        // that is handled there.
        const bool isReady = ready();

        if (saturated(B_)) {
            ZTRACE_DEBUG("%s: over exposure, nBri = %d, aeStatus = %d, autoexpo = %u", kName, B_, e_.aeStatus,
                         s_.aeMode);
            if (continuous_ && e_.aeThreshold != s_.aeThreshold) {
                ZTRACE_DEBUG("%s: over exposure, threshold, old = %d, new = %d", kName, int(e_.aeThreshold),
                             int(s_.aeThreshold));
                e_.aeThreshold = s_.aeThreshold;
            }
            // At the lower limit of what the policy moves: a time-only run
            // ignores the gain, or it would never end on a fixed high gain.
            if (once_ && isReady && atLower()) {
                // giveUp() logs b_, which is otherwise assigned only further down.
                b_ = B_;
                return giveUp("over exposure");
            }
            // Drops straight to the minimum without waiting for a ready frame. Once a bracket
            // exists this is skipped and the normal search goes on from it.
            if (e_.overExposurePolicy == 0 && (e_.aeStatus == 0 || (e_.aeStatus == 1 && saturated(e_.aeRefBri[0])))) {
                if (usesTime_) T_ = minT_;
                if (usesGain_) G_ = minG_;
                return finish();
            }
        }
        if (!isReady) return kAeNotReady;

        // Ranges: a time off its flicker rounding or outside the limits is put right first.
        if (af_ && P_ != 2) {
            const int64_t a = AF(T_);
            // Smaller differences are accepted as rounded; otherwise tiny deviations would restart
            // the search again and again.
            if (std::llabs(a - T_) >= 10) {
                T_ = a;
                e_.aeStatus = 0;
                return kAeStep;
            }
        }
        // A corrected value is sent out undamped and the search restarts, because earlier samples
        // were not taken at this setting.
        auto fix = [&](int64_t& v, int64_t lo, int64_t hi) {
            if (v < lo) v = lo;
            else if (v > hi) v = hi;
            else return false;
            e_.aeStatus = 0;
            return true;
        };
        if (usesTime_ && fix(T_, minT_, std::max(minT_, maxT_))) return kAeStep;
        if (usesGain_ && fix(G_, minG_, std::max(minG_, maxG_))) return kAeStep;

        b_ = B_ == 0 ? 1 : B_;
        // Strictly less: with target 120 and threshold 5, readings from 116 to 124 are stable.
        if (std::llabs(b_ - target_) < int64_t(e_.aeThreshold)) {
            e_.aeStatus = 0;
            ZTRACE_DEBUG(once_ ? "%s: stable now, once finish, nBri = %d, threshold = %d"
                               : "%s: stable now, nBri = %d, threshold = %d",
                         kName, int(b_), int(e_.aeThreshold));
            return kAeStable;
        }

        // Taken over after the stability test, so a new threshold applies from the next ready
        // frame on.
        if (continuous_ && e_.aeThreshold != s_.aeThreshold) {
            ZTRACE_DEBUG("%s: threshold, old = %d, new = %d", kName, int(e_.aeThreshold), int(s_.aeThreshold));
            e_.aeThreshold = s_.aeThreshold;
        }
        ZTRACE_DEBUG("%s: nBri = %d, aeStatus = %d, aeRefBri = %d, %d, %d, %d", kName, int(b_), e_.aeStatus,
                     e_.aeRefBri[0], e_.aeRefBri[1], e_.aeRefBri[2], e_.aeRefBri[3]);
        ZTRACE_DEBUG("%s: nBri = %d, aeStatus = %d, aeRefTime = %d, %d, %d, %d", kName, int(b_), e_.aeStatus,
                     e_.aeRefTime[0], e_.aeRefTime[1], e_.aeRefTime[2], e_.aeRefTime[3]);
        ZTRACE_DEBUG("%s: nBri = %d, aeStatus = %d, aeRefGain = %d, %d, %d, %d", kName, int(b_), e_.aeStatus,
                     e_.aeRefGain[0], e_.aeRefGain[1], e_.aeRefGain[2], e_.aeRefGain[3]);

        // A once run must end even when the target is out of reach, so it stops as soon as the
        // needed direction is exhausted.
        if (once_) {
            if (b_ < target_ && atUpper()) return giveUp("too dark");
            if (b_ >= target_ && atLower()) return giveUp("too bright");
        }

        switch (e_.aeStatus) {
        case 0:
            // Before the first sample the exposure is brought into the policy's preferred form, so
            // that the search then has one value to move at a time.
            if (P_ == 1 && G_ != minG_ && T_ < maxT_) {
                T_ = std::clamp(foldGainIntoTime(), minT_, std::max(minT_, maxT_));
                G_ = minG_;
                return finish();
            }
            if (P_ == 3 && T_ != minT_ && G_ < maxG_) {
                G_ = std::clamp(foldTimeIntoGain(), minG_, std::max(minG_, maxG_));
                T_ = minT_;
                return finish();
            }
            setRef(0);
            e_.aeStatus = 1;
            break;
        case 1:
        case 2: {
            if (conditionChanged()) {
                ZTRACE_DEBUG("%s: condition change from %d, nBri = %d", kName, e_.aeStatus, int(b_));
                return restart();
            }
            if (e_.aeStatus == 1) {
                // Gone from bright to dark: the old sample becomes the bright end and the new one
                // the dark end. In the opposite branch the new sample must not be saturated, since
                // it would make a poor bright end; it then replaces slot 0 instead.
                if (b_ < target_ && e_.aeRefBri[0] > target_ && movedSince(0)) {
                    copyRef(1, 0);
                    e_.aeStatus = 2;
                    e_.aeLastBri = toI32(b_);
                    setRef(0);
                } else if (b_ >= target_ && e_.aeRefBri[0] < target_ && !saturated(b_) && movedSince(0)) {
                    setRef(1);
                    e_.aeStatus = 2;
                    e_.aeLastBri = toI32(b_);
                } else {
                    setRef(0);
                }
            } else {
                setRef(b_ < target_ ? 0 : 1);
                e_.aeLastBri = toI32(b_);
                // Needs the current time to be the dark end, so that raising the gain from its
                // minimum can cover the gap up to the next period.
                if (af_ && P_ == 1 && e_.aeRefTime[1] > e_.aeRefTime[0] &&
                    onePeriodApart(e_.aeRefTime[0], e_.aeRefTime[1]) && T_ == e_.aeRefTime[0]) {
                    // The time cannot be split finer than one period: refine with the gain.
                    e_.aeStatus = 3;
                    e_.aeRefBri[2] = toI32(b_);
                    e_.aeRefTime[2] = e_.aeRefTime[0];
                    e_.aeRefGain[2] = toI32(minG_);
                }
            }
            break;
        }
        case 3:
        case 4: {
            if (P_ != 1) return kAeStep;
            if (gainConditionChanged()) {
                ZTRACE_DEBUG("%s: condition change from %d, nBri = %d", kName, e_.aeStatus, int(b_));
                return restart();
            }
            const bool moved = e_.aeRefTime[2] != T_ || e_.aeRefGain[2] != G_;
            if (e_.aeStatus == 3) {
                // The same bracketing as in status 1, on slots 2 and 3, with the gain as the value
                // that moves.
                if (b_ < target_) {
                    if (e_.aeRefBri[2] > target_ && moved) {
                        copyRef(3, 2);
                        e_.aeStatus = 4;
                        e_.aeLastBri = toI32(b_);
                    }
                    setRef(2);
                } else if (e_.aeRefBri[2] < target_ && moved) {
                    setRef(3);
                    e_.aeStatus = 4;
                    e_.aeLastBri = toI32(b_);
                } else {
                    setRef(2);
                }
            } else {
                setRef(b_ < target_ ? 2 : 3);
                e_.aeLastBri = toI32(b_);
            }
            break;
        }
        default:
            e_.aeStatus = 0;
            return kAeStep;
        }

        int64_t N, Gn;
        nextStep(N, Gn);
        if (once_) {
            // A step that changes nothing would give the same reading again, and a once run would
            // not end. Only the values the policy moves are compared.
            const bool same = P_ == 0 ? N == T_ : P_ == 2 ? Gn == G_ : (N == T_ && Gn == G_);
            if (same) return giveUp("step is too big and result is the same as the last one");
            if (usesTime_) T_ = N;
            if (usesGain_) G_ = Gn;
        } else {
            if (usesTime_) T_ = N;
            if (usesGain_) G_ = Gn;
        }
        // Saturated: no damping; the range check of the next ready frame clamps.
        if (saturated(b_)) return kAeStep;
        if (usesTime_ && s_.expoTimeDamp) {
            // Per mille of the starting value that is kept: with 250, a step from 10000 to 20000
            // ends at 17500. At 1000 or more the value does not move.
            const double d = std::min<double>(s_.expoTimeDamp, 1000) / 1000.0;
            T_ = truncD(double(T_) * (1 - d) + double(T0_) * d);
        }
        if (usesGain_ && s_.gainDamp) {
            const double d = std::min<double>(s_.gainDamp, 1000) / 1000.0;
            G_ = truncD(double(G_) * (1 - d) + double(G0_) * d);
        }
        // Comes after the damping, which can leave the time between two flicker periods or cancel
        // a small change.
        return finish();
    }

    PlEngineT<T>& e_;
    PlSetting& s_;
    const PlCallbacks& cb_;
    int B_;
    const FrameInfo* frame_;
    int64_t T_, G_, T0_, G0_;
    int64_t minT_, maxT_, minG_, maxG_, p_;
    // The reading with 0 raised to 1. It is set only after the early exits, so code that runs
    // before them uses B_.
    int64_t b_ = 0;
    int64_t target_;
    int tol_;
    uint8_t P_;
    bool usesTime_, usesGain_, af_, once_, continuous_;
};

} // namespace

template <typename T>
int AutoExposureControl(PlEngineT<T>* e, int brightness, const FrameInfo* frame) {
    return Controller<T>(e, brightness, frame).run();
}

#define ZEDRA_INSTANTIATE(T)                                                                      \
    template uint32_t AntiFlickerExpoTime<T>(const PlEngineT<T>*, const PlCallbacks&, uint32_t); \
    template int AutoExposureControl<T>(PlEngineT<T>*, int, const FrameInfo*);
// The template bodies are in this source file, so only these two pixel types can be linked from
// elsewhere.
ZEDRA_INSTANTIATE(uint8_t)
ZEDRA_INSTANTIATE(uint16_t)
#undef ZEDRA_INSTANTIATE

} // namespace zedra
