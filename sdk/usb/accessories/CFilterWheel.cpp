/*
 * Drives the wheel through a few accessory registers and keeps a copy of the slot count and the
 * last requested slot on the host side. Open restores the count from EEPROM and homes the wheel; a
 * move writes direction and target and records the slot at once. The position read compares the
 * device's answer with that record, so a caller polls it after a move until it stops giving -1.
 */
#include "sdk/usb/accessories/CFilterWheel.h"
#include "sdk/core/EepromCfgBlock.h"
#include "sdk/runtime/Trace.h"

namespace zedra {

namespace {
constexpr uint8_t kBulkEndpoint = 1;
constexpr uint32_t kSlots = 4;
constexpr uint8_t kCfgVersion = 1;
constexpr uint32_t kCfgAreaLimit = 192;
constexpr uint16_t kRegState = 1, kRegTarget = 2, kRegDirection = 3, kRegSlotCount = 4, kRegInit6 = 6;
constexpr uint16_t kInit6 = 0x105;

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
} // namespace

CFILTERWHEEL::CFILTERWHEEL(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg,
                           const char16_t* path)
    : CUsb(resolutionIndex, kBulkEndpoint, model, cfg, path, kSlots, false)
{
}

int32_t CFILTERWHEEL::openAccessory()
{
    if (const int32_t hr = bOpenUSB(false, false); hr < 0) return hr;
    const EepromCfg block = LoadEEPROMCfg(*this);
    // The payload starts with the little-endian count that SetSlot saves. Without a block, or with
    // a count other than 5, 7 or 8, slots_ keeps its default and restored_ stays false.
    if (block.version != 0 && block.payload.size() >= 4) {
        const uint32_t count = le32(block.payload.data());
        if (count == 5 || count == 7 || count == 8) {
            restored_ = true;
            ZTRACE_DEBUG("%s: %d", "SetSlot", int32_t(count));
            slots_ = int32_t(count);
            current_ = 0;
            bWriteAccReg(kRegSlotCount, uint16_t(count));
        }
    }
    if (const int32_t hr = bWriteAccReg(kRegInit6, kInit6); hr < 0) return hr;
    return reset();
}

int32_t CFILTERWHEEL::reset()
{
    ZTRACE_DEBUG("%s", "ResetFilter");
    current_ = 0;
    bWriteAccReg(kRegState, 1);
    return bWriteAccReg(kRegState, 1);
}

int32_t CFILTERWHEEL::SetPosition(int32_t position)
{
    if (position == -1) return reset();
    // Bits 0 to 7 are the slot and bit 8 the direction: 0x103 means slot 3, direction 1.
    const uint8_t slot = uint8_t(position & 0xFF), dir = uint8_t((position >> 8) & 1);
    ZTRACE_DEBUG("%s: slot = %hhu, dir = %hhu", "SetPosition", slot, dir);
    if (slot >= slots_) return ZC_E_INVALIDARG;
    if (slot == current_) return ZC_S_FALSE;
    if (const int32_t hr = bWriteAccReg(kRegDirection, dir); hr < 0) return hr;
    if (const int32_t hr = bWriteAccReg(kRegTarget, slot); hr < 0) return hr;
    // Recorded once both writes are accepted, not on arrival; until the wheel gets there bReadFPGA
    // answers -1.
    current_ = slot;
    return ZC_S_OK;
}

int32_t CFILTERWHEEL::bReadFPGA()
{
    uint16_t v = 0;
    if (const int32_t hr = CUsb::bReadFPGA(kRegState, &v); hr < 0) return hr; // an invalid answer is E_FAIL, traced
    if (v == 0xFFFF) return -1;
    // The upper byte holds the slot: 0x0300 is slot 3, and gives -1 while current_ is 2.
    const int32_t at = v >> 8;
    return at == current_ ? at : -1;
}

int32_t CFILTERWHEEL::SetSlot(int32_t count)
{
    ZTRACE_DEBUG("%s: %d", "SetSlot", count);
    slots_ = count;
    current_ = 0;
    const uint8_t record[4] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)};
    SaveEEPROMCfg(*this, kCfgVersion, record, sizeof record, kCfgAreaLimit);
    return bWriteAccReg(kRegSlotCount, uint16_t(count));
}

} // namespace zedra
