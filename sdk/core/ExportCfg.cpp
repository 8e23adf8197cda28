/*
 * Picks the destination of a configuration export from the form of the name and hands the writing
 * to Implcfg. The store is checked before the name, so a camera without a tree answers E_NOTIMPL
 * even for a null name.
 */
#include "sdk/core/ExportCfg.h"

#include "sdk/core/IEeprom.h"
#include "sdk/core/Implcfg.h"

#include <zedracam.h>

#include <charconv>
#include <cstring>

namespace zedra {

int32_t exportCfg(Implcfg& cfg, IEeprom* eeprom, const char* name)
{
    if (!cfg.hasTree())
        return ZC_E_NOTIMPL;
    if (!name)
        return ZC_E_POINTER;
    if (!*name)
        return ZC_E_INVALIDARG;
    if (std::strcmp(name, "*") == 0)
        return eeprom ? cfg.dump_to_eeprom(*eeprom, -1) : ZC_E_INVALIDARG;
    if (name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
        // The prefix decides: the leading hex digits are the address.
        const char* digits = name + 2;
        // "0x1F0" gives 496; a value beyond 32 bits fails as out of range.
        uint32_t address = 0;
        auto [end, ec] = std::from_chars(digits, digits + std::strlen(digits), address, 16);
        if (ec != std::errc() || end == digits || !eeprom)
            return ZC_E_INVALIDARG;
        return cfg.dump_to_eeprom(*eeprom, address);
    }
    return cfg.dump_to_file(name);
}

} // namespace zedra
