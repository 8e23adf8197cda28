// Builds FPGA programming images as the FPGA maker's tools lay them out: the
// fixed header fields, a block table, the component frame counts, key blocks
// and data, closed by the CRC-16 check value. For tests and zedra-fwpack.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zedra::sim {

struct FpgaImageSpec {
    std::string tag = "Acte";
    uint32_t idcode = 0x0F8101CF, idMask = 0x0FFF0FFF;
    std::vector<uint32_t> frameCounts; // 128-bit frames of each component (block 5)
    std::vector<uint8_t> data;         // the frames of actions 4-6 (block 8) and 3 (block 9)
    std::vector<uint8_t> key6, key7;   // 32-byte key blocks; empty: no such block
    uint16_t lastComponent3 = 0, componentCount3 = 0;
};

std::vector<uint8_t> buildFpgaImage(const FpgaImageSpec& spec);

} // namespace zedra::sim
