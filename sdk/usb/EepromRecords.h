// Address 0 of a camera's EEPROM can hold one of three records: the name
// record ("$NAMEV1$"), an accessory's settings block ("XW") or the
// configuration record ("CFBZ") at its default place. A write of one record
// must never destroy another, so such writes are checked first.
#pragma once
#include <cstdint>

namespace zedra {

enum class EepromRecord { None, Name, AccessoryBlock, Config };

// Returned when a record write would overwrite a different record
// (ERROR_ALREADY_EXISTS as an HRESULT).
inline constexpr int32_t kHrEepromRecordInUse = int32_t(0x800700B7);

// The kind of record that bytes written at an address begin with.
EepromRecord classifyEepromRecord(const uint8_t* data, uint32_t len);
// Checks writing a record of kind `incoming` at `addr` against the first
// bytes of the EEPROM (head, headLen from address 0): kHrEepromRecordInUse
// when another kind of record lies where the write would land, else 0.
int32_t checkEepromClash(EepromRecord incoming, uint32_t addr, const uint8_t* head, uint32_t headLen);

} // namespace zedra
