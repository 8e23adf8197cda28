// The small compressed settings block that accessories (auto-focuser, filter
// wheel) keep at EEPROM address 0: "XW", version, 16-bit packed length, then
// the bzip2 payload. The whole block fits in 128 bytes when read back.
#pragma once
#include <cstdint>
#include <vector>

namespace zedra {

class IEeprom;

struct EepromCfg {
    uint8_t version = 0;          // 0 when nothing was loaded
    std::vector<uint8_t> payload; // decompressed, at most 128 bytes
};

inline constexpr uint32_t kEepromCfgMaxBlock = 128;
inline constexpr uint32_t kEepromCfgMaxPayload = 128;

// Compresses the payload into at most maxBlock - 5 bytes and writes the block
// at address 0. Nothing is written when it does not compress into that room
// (E_FAIL) or when it would overwrite another record there (0x800700B7);
// otherwise the write's result. Callers that keep no result may ignore it.
int32_t SaveEEPROMCfg(IEeprom& eeprom, uint8_t version, const uint8_t* payload, uint32_t length,
                      uint32_t maxBlock);

// Any failure gives the empty result (version 0).
EepromCfg LoadEEPROMCfg(IEeprom& eeprom);

} // namespace zedra
