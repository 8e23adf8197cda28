// Records a camera or accessory reads from its EEPROM: the accessories' "XW"
// block (bzip2) and the settings store's "CFBZ" record (bzip2 INI text),
// with the EEPROM's bytes taken from the input.
#include "fuzz/FuzzInput.h"
#include "sdk/core/EepromCfgBlock.h"
#include "sdk/core/IEeprom.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/ImplcfgDefaults.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

class Eeprom : public zedra::IEeprom {
public:
    Eeprom(const uint8_t* data, size_t size) : mem_(data, data + size) {}
    int32_t ReadEEPROM(uint32_t address, uint8_t* buffer, uint32_t length) override {
        if (address >= mem_.size()) return 0;
        const size_t n = std::min<size_t>(length, mem_.size() - address);
        std::memcpy(buffer, mem_.data() + address, n);
        return int32_t(n);
    }
    int32_t WriteEEPROM(uint32_t, const uint8_t*, uint32_t) override { return -1; }

private:
    std::vector<uint8_t> mem_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Eeprom eeprom(data, size);
    zedra::LoadEEPROMCfg(eeprom);
    zedra::Implcfg store(u"Model", u"eeprom", zedra::ImplcfgDefaults{});
    store.init_eeprom(eeprom);
    return 0;
}
