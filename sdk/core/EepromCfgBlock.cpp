/*
 * Packs a small settings payload with bzip2 behind a five-byte header, stores it at EEPROM address
 * 0, and reads it back by the same layout. Saving builds the whole block in memory and asks
 * checkEepromWrite before its single write. Loading reads the header first, then as many packed
 * bytes as the header announces.
 */
#include "sdk/core/EepromCfgBlock.h"

#include "sdk/runtime/Trace.h"
#include "sdk/core/Bzip.h"
#include "sdk/core/EepromGuard.h"
#include "sdk/core/IEeprom.h"

#include <zedracam.h>

namespace zedra {

int32_t SaveEEPROMCfg(IEeprom& eeprom, uint8_t version, const uint8_t* payload, uint32_t length,
                      uint32_t maxBlock)
{
    ZTRACE_DEBUG("%s: ver = %hhu, len = %u, maxlen = %u", "SaveEEPROMCfg", version, length, maxBlock);
    // maxBlock must exceed the header, or the unsigned subtraction below would wrap. With maxBlock
    // 128, 123 bytes are left for the packed data.
    if (maxBlock <= kAccessoryCfgHeader || (payload == nullptr && length != 0))
        return ZC_E_FAIL;
    // The 16-bit length field bounds the packed size as well.
    auto packed = bzCompress(payload, length, std::min<uint32_t>(maxBlock - kAccessoryCfgHeader, 0xFFFF));
    if (!packed)
        return ZC_E_FAIL;

    std::vector<uint8_t> block(kAccessoryCfgHeader + packed->size());
    block[0] = kAccessoryCfgMarker[0];
    block[1] = kAccessoryCfgMarker[1];
    block[2] = version;
    // Low byte first: a packed size of 300 is stored as 44, 1.
    block[3] = uint8_t(packed->size());
    block[4] = uint8_t(packed->size() >> 8);
    std::copy(packed->begin(), packed->end(), block.begin() + kAccessoryCfgHeader);

    const auto size = static_cast<uint32_t>(block.size());
    if (int32_t hr = checkEepromWrite(eeprom, 0, size, EepromRecordKind::AccessoryCfg, "SaveEEPROMCfg"); hr < 0)
        return hr;
    int32_t wrote = eeprom.WriteEEPROM(0, block.data(), size);
    if (wrote < 0)
        return wrote;
    // A short write counts as a failure, although part of the block may then be in the memory.
    return static_cast<uint32_t>(wrote) == size ? ZC_S_OK : ZC_E_FAIL;
}

EepromCfg LoadEEPROMCfg(IEeprom& eeprom)
{
    uint8_t head[kAccessoryCfgHeader];
    if (eeprom.ReadEEPROM(0, head, sizeof head) != int32_t(sizeof head))
        return {};
    if (head[0] != kAccessoryCfgMarker[0] || head[1] != kAccessoryCfgMarker[1])
        return {};
    const uint32_t n = head[3] | (uint32_t(head[4]) << 8);
    // The bound holds n to 123, so a block saved with a larger maxBlock loads only if it packed
    // that small.
    if (n == 0 || n + kAccessoryCfgHeader > kEepromCfgMaxBlock)
        return {};
    std::vector<uint8_t> packed(n);
    if (eeprom.ReadEEPROM(kAccessoryCfgHeader, packed.data(), n) != int32_t(n))
        return {};
    auto plain = bzDecompress(packed.data(), n, kEepromCfgMaxPayload);
    if (!plain)
        return {};
    ZTRACE_DEBUG("%s: ok, len = %u", "LoadEEPROMCfg", unsigned(plain->size()));
    return {head[2], std::move(*plain)};
}

} // namespace zedra
