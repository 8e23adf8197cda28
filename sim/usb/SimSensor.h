// The image sensor inside a simulated USB camera: keeps the register file the
// host programs (in the register dialect of the camera's sensor), answers the
// chip-id and register reads, and tells the frame source what frame the sensor
// would send. Written from the sensor's side; it shares only the register
// names (sdk/usb/SensorRegisters.h) with the drivers.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace zedra::sim {

// The frame a programmed sensor sends.
struct FrameGeometry {
    bool programmed = false;   // a window was written since power-up
    uint32_t width = 0, height = 0;
    uint8_t bitDepth = 8;
    uint8_t packing = 0;       // 0: one sample per byte (two, little-endian, above 8 bits)
    uint8_t binning = 1;       // sensor binning factor
    uint8_t skip = 1;          // sensor skipping factor
    uint32_t trailerBytes = 0; // bytes the device sends after the pixels
    uint32_t frameBytes() const {
        return width * height * (bitDepth > 8 ? 2u : 1u) + trailerBytes;
    }
};

// What the stream side of a simulated camera asks before it sends a frame.
class FrameGeometrySource {
public:
    virtual ~FrameGeometrySource() = default;
    virtual FrameGeometry frameGeometry() const = 0;
    // The stream was started before the sensor had a window: a host fault.
    virtual bool startedUnprogrammed() const = 0;
};

class SimSensor : public FrameGeometrySource {
public:
    enum class Dialect {
        Wide16, // 16-bit addresses, window at 0x3002..0x3008, increments 0x30A2/0x30A6, binning 0x3032
        Pll8,   // 8-bit addresses, size at 0x03/0x04, row/column modes at 0x22/0x23
        Mode16, // 16-bit addresses, output size at 0x034C/0x034E, read mode at 0x3040
        Mono8,  // 8-bit monochrome, register requests 0x12/0x13
        Paged8, // 8-bit addresses with a page register 0xF0, requests 0x12/0x13
        Byte16, // 16-bit addresses holding bytes, output size at 0x3208..0x320B
        Split16, // 16-bit addresses holding bytes, the Mode16 layout split in high and low bytes
        Sony,    // the control logic of the Sony-sensor cameras, the sensor behind its port
    };

    // How one sensor is built.
    struct Spec {
        Dialect dialect = Dialect::Wide16;
        uint16_t chipIdRegister = 0;
        uint16_t chipId = 0;          // 0: the sensor answers no register reads
        uint8_t endpoint = 0x81;      // bulk-in endpoint of the frames
        uint16_t binningBit = 0x0400; // Mode16: the read-mode bit that bins
        uint8_t variant = 0;          // which of two sensors (answer of the variant request)
        // Mode16: the output widths, per resolution, that the sensor-mode
        // request crops the columns to (empty: no such request).
        std::vector<uint32_t> cropWidths;
        std::vector<std::pair<uint16_t, uint16_t>> powerUp; // register values before any write
        uint32_t trailerBytes = 0;
        // A bridge chip sits between sensor and USB: it answers unmasked
        // register reads, takes its own registers (request 0x51), frame size
        // (0x11) and stream states (0x01, index 15), and cuts the sensor's
        // output to the frame it delivers.
        bool bridge = false;
        // Sony: the model (24..27: which control-logic map, trailer and
        // run control) and the FPGA version the camera reports.
        uint8_t sonyModel = 0;
        uint16_t fpgaVersion = 0x0612;
    };

    // The sensor of a model-table row, or null for rows without one here.
    static std::unique_ptr<SimSensor> forRow(int row, uint16_t productId, uint16_t revision, uint8_t variant = 0,
                                             uint16_t fpgaVersion = 0);
    SimSensor(Spec spec, uint16_t productId);

    Dialect dialect() const { return spec_.dialect; }
    uint8_t writeRequest() const;
    uint8_t readRequest() const;
    // The bulk-in endpoint the camera streams its frames on.
    uint8_t streamEndpoint() const { return spec_.endpoint; }
    uint8_t variant() const { return spec_.variant; }
    bool bridged() const { return spec_.bridge; }

