// A simulated USB camera (or accessory) of one model-table row, written from
// the device's side of the vendor-request protocol. It answers control
// requests from its own register space, EEPROM, defect area, flash, pipes and
// UART, logs every request in arrival order, keeps its memories as files in a
// folder of its own while it lives, and has fault knobs for tests.
#pragma once
#include "platform/usb/UsbGadget.h"
#include "sim/scene/SceneKnobs.h"
#include "sim/usb/SimCameraProcessor.h"
#include "sim/usb/SimIoLines.h"
#include "sim/usb/SimLens.h"
#include "sim/usb/SimJtagBridge.h"
#include "sim/usb/SimUpdateArea.h"
#include "sim/usb/SimSensor.h"
#include "sim/usb/SimFrameStream.h"
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zedra::sim {

struct SimRequest {
    bool in = false;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint16_t length = 0;
    bool operator==(const SimRequest&) const = default;
};

struct SimFaults {
    std::atomic<bool> busy{false};            // another process holds the device
    std::atomic<bool> selfCheckNever8{false}; // the self-check never reports ready
    std::atomic<bool> timeout{false};         // requests go unanswered
    std::atomic<bool> stall{false};           // requests are stalled
    std::atomic<int> stallRequest{-1};        // only this request code is stalled
    std::atomic<int> failNext{0};             // the next N requests are stalled
    std::atomic<bool> garbled{false};         // transfers fail without an error code
    std::atomic<bool> shortEeprom{false};     // an EEPROM too small for the name record
};

class SimUsbCamera : public plat::UsbGadget {
public:
    struct Options {
        uint16_t revision = 0x0100;   // device release number; below 0x100 is legacy firmware
        uint32_t eepromSize = 2048;
        uint8_t deviceVersion = 60;
        std::string serial;           // defect-area serial text; empty = made up
        std::string folderBase;       // where the memory folder goes; empty = default
        uint16_t productId = 0;       // another product id of the row; 0 = its first
        bool bridgeFraming = false;   // frames are cut by the bridge chip of the bridge family
        uint8_t sensorVariant = 0;    // row 34: 1 carries the second of its two sensors
        bool sensorModel = true;      // false: no sensor, frames follow setGeometry alone
        uint32_t ioLines = 0;         // I/O lines of the camera logic (no registered row has any)
        uint16_t fpgaVersion = 0;     // Sony rows: the FPGA version reported (0: 0x0612)
        bool lens = false;            // an electronic lens behind the lens registers (SimLens)
        bool jtagFpga = false;        // an FPGA programmed through the JTAG bridge
    };

    explicit SimUsbCamera(int row);
    SimUsbCamera(int row, Options opts);
    ~SimUsbCamera() override;

    int row() const { return row_; }
    uint16_t productId() const { return pid_; }
    uint16_t revision() const { return opts_.revision; }
    SimFaults& faults() { return faults_; }
    // The image sensor (null for devices without one); the stream side asks it
    // for the frame geometry the host programmed.
    SimSensor* sensor() const { return sensor_.get(); }

    // What the host did.
    std::vector<SimRequest> requests() const;
    void clearRequests();
    bool sessionOpen() const;          // between the open and close requests
    uint16_t linkKey() const;
    uint16_t mask() const;
    uint16_t reg(uint16_t r) const;
    void setReg(uint16_t r, uint16_t v);
    uint32_t hostOpens() const { return hostOpens_.load(); }

    // Memories (the files in folder() follow every change).
    std::string folder() const { return folder_; }
    std::vector<uint8_t> eeprom() const;
    void setEeprom(uint32_t addr, const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> defectArea(uint32_t addr, uint32_t len) const;
    void setDefectArea(uint32_t addr, const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> flash(uint32_t addr, uint32_t len) const;

    // Pipes and UART.
    void pushPipeData(uint8_t endpoint, const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> pipeWritten(uint8_t endpoint) const;
    void pushUartData(const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> uartWritten() const;

    // Hardware events: packets on the event pipe (endpoint 0x82) for the
    // events the host enabled (request 0x94): exposure start and stop of every
    // frame, and a trigger input when triggerIn() is called.
    bool hwEventEnabled(uint16_t code) const;
    void triggerIn();

    // The image processor's memories and the cooling, as the host programmed them.
    std::vector<uint16_t> gammaTable() const;
    uint32_t gammaBlocks() const;
    std::optional<std::array<std::pair<uint16_t, uint16_t>, 17>> levelRangeRecord() const;
    struct Cooling {
        bool coolerOn = false, fanOn = false, heaterOn = false;
        int16_t targetTenths = 0;
        uint16_t heaterValue = 0;
        double temperatureC = 0; // the sensor's, now
    };
    Cooling cooling() const;
    // The I/O lines (Options::ioLines; null without): their registers, and
    // an input line driven from outside, held at a level or pulsed. A trigger
    // they fire sends its frames and raises the trigger-input event.
    SimIoLines* ioLines() const { return io_.get(); }
    void ioInput(uint32_t line, bool high);
    void ioPulse(uint32_t line, uint32_t widthUs);

    // The electronic lens (Options::lens), else null.
    SimLens* lens() const { return lens_.get(); }

    // Guide pulses the host sent (request 0x82 + direction, duration = value
    // x 30 + index ms), in order. A pulse runs for its duration on the
    // platform clock; direction 4 ends it.
    struct GuidePulse {
        uint32_t direction = 0;
        uint32_t durationMs = 0;
        bool operator==(const GuidePulse&) const = default;
    };
    std::vector<GuidePulse> guidePulses() const;

    // The update requests' flash, firmware image and mode (use while no request runs).
    SimUpdateArea& updateArea() { return update_; }
    // The JTAG bridge and its FPGA (Options::jtagFpga; null without).
    SimJtagBridge* jtagBridge() const { return jtag_.get(); }

    // The bulk frame stream (geometry, timing and its fault knobs).
    SimFrameStream& stream() { return *stream_; }

    // Frames show the scene (sim/scene) as the sensor was programmed to see
    // it, under the process's knobs, or under these knobs while set.
    void setSceneKnobs(std::optional<scene::SceneKnobs> knobs);
    // The frame time the programmed sensor takes (the model's nominal rate
    // for rows whose sensor has no timing here), in µs; 0 when pacing is off.
    uint32_t frameTimeUs();

    // UsbGadget
    plat::GadgetReply control(const plat::UsbSetup& setup, uint8_t* data) override;
    std::array<uint8_t, 18> deviceDescriptor() const override;
    int32_t bulkIn(uint8_t endpoint, uint8_t* data, uint32_t length) override;
    int32_t bulkOut(uint8_t endpoint, const uint8_t* data, uint32_t length) override;
    void hostOpened() override { ++hostOpens_; }
    void hostClosed() override;
    bool heldElsewhere() const override { return faults_.busy.load(); }
    void connectHost(std::function<void()> dataReady) override;

protected:
    // Frame blocks on the stream endpoint once streaming has started; the
    // base has none.
    virtual int32_t streamBlock(uint8_t* data, uint32_t length) { return stream_->block(data, length); }

private:
    plat::GadgetReply handle(const plat::UsbSetup& s, uint8_t* data);
    uint32_t eepromCapacity() const;
    void saveFile(const char* name, const std::vector<uint8_t>& bytes) const;
    void notifyHost();
    void raiseHwEvent(uint16_t code, std::vector<uint8_t> packet);
    void tellLensEventHost();
    void fireTriggers(uint32_t frames);
    scene::SceneKnobs knobs(uint64_t* sinceMs);
    bool renderScene(uint32_t frame, uint8_t* out, uint32_t width, uint32_t height, uint32_t bytesPerPixel);
    // The image processor's exposure statistics behind the pixels (rows 38-43).
    void writeExposureSums(uint8_t* data, uint32_t size);

    const int row_;
    const uint16_t pid_;
    const Options opts_;
    std::string folder_;
    SimFaults faults_;
    std::atomic<uint32_t> hostOpens_{0};

    mutable std::mutex mutex_;
    std::vector<SimRequest> log_;
    std::map<uint16_t, uint16_t> regs_;
    std::map<uint16_t, uint16_t> bank2_; // second register bank and accessory registers
    uint16_t key_ = 0;
    uint16_t mask_ = 0;
    bool session_ = false;
    uint16_t heartbeat_ = 0;
    std::vector<uint8_t> eeprom_;
    std::vector<uint8_t> defect_;   // the used part of the defect area
    std::vector<uint8_t> flash_;
    std::vector<uint8_t> flashPending_;
    std::map<uint8_t, std::deque<std::vector<uint8_t>>> pipeIn_;
    std::map<uint8_t, std::vector<uint8_t>> pipeOut_;
    std::map<uint16_t, bool> hwEvents_; // enabled hardware events
    bool feedPending_ = false;          // a fed pipe owes the host a packet
    // The host's read of the event pipe: none (it stopped or never began),
    // waiting for a packet, or handling the one it took.
    enum class EventReader { None, Waiting, Handling } eventReader_ = EventReader::None;
    bool toldReading_ = false, toldCaughtUp_ = true; // what the lens was last told
    uint64_t toldSeq_ = 0;
    bool triggerInPending_ = false;     // a register write fired a trigger
    std::vector<GuidePulse> guidePulses_;
    uint64_t guideUntilMs_ = 0;
    std::deque<uint8_t> uartIn_;
    std::vector<uint8_t> uartOut_;
    std::function<void()> dataReady_;
    std::unique_ptr<SimSensor> sensor_;
    std::unique_ptr<SimCameraProcessor> processor_; // guarded by mutex_
    std::atomic<double> ambientC_{25.0};           // the scene's sensor temperature, the cooler's ambient
    std::unique_ptr<SimIoLines> io_;
    SimUpdateArea update_;
    std::unique_ptr<SimJtagBridge> jtag_;
    std::shared_ptr<SimFrameStream> stream_;

    // The scene side: the row's nominal frame times (pixels of a resolution,
    // µs) and default exposure, knobs pinned by a test, and room for a frame
    // whose size the host's stream and the sensor see differently (pacing
    // thread only).
    std::vector<std::pair<uint32_t, uint32_t>> nominalFrames_;
    uint32_t defaultExposureUs_ = 10000;
    std::mutex knobMutex_;
    std::optional<scene::SceneKnobs> knobs_;
    uint64_t knobsSince_ = 0;
    std::vector<uint8_t> scratch_;
    // Last, so its reporting thread ends before anything it reports through.
    std::unique_ptr<SimLens> lens_;
};

} // namespace zedra::sim
