// The lens controller of a camera with an electronic lens: identifies the
// lens, calibrates its focus motor, keeps its aperture, follows a focus
// position the caller sets, and focuses automatically by hill-climbing on the
// focus value the camera measures. All lens traffic runs on its own thread
// through the camera's lens registers; callers only store requests and copy
// records, under the controller's lock.
#pragma once
#include "sdk/usb/LensTable.h"
#include <zedracam.h>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace zedra {

class IAF;

class LensControl {
public:
    // Search results (get_AFState, option 39).
    enum Result : uint32_t {
        kInFocus = 1, kNoPeak = 2, kPeakAtNear = 3, kPeakAtFar = 4, kRegionSet = 5, kModeChanged = 7, kSearching = 8,
    };
    // Region states.
    enum : uint32_t { kRegionNew = 0, kRegionAuto = 1, kRegionUnchanged = 2 };

    LensControl(bool network, IAF* af);
    ~LensControl(); // the teardown: ends and joins the thread
    LensControl(const LensControl&) = delete;
    LensControl& operator=(const LensControl&) = delete;

    // A motor (kind 3) or focus-value (kind 4) report, kind byte first.
    void OnEvent(const uint8_t* data, uint32_t length);

    // What the camera object stores and reads.
    void setMode(uint32_t mode, bool fixWd, uint32_t nearLimit, uint32_t farLimit);
    uint32_t mode() const { return mode_.load(); }
    uint32_t result() const { return result_.load(); }
    bool apertureReady() const { return apertureReady_.load(); }
    LensInfo info() const;
    void setRegion(uint64_t word);
    void setAutoRegion() { regionState_ = kRegionAuto; }
    uint64_t region() const { return region_.load(); }
    void setApertureIndex(uint8_t index) { apertureIndex_ = index; }
    uint8_t apertureIndex() const { return apertureIndex_.load(); }
    // The target focus position in motor steps (the near end is the motor offset).
    void setTarget(int32_t position) { target_ = position; }
    int32_t target() const { return target_.load(); }
    int32_t motorOffset() const { return nearEnd_.load(); }
    uint16_t lensId() const;

private:
    struct Sample {
        int32_t dir, pos;
        double value;
    };

    void run();
    bool running() const { return running_.load(); }
    void sleep(uint32_t ms);

    // Lens traffic.
    void write(uint16_t reg, uint16_t value);
    uint16_t read(uint16_t reg);
    void command(uint16_t reg, uint16_t value); // write, then wait for the status
    void waitCommand();
    bool waitMotor();
    // The focus value of the next report (the newest one once it arrives).
    double waitFocus();
    void dropFocus();
    void pollEvents();
    double luminance() const;
    int32_t readPosition();
    void readApertures();
    void readFocalLength();
    void readSwitch();
    bool move(bool toEnd, int32_t steps);
    void driveToEnd();
    // Copies the controller's view into the description callers read.
    void publish();

    // The states.
    void openLens();
    void buildApertureList();
    void manualLoop();
    uint32_t search(uint32_t mode);
    void monitor();

    // Search parts.
    void resetSearch();
    void coarseSearch();
    void takeSample();
    bool climbStep();
    void restartClimb();
    bool stuck();
    uint32_t finishSearch();
    void peakCheck();
    void reverse() { dir_ = 1 - dir_; }
    bool atBound() const;
    uint32_t boundResult() const;
    bool modeChanged(uint32_t m) const { return mode_.load() != m; }
    bool moveBy(int32_t steps);
    double fNumber() const;

    const bool network_;
    IAF* const af_;
    std::thread thread_;
    std::atomic<bool> running_{true};
    std::atomic<uint32_t> mode_{5}, state_{5}, result_{0};
    std::atomic<bool> apertureReady_{false};
    std::atomic<uint64_t> region_{0};
    std::atomic<uint32_t> regionState_{kRegionUnchanged};
    std::atomic<uint8_t> apertureIndex_{0};
    std::atomic<int32_t> target_{0};
    std::atomic<int32_t> nearEnd_{0};

    mutable std::mutex m_;     // the requests, the events and the description
    std::condition_variable events_; // a report came in
    bool fixWd_ = false;
    uint32_t near_ = 0, far_ = 0;
    uint8_t motorEvent_[6] = {}; // kind 0: none pending
    double focusValue_ = 0;
    uint32_t luminance_ = 0, focusSeq_ = 0;
    uint64_t focusCount_ = 0, focusUsed_ = 0; // reports received and consumed
    LensInfo info_{};

    // The controller thread's own.
    bool acknowledging_ = false, handshakeKnown_ = false;
    uint8_t motorStatus_ = 0;
    int32_t farEnd_ = 0, nearBound_ = 40, farBound_ = -40;
    int32_t pos_ = 0, dir_ = 1;
    uint16_t id_ = 0, focal_ = 0, focalMin_ = 0, focalMax_ = 0;
    uint8_t switch_ = 0, apCur_ = 0, apWide_ = 0, apNarrow_ = 0;
    uint16_t answer3118_ = 0, answer3119_ = 0;
    std::vector<uint8_t> apertures_;
    uint32_t apertureFirst_ = 0; // index of the first list entry among the known codes
    const LensEntry* lens_ = nullptr;
    const FocusCurve* curve_ = nullptr;
    uint16_t curveFocal_ = 0;
    // Search.
    std::map<int32_t, double> byPosition_;
    std::vector<Sample> history_; // the last five
    std::vector<double> samples_; // up to 500
    double best_ = 0;
    int32_t bestPos_ = 0;
    size_t bestIndex_ = 0;
    int32_t small_ = 20, medium_ = 60, large_ = 150, largest_ = 1500, step_ = 20;
    uint32_t status_ = 0, monitorState_ = 0, reversals_ = 0;
    bool reversed_ = false;
    int32_t smallFalls_ = 0;
    double climbRef_ = 0;
    int32_t samePos_ = 0, lastPos_ = -1;
    uint32_t searchMode_ = 2;
    double finalValue_ = 0, finalLum_ = 0;
};

} // namespace zedra
