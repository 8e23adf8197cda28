// The image sensor inside a simulated USB camera: keeps the register file the
// host programs (in the register dialect of the camera's sensor), answers the
// chip-id read, and tells the frame source what frame the sensor would send.
// Written from the sensor's side; it shares no code with the drivers.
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
        Wide16,   // 16-bit addresses, window at 0x3002..0x3008, increments at 0x30A2/0x30A6
        Pll8,     // 8-bit addresses, size at 0x03/0x04, row/column modes at 0x22/0x23
        Mode16,   // 16-bit addresses, output size at 0x034C/0x034E, read mode at 0x3040
        Mono8,    // 8-bit monochrome, register requests 0x12/0x13
    };

    // The sensor of a model-table row, or null for rows without one here.
    static std::unique_ptr<SimSensor> forRow(int row, uint16_t productId, uint16_t revision);
    SimSensor(Dialect dialect, uint16_t productId, uint16_t revision, bool chipId, uint32_t trailerBytes);

    Dialect dialect() const { return dialect_; }
    uint8_t writeRequest() const { return dialect_ == Dialect::Mono8 ? 0x13 : 0x0B; }
    uint8_t readRequest() const { return dialect_ == Dialect::Mono8 ? 0x12 : 0x0A; }
    // The bulk-in endpoint the camera streams its frames on.
    uint8_t streamEndpoint() const { return dialect_ == Dialect::Mono8 ? 0x82 : 0x81; }

    // A register write arriving on request code `request` (already unmasked).
    void write(uint8_t request, uint16_t reg, uint16_t value);
    // The chip-id read: bytes answered into data, or -1 when the sensor has none.
    int chipIdRead(uint8_t* data, uint16_t length);
    void streamStart();
    // The legacy start request (0x01 with value 3). The bridge of a second-variant
    // device takes it as its wake-up while the sensor has no window yet.
    void legacyStart();
    void streamStop();

    // What the host did, for tests.
    uint16_t reg(uint16_t r) const;
    bool written(uint16_t r) const;
    std::vector<std::pair<uint16_t, uint16_t>> writes() const;
    void clearWrites();
    bool streaming() const;
    uint32_t chipIdReads() const;
    // Fault knob: the sensor never answers its chip id.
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
    uint16_t regLocked(uint16_t r) const;

    const Dialect dialect_;
    const uint16_t pid_;
    const uint16_t revision_;
    const bool chipId_;
    const uint32_t trailer_;
    mutable std::mutex mutex_;
    std::map<uint16_t, uint16_t> regs_;
    std::map<uint16_t, uint16_t> bridge_;
    std::vector<std::pair<uint16_t, uint16_t>> log_;
    bool streaming_ = false;
    bool startedUnprogrammed_ = false;
    bool chipIdSilent_ = false;
    FrameGeometry reported_;
    GeometryListener listener_;
    uint32_t chipIdReads_ = 0;
};

} // namespace zedra::sim
