// The parts of a simulated camera's FPGA beside the sensor: the image
// processor's memories (gamma table, level-range record) and the cooling
// control with a sensor temperature that follows the cooler. Plain register
// writes stay in the camera's register file; this keeps what they mean.
// Written from the device's side; shares only the register names
// (sdk/usb/IspRegisters.h) with the library. Not locked: the camera calls it
// under its own lock.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace zedra::sim {

class SimCameraProcessor {
public:
    // Built from the model-table row: its bit depth and cooling layout.
    explicit SimCameraProcessor(int row);

    uint8_t bitDepth() const { return depth_; }
    bool hasCooler() const { return cooling_ != 0; }

    // A masked register write at time nowMs.
    void write(uint16_t reg, uint16_t value, uint64_t nowMs, double ambientC);
    // A register whose value the processor makes (the temperature), else none.
    std::optional<uint16_t> read(uint16_t reg, uint64_t nowMs, double ambientC);
    // A gamma block (request 0xD9): 1024 16-bit entries at block index `index`.
    void gammaBlock(uint16_t index, const uint8_t* data, uint32_t length);
    // A bulk register request (0xDA); the 68-byte form is the level-range record.
    void bulk(const uint8_t* data, uint32_t length);

    // What the host programmed.
    const std::vector<uint16_t>& gamma() const { return gamma_; }
    uint32_t gammaBlocks() const { return gammaBlocks_; }
    // The last level-range record: 17 (register, value) pairs.
    const std::optional<std::array<std::pair<uint16_t, uint16_t>, 17>>& levelRange() const { return levelRange_; }
    bool coolerOn() const { return coolerOn_; }
    bool fanOn() const { return fanOn_; }
    int16_t targetTenths() const { return target_; }
    bool heaterOn() const { return heaterOn_; }
    uint16_t heaterValue() const { return heaterValue_; }
    // Sensor temperature in degC at nowMs (ambient when no cooler works).
    double temperatureC(uint64_t nowMs, double ambientC);

private:
    void advance(uint64_t nowMs, double ambientC);

    uint8_t depth_ = 8;
    int cooling_ = 0; // 0 none, 1 or 2: the layout of the cooling registers
    std::vector<uint16_t> gamma_;
    uint32_t gammaBlocks_ = 0;
    std::optional<std::array<std::pair<uint16_t, uint16_t>, 17>> levelRange_;
    bool coolerOn_ = false, fanOn_ = false, heaterOn_ = false;
    int16_t target_ = 0;
    uint16_t heaterValue_ = 0;
    std::optional<double> tempC_;
    uint64_t tempMs_ = 0;
};

} // namespace zedra::sim
