/*
 * Keeps a write of one record kind from destroying another kind's record at EEPROM address 0.
 * checkEepromWrite has recordAtZero identify the record by its leading bytes and work out its full
 * size, then compares the planned write with that.
 */
#include "sdk/core/EepromGuard.h"

#include "sdk/runtime/Trace.h"
#include "sdk/core/IEeprom.h"

#include <zedracam.h>
#include <cstring>

namespace zedra {

namespace {

struct Found {
    EepromRecordKind kind = EepromRecordKind::None;
    uint64_t size = 0;
};

Found recordAtZero(IEeprom& eeprom)
{
    uint8_t head[kCfgBlobHeader] = {};
    int32_t got = eeprom.ReadEEPROM(0, head, sizeof head);
    if (got < 0)
        return {};
    // A short read is accepted; each test below first checks that enough bytes arrived for its own
    // header.
    const auto n = static_cast<uint32_t>(got);
    if (n >= sizeof kNameRecordMagic && std::memcmp(head, kNameRecordMagic, sizeof kNameRecordMagic) == 0)
        return {EepromRecordKind::Name, kNameRecordSize};
    if (n >= kCfgBlobHeader) {
        uint32_t magic, packed;
        std::memcpy(&magic, head, 4);
        std::memcpy(&packed, head + 4, 4);
        if (magic == kCfgBlobMagic)
            return {EepromRecordKind::CfgStore, uint64_t(kCfgBlobHeader) + packed};
    }
    if (n >= kAccessoryCfgHeader && head[0] == kAccessoryCfgMarker[0] && head[1] == kAccessoryCfgMarker[1]) {
        uint16_t packed = uint16_t(head[3] | (head[4] << 8));
        // A packed size of 40 makes the record 45 bytes long: a foreign write at 44 clashes, one
        // at 45 passes.
        return {EepromRecordKind::AccessoryCfg, uint64_t(kAccessoryCfgHeader) + packed};
    }
    return {};
}

const char* recordName(EepromRecordKind r)
{
    switch (r) {
    case EepromRecordKind::Name: return "name record";
    case EepromRecordKind::AccessoryCfg: return "XW block";
    case EepromRecordKind::CfgStore: return "CFBZ record";
    default: return "none";
    }
}

} // namespace

int32_t checkEepromWrite(IEeprom& eeprom, uint32_t address, uint32_t length, EepromRecordKind own,
                         const char* who)
{
    if (length == 0)
        return ZC_S_OK;
    Found f = recordAtZero(eeprom);
    // The record starts at 0, so a non-empty write overlaps it exactly when its address lies below
    // the record's size; the write's length does not matter.
    if (f.kind == EepromRecordKind::None || f.kind == own || address >= f.size)
        return ZC_S_OK;
    ZTRACE_ERROR("%s: would overwrite the %s at 0, addr = %u, len = %u", who, recordName(f.kind), address,
                 length);
    return kEepromRecordClash;
}

} // namespace zedra
