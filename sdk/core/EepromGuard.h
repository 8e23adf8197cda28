// The records that share the start of a camera's EEPROM: the camera name
// ("$NAMEV1$", 72 bytes), the accessory settings block ("XW") and the
// configuration store record ("CFBZ") at its default address. A write of one
// kind must not destroy a record of another kind that lies in its way.
#pragma once
#include <cstdint>

namespace zedra {

class IEeprom;

enum class EepromRecordKind { None, Name, AccessoryCfg, CfgStore };

inline constexpr char kNameRecordMagic[8] = {'$', 'N', 'A', 'M', 'E', 'V', '1', '$'};
inline constexpr uint32_t kNameRecordSize = 72;
inline constexpr uint8_t kAccessoryCfgMarker[2] = {0x58, 0x57}; // "XW"
inline constexpr uint32_t kAccessoryCfgHeader = 5;
inline constexpr uint32_t kCfgBlobMagic = 0x5A424643;            // "CFBZ"
inline constexpr uint32_t kCfgBlobHeader = 12;

// A write that would destroy another record (ERROR_ALREADY_EXISTS as an
// HRESULT, as the USB layer answers a clashing raw EEPROM write).
inline constexpr int32_t kEepromRecordClash = int32_t(0x800700B7);

// Checks what lies at address 0 and refuses (kEepromRecordClash, with an error
// trace naming `who`) a write of `length` bytes at `address` that would
// overlap a record of another kind than `own`. A memory that cannot be read
// holds nothing to protect; the write itself then reports the device's answer.
int32_t checkEepromWrite(IEeprom& eeprom, uint32_t address, uint32_t length, EepromRecordKind own,
                         const char* who);

} // namespace zedra