    // A register write arriving on request code `request` (already unmasked).
    void write(uint8_t request, uint16_t reg, uint16_t value);
    // A three-byte register read (the chip id, or any register of a sensor
    // that has one): bytes answered into data, or -1 when the sensor answers none.
    int read(uint16_t reg, uint8_t* data, uint16_t length);
    // The sensor-mode request: the resolution whose columns the device passes.
    void selectResolution(uint16_t resolution);
    // The clock request of the paged sensor (index 1..3).
    void selectClock(uint16_t index);
    void streamStart();
    // The legacy start request (0x01 with value 3). The bridge of a second-variant
    // device takes it as its wake-up while the sensor has no window yet.
    void legacyStart();
    void streamStop();
    // The Sony control logic: a device register read it answers itself (chip
    // id, FPGA version, temperature, cooler voltage); false for a plain register.
    bool deviceRead(uint16_t reg, uint16_t* value);
    // A bulk list of (target, register, value) triples (request 0x22):
    // device registers (0x02BA) go through `deviceWrite`, 0x0134 to the sensor.
    void bulkTriple(uint16_t target, uint16_t reg, uint16_t value);
    // Fault knob: reads of this device register fail (the camera stalls them).
    void setFailingRead(int32_t reg);
    bool readFails(uint16_t reg) const;
    // Writes the trailer (sequence number, time stamp) into a frame's last bytes.
    void finishFrame(uint8_t* data, uint32_t size);
    // The run control: -1 free running, n frames (0: none); add = a trigger
    // released that many more.
    using RunListener = std::function<void(int64_t frames, bool add)>;
    void setRunListener(RunListener listener);
    // The camera's I/O lines release triggered frames (else the control
    // logic's software pulse 0xEC0A releases the trigger count 0xEC03).
    void setIoLineTriggers(bool on);
    // A sensor register behind the Sony port (page x 256 + register) or of the
    // 16-bit sensor (CModel27).
    uint16_t sonySensorReg(uint16_t pageReg) const;
    uint16_t sensor16(uint16_t reg) const;
    uint32_t framesFinished() const;

    // The bridge chip's requests.
    void bridgeWrite(uint16_t reg, uint16_t value);
    void bridgeFormat(uint16_t width, uint16_t height);
    // Stream state 3 lets frames through; 2 and 4 halt the bridge.
    void bridgeState(uint16_t state);
    uint16_t bridgeReg(uint16_t reg) const;
    // The bridge's state (0 before any), and how often it was halted.
    uint16_t bridgeStateNow() const;

    // What the host did, for tests. Registers of the paged sensor's page p read as p x 256 + r.
    uint16_t reg(uint16_t r) const;
    bool written(uint16_t r) const;
    std::vector<std::pair<uint16_t, uint16_t>> writes() const; // as the host sent them
    void clearWrites();
    bool streaming() const;
    uint32_t chipIdReads() const;
    uint16_t clock() const;
    // Fault knob: the sensor never answers its chip id (reads 0).
    void setChipIdSilent(bool silent);
    // The bridge register 0 (column count in units of 4, less 3) of a second-variant device.
    uint16_t bridgeColumns() const;

    FrameGeometry frameGeometry() const override;
    bool startedUnprogrammed() const override;

    // Called (outside the sensor's lock) whenever a write changes the frame the
    // sensor sends, so a frame stream can follow the programmed geometry. While
    // the host writes a window pair by pair it may report the steps between;
    // the last report is the programmed frame (a stream latches it at frame start).
    using GeometryListener = std::function<void(const FrameGeometry&)>;
    void setGeometryListener(GeometryListener listener);

private:
    FrameGeometry geometryLocked() const;
    FrameGeometry bridgeGeometryLocked() const;
    uint16_t regLocked(uint16_t r) const;
    void reportLocked(GeometryListener& notify, FrameGeometry& g);

    const Spec spec_;
    const uint16_t pid_;
    mutable std::mutex mutex_;
    std::map<uint16_t, uint16_t> regs_;    // what the host wrote
    std::map<uint16_t, uint16_t> powerUp_; // what a register holds before that
    std::map<uint16_t, uint16_t> bridge_;
    std::vector<std::pair<uint16_t, uint16_t>> log_;
    uint16_t page_ = 0;
    uint16_t clock_ = 0;
    int32_t cropResolution_ = -1;
    bool streaming_ = false;
    bool startedUnprogrammed_ = false;
    bool chipIdSilent_ = false;
    FrameGeometry reported_;
    GeometryListener listener_;
    uint32_t chipIdReads_ = 0;
    uint16_t formatWidth_ = 0, formatHeight_ = 0; // the bridge's frame size (request 0x11)
    // Sony control logic.
    std::map<uint16_t, uint16_t> port_;     // sensor registers behind the port (page x 256 + register)
    std::map<uint16_t, uint16_t> sensor16_; // CModel27's 16-bit-address sensor
    RunListener runListener_;
    int32_t failingRead_ = -1;
    uint32_t frameSeq_ = 0x10000; // the camera's own count, apart from any the host keeps
    uint64_t lastTicks_ = 0;
    bool ioLineTriggers_ = false;
    void sonyWrite(uint8_t request, uint16_t reg, uint16_t value);
    void sonyWriteLocked(uint16_t reg, uint16_t value, std::vector<std::pair<int64_t, bool>>& runs);
    void sensor16Locked(uint16_t reg, uint16_t value, std::vector<std::pair<int64_t, bool>>& runs);
    FrameGeometry sonyGeometryLocked() const;
    uint16_t bridgeState_ = 0;
};

} // namespace zedra::sim
