// The I/O lines of a simulated camera, from the device's side: the camera
// logic's I/O registers (written at 0xEC00 and up, read back with the line
// states and counters at the same offsets from 0xEA00) and the world outside
// the connector, where a test drives the input lines and watches the outputs.
//
// Lines: 0 an input, 1 an output, 2 and 3 either (0xEC04 bit 0 and bit 1: 1
// makes the line an output). Trigger sources (0xEC01): 0, 1, 2 the input
// lines 0, 2, 3; 3 and 4 the line their selector word names (0xEC07, 0xEC09:
// 0, 1, 2 for lines 0, 2, 3); 5 the software pulse (0xEC0A going 0 to 1),
// which also fires under another source while 0xEC29 (mix) is 1. With
// 0xEC00 = 1 (trigger mode) an activation edge (0xEC02: 0 or 2 rising, 1 or 3
// falling) of the source's line that lasts at least the line's debounce time
// (0xEC0B, 0xEC0D, 0xEC0F for lines 0, 2, 3, in µs) fires one trigger, worth
// 0xEC03 frames (0 counts as 1). Output modes (0xEC19..0xEC1B for lines 1..3):
// 1 (exposure active) and 2 (strobe) give one pulse for every frame exposed,
// 3 drives the line from the user output bits 0xEC22 (stored inverted); 0xEC23
// inverts each output line. Counters (16 bits; a 0xEC27 write of 1 clears
// them): activation edges before debounce (0xEA80, 0xEA81, 0xEA82 for lines
// 0, 2, 3), after debounce (0xEA83..0xEA85) and triggers that fired (0xEA86).
// 0xEA22 bit k mirrors line k + 1: the written output bit for an output, the
// inverted level for an input; 0xEA4B bits 0..2 are the debounced levels of
// lines 0, 2, 3. Every other 0xEAxx reads the last value written to 0xECxx.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <mutex>

namespace zedra::sim {

class SimIoLines {
public:
    explicit SimIoLines(uint32_t lines) : lines_(lines) {}

    uint32_t lineCount() const { return lines_; }
    static bool isIoRegister(uint16_t reg) { return (reg >= 0xEA00 && reg <= 0xEAFF) || (reg >= 0xEC00 && reg <= 0xECFF); }

    // The host's register access. A write answers the frames it triggered.
    uint32_t write(uint16_t reg, uint16_t value);
    uint16_t read(uint16_t reg) const;

    // The outside world, answering the frames it triggered: an input line
    // driven to a level and held there, or a pulse of widthUs from low to
    // high and back. An output line ignores both.
    uint32_t setInput(uint32_t line, bool high);
    uint32_t pulse(uint32_t line, uint32_t widthUs);
    // An output line's level, and the pulses it gave in modes 1 and 2.
    bool outputHigh(uint32_t line) const;
    uint32_t outputPulses(uint32_t line) const;
    // A frame's exposure started (the stream's pacing thread).
    void frameExposed();

    bool triggerMode() const;
    uint16_t written(uint16_t reg) const; // the last value the host wrote to an 0xECxx register

private:
    bool isOutput(uint32_t line) const;
    // Counter index of an input line (0, 2, 3 -> 0, 1, 2), or -1.
    static int inputIndex(uint32_t line) { return line == 0 ? 0 : line == 2 ? 1 : line == 3 ? 2 : -1; }
    uint16_t reg(uint16_t r) const;
    // An edge of input line `line` to `high`; debounced says it lasted long enough.
    uint32_t edge(uint32_t line, bool high, bool debounced);
    uint32_t fire();

    const uint32_t lines_;
    mutable std::mutex m_;
    std::map<uint16_t, uint16_t> regs_; // what the host wrote, 0xECxx
    std::array<bool, 4> level_{};       // input levels
    std::array<uint16_t, 3> raw_{}, debounced_{};
    uint16_t effective_ = 0;
    std::array<uint32_t, 4> pulses_{};  // output pulses per line
};

} // namespace zedra::sim
