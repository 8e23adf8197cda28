// Writing a camera's configuration store out on request: "*" to its EEPROM
// record, "0x<hex>" to that EEPROM address, any other name to a file (JSON
// for ".json", else INI). The camera object saves its current settings into
// the store first.
#pragma once
#include <cstdint>

namespace zedra {

class IEeprom;
class Implcfg;

// E_NOTIMPL without a tree, E_POINTER for a null name, E_INVALIDARG for an
// empty name, an EEPROM name without a device or an address that is no number.
int32_t exportCfg(Implcfg& cfg, IEeprom* eeprom, const char* name);

} // namespace zedra
