#include "sdk/usb/EepromRecords.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/UsbProtocol.h"
#include <cstring>

namespace zedra {

namespace up = usbproto;

EepromRecord classifyEepromRecord(const uint8_t* d, uint32_t len) {
    if (!d) return EepromRecord::None;
    if (len >= 8 && std::memcmp(d, up::kNameMagic, 8) == 0) return EepromRecord::Name;
    if (len >= 4 && std::memcmp(d, up::kCfgMagic, 4) == 0) return EepromRecord::Config;
    if (len >= 2 && d[0] == up::kAccessoryBlockMagic[0] && d[1] == up::kAccessoryBlockMagic[1]) return EepromRecord::AccessoryBlock;
    return EepromRecord::None;
}

int32_t checkEepromClash(EepromRecord incoming, uint32_t addr, const uint8_t* head, uint32_t headLen) {
    if (incoming == EepromRecord::None || !head) return 0;
    const EepromRecord present = classifyEepromRecord(head, headLen);
    const char* what = nullptr;
    if (incoming == EepromRecord::Name) {
        // The name record spans the first 72 bytes: any other record starting there is in the way.
        if (present == EepromRecord::AccessoryBlock) what = "XW";
        for (uint32_t i = 0; !what && i + 4 <= headLen && i < up::kNameRecordSize; ++i)
            if (std::memcmp(head + i, up::kCfgMagic, 4) == 0) what = "CFBZ";
    } else if (present == EepromRecord::Name && addr < up::kNameRecordSize) {
        what = "$NAMEV1$";
    } else if (addr == 0 && present != EepromRecord::None && present != incoming) {
        what = present == EepromRecord::Config ? "CFBZ" : "XW";
    }
    if (!what) return 0;
    ZTRACE_ERROR("%s: address %u clashes with the %s record", "WriteEEPROM", addr, what);
    return kHrEepromRecordInUse;
}

} // namespace zedra
