// A simulated electronic lens behind a camera's lens registers, written from
// the lens's side: commands arrive as register writes in the 0x30xx block and
// are answered in the 0x31xx block (status 0x3100 reads 145 when done). The
// focus motor runs between two end stops at a fixed speed on the platform
// clock; the camera reports each finished move (kind 3) and, every few
// milliseconds, a focus value (kind 4) that peaks at one motor position,
// moved by the scene's focus knob. Reports go out at fixed instants of the
// clock; while the host reads them, the clock is held at the next instant
// until the host has taken what was sent, so under a test's manual clock the
// lens reports on time however slowly its threads are scheduled.
#pragma once
#include "platform/time/ClockHold.h"
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace zedra::sim {

class SimLens {
public:
    static constexpr int32_t kStepsPerMs = 10;
    static constexpr uint32_t kReportMs = 5;
    static constexpr int32_t kStepsPerUm = 2; // scene focus knob to motor steps
    // Real time after which a host that took reports and never came back for
    // more (its reader ended on an error, without a word) counts as gone.
    static constexpr uint32_t kHostGoneMs = 5000;

    // A packet for the camera's event pipe: the event code it is enabled by,
    // and the packet. focusUm: the scene's focus knob, asked at each report.
    using Send = std::function<void(uint16_t code, std::vector<uint8_t> packet)>;
    SimLens(Send send, std::function<double()> focusUm);
    ~SimLens();
    SimLens(const SimLens&) = delete;
    SimLens& operator=(const SimLens&) = delete;

    static bool isCommand(uint16_t reg) { return reg >= 0x3000 && reg < 0x3100; }
    static bool isAnswer(uint16_t reg) { return reg >= 0x3100 && reg < 0x3200; }
    void write(uint16_t reg, uint16_t value);
    uint16_t read(uint16_t reg);
    // The camera tells what the host does with its event pipe: whether it
    // reads it, and whether it has taken everything sent. seq orders the
    // calls (an older one arriving late is ignored).
    void hostState(uint64_t seq, bool reading, bool caughtUp);

    // Knobs.
    struct Params {
        uint16_t id = 4146;
        uint16_t focalMin = 18, focalMax = 55, focal = 18;
        uint8_t widest = 29, narrowest = 72; // aperture codes
        int32_t nearStop = 120, farStop = 2720; // raw motor counter at the end stops
        int32_t peak = 1400;                    // focus peak, counted from the near end stop
        bool flat = false;                      // focus values never peak
        uint32_t luminance = 12000;
    };
    void set(const Params& p);
    Params params() const;
    void setSwitch(bool on);
    void setFocal(uint16_t mm);

    // What the lens did.
    int32_t position();      // motor counter now
    int32_t fromNearStop();  // position over the near end stop
    uint32_t moves() const;
    // Whether the host reads the event pipe (the lens then holds the clock).
    bool hostReading() const;
    std::vector<std::pair<uint16_t, uint16_t>> commands() const;
    // The focus value at a position over the near end stop.
    double focusAt(int32_t fromNear) const;

private:
    void run();
    double focusLocked(int32_t fromNear) const;
    void settle(uint64_t now);
    void startMove(int32_t to, uint64_t now);
    std::vector<uint8_t> motorReport();
    std::vector<uint8_t> focusReport();
    void updateHold();

    Send send_;
    std::function<double()> focusUm_;
    mutable std::mutex m_;
    Params p_;
    std::map<uint16_t, uint16_t> answers_;
    std::vector<std::pair<uint16_t, uint16_t>> log_;
    int32_t offset_ = 0; // what the counter subtracts (set at calibration)
    int32_t pos_ = 1000, from_ = 1000, to_ = 1000; // raw position
    uint64_t start_ = 0;
    bool moving_ = false, reportDue_ = false, switch_ = false;
    uint8_t aperture_ = 29;
    uint32_t moves_ = 0, seq_ = 0;
    uint64_t nextReport_ = 0; // clock instant of the next report
    uint64_t hostSeq_ = 0;
    bool hostReading_ = false, hostCaughtUp_ = true;
    std::condition_variable hostChanged_;
    plat::ClockHold hold_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace zedra::sim
