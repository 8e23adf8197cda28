// The JTAG bridge of the cameras that carry a programmable FPGA, shared by the
// library and the simulated cameras: the bridge's vendor requests, the FPGA's
// instruction opcodes the programming engine uses, and the programming image's
// fixed fields and check value.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zedra::jtag {

// Bridge requests (the bridge's meaning while its programming mode is on).
inline constexpr uint8_t kReqMode = 0x35;   // OUT, index 1 enters, 0 leaves
inline constexpr uint8_t kReqShift = 0x31;  // OUT, opcode byte then the data bytes
inline constexpr uint8_t kReqRead = 0x32;   // IN, index 1: status byte then shifted-out data
inline constexpr uint8_t kReqStatus = 0x34; // IN, index 1 before a shift, 3 before a read-back
inline constexpr uint8_t kStatusBeforeShift = 1, kStatusBeforeRead = 3;
// A status byte of 0x99, or with bit 2 or 3 set, is a bridge error.
constexpr bool bridgeError(uint8_t s) { return s == 0x99 || (s & 0x0C); }

// FPGA instructions.
enum Opcode : uint8_t {
    kIdCode = 0x0F,
    kEnterProgramming = 0x0B,
    kLeaveProgramming = 0x0C,
    kRelease = 0x23,
    kModeSelect = 0xAE,
    kFrame = 0xEE,
    kFrameError = 0xD8,
    kStatusPrepare = 0xB8,
    kStatusPage = 0xF2,
    kKeyFirst = 0xEB,
    kKeySecond = 0xEC,
    kKeyCheck6 = 0xA8,
    kKeyCheck7 = 0xAA,
    kVerifyState = 0xBC,
};

// IDCODE: the family's low 12 bits, and the whole code the engine drives.
inline constexpr uint32_t kIdFamily = 0x1CF;
inline constexpr uint32_t kIdMask = 0x0FFF0FFF, kIdDevice = 0x0F8101CF;

// Programming image fields (little-endian byte offsets).
namespace image {
inline constexpr size_t kTag = 0, kTableOffset = 24, kLength = 25, kIdCode = 37, kIdMask = 41;
inline constexpr size_t kLastComponent3 = 53, kLastComponent = 55, kComponentCount3 = 57;
inline constexpr size_t kFixedBytes = 59; // every fixed field lies below
inline constexpr size_t kTableEntryBytes = 9;
inline constexpr uint32_t kInBlockMask = 0x1FFFFFFF;
inline constexpr uint32_t kComponentBits = 22;
inline constexpr uint8_t kBlockComponents = 5, kBlockKey6 = 6, kBlockKey7 = 7, kBlockData = 8, kBlockData3 = 9;
inline constexpr const char* kTags[] = {"G4M-", "G5M-", "RTG4", "Acte", "Desi"};
} // namespace image

inline constexpr size_t kFrameBytes = 16; // 128-bit frames

// CRC-16/KERMIT (reflected 0x1021, initial 0, no final XOR): the image's check value.
constexpr uint16_t crc16Kermit(const uint8_t* data, size_t length)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0x8408) : uint16_t(crc >> 1);
    }
    return crc;
}

} // namespace zedra::jtag
