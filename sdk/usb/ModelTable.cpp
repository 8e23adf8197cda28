/*
 * Keeps the model rows in one fixed array, where a null info.name marks a free slot. Start-up
 * registration copies each row into the first free slot, publishes its record in g_list and
 * derives the remaining fields. Back ends add rows later through claimModelRow, whose callback
 * fills a slot in place under g_claimMutex. Lookups by product id or class code first make sure
 * registration has run, then scan from slot 0 under that mutex, so the earliest match wins.
 */
#include "sdk/usb/ModelTable.h"
#include "sdk/usb/UsbProtocol.h"
#include <cstring>
#include <mutex>

namespace zedra {

namespace {
// Zero at load; the registrations fill the first rows.
ModelEntry g_table[kModelRows];
// The extra entry stays null and ends the list even when the table is full. claimModelRow adds
// nothing here.
const ModelInfoV2* g_list[kModelRows + 1];
// Guards rows that back ends claim at run time against the lookups; the
// registered block is written only during static initialisation.
std::mutex g_claimMutex;
} // namespace

ModelEntry* modelTable() { return g_table; }

// Stops at the first free slot, which gives the full count because rows are placed in the first
// free slot and not removed.
uint32_t usedModelRows() {
    std::lock_guard lock(g_claimMutex);
    uint32_t n = 0;
    while (n < kModelRows && g_table[n].info.name) ++n;
    return n;
}
const ModelInfoV2* const* modelList() { return g_list; }

void registerModelRow(const ModelEntry& filled); // ModelRegistrations.cpp

// The order matters: sizes come first, since the frame and block sizes use them, and the implied
// flags come before the copy into recordv1.
void finalizeModel(ModelEntry& e, bool force16) {
    uint64_t& flag = e.info.flag;
    if (!(flag & mflag::kAccessory)) {
        // restable must hold at least preview entries, up to ZEDRACAM_MAX_RES. The largest width
        // and height are tracked separately and may come from different entries.
        for (uint32_t i = 0; i < e.info.preview && i < ZEDRACAM_MAX_RES && e.restable; ++i) {
            e.info.res[i].width = e.restable[i].width;
            e.info.res[i].height = e.restable[i].height;
            if (e.restable[i].width > e.maxwidth) e.maxwidth = e.restable[i].width;
            if (e.restable[i].height > e.maxheight) e.maxheight = e.restable[i].height;
        }
        // A preset value is kept. For 1280 x 960, a is 1228800: the three cases give 3710976,
        // 2473984 and 1236992 bytes.
        if (e.framebytes == 0) {
            const uint32_t a = e.maxwidth * e.maxheight;
            if (flag & (mflag::bit(29) | mflag::bit(30)))
                e.framebytes = (a + 8192) * 3;
            else if (flag & 0x22000061800F000ull)
                e.framebytes = 2 * a + 0x4000;
            else
                e.framebytes = a + 8192;
        }
        if (!(flag & (mflag::kNetwork | mflag::kGrabber)) && e.blocksize == 0)
            e.blocksize = (flag & mflag::kUsb3) && e.maxwidth >= 1024 ? 0x80000 : 0x40000;
        // The first match wins, deepest first: a row with bits 12 and 14 gets 14.
        if (force16 || (flag & mflag::bit(15))) e.maxbitdepth = 16;
        else if (flag & mflag::bit(14)) e.maxbitdepth = 14;
        else if (flag & (mflag::bit(13) | mflag::bit(33) | mflag::bit(53))) e.maxbitdepth = 12;
        else if (flag & mflag::bit(55)) e.maxbitdepth = 11;
        else if (flag & (mflag::bit(12) | mflag::bit(57))) e.maxbitdepth = 10;
        else e.maxbitdepth = 8;
    }
    if (flag & mflag::bit(25)) flag |= mflag::bit(24);
    if ((flag & mflag::bit(35)) && !force16) flag |= mflag::bit(26);
    if (flag & (mflag::bit(1) | mflag::bit(2))) flag |= mflag::bit(36);
    // With kBinSkip, 3 preview sizes give 5; preview must then be at least 1.
    e.defectnum = (flag & mflag::kBinSkip) ? 2 * e.info.preview - 1 : e.info.preview;
    e.recordv1.name = e.info.name;
    // Keeps the low 32 bits only, so bit 36 set above and the accessory bits do not reach this
    // record.
    e.recordv1.flag = uint32_t(flag);
    e.recordv1.maxspeed = e.info.maxspeed;
    e.recordv1.preview = e.info.preview;
    e.recordv1.still = e.info.still;
    std::memcpy(e.recordv1.res, e.info.res, sizeof e.recordv1.res);
}

void registerModelRow(const ModelEntry& filled) {
    for (uint32_t i = 0; i < kModelRows; ++i) {
        if (g_table[i].info.name) continue;
        g_table[i] = filled;
        g_list[i] = &g_table[i].info;
        // Works on the stored copy, not the caller's row, because g_list points at the stored
        // record.
        finalizeModel(g_table[i], false);
        return;
    }
    // No free row: the registration is dropped (the table is sized far beyond the models).
}

// Compares addresses, not contents, so a copy of a record finds nothing.
const ModelEntry* modelEntryOf(const ModelInfoV2* info) {
    if (!info) return nullptr;
    for (uint32_t i = 0; i < kModelRows; ++i)
        if (&g_table[i].info == info) return &g_table[i];
    return nullptr;
}

const ModelEntry* findModelByPid(uint16_t vendorId, uint16_t productId) {
    ensureModelsRegistered();
    // Free slots and unused ids hold 0, so product id 0 would match the wrong row.
    if (vendorId == 0 || productId == 0 || vendorId != usbproto::kVendorId) return nullptr;
    std::lock_guard lock(g_claimMutex);
    for (uint32_t i = 0; i < kModelRows; ++i)
        for (uint16_t p : g_table[i].pid)
            if (p == productId) return &g_table[i];
    return nullptr;
}

ModelEntry* findModelByClass(const char* cls) {
    ensureModelsRegistered();
    if (!cls) return nullptr;
    std::lock_guard lock(g_claimMutex);
    for (uint32_t i = 0; i < kModelRows && g_table[i].cls; ++i)
        if (std::strcmp(g_table[i].cls, cls) == 0) return &g_table[i];
    return nullptr;
}

ModelEntry* claimModelRow(const char* cls, void (*fill)(ModelEntry& row, const void* ctx), const void* ctx) {
    ensureModelsRegistered();
    if (!cls) return nullptr;
    std::lock_guard lock(g_claimMutex);
    for (uint32_t i = 0; i < kModelRows; ++i) {
        ModelEntry& row = g_table[i];
        // Checked before the free-slot test and under the same lock, so two threads claiming one
        // class code get the same row.
        if (row.cls && std::strcmp(row.cls, cls) == 0) return &row;
        if (row.info.name) continue;
        // Runs with the lock held, so fill must not call the locking lookups. It must also do any
        // finalizeModel work itself.
        fill(row, ctx);
        return row.info.name && row.cls ? &row : nullptr;
    }
    return nullptr;
}

// For example, 262144 at 33 percent is 86507, which rounds up to 85 units of 1024, or 87040. At
// 100 percent nothing is rounded.
uint32_t scaledBlockSize(uint32_t blocksize, uint32_t percent, bool usb3) {
    if (percent == 100) return blocksize;
    const uint32_t unit = usb3 ? 1024 : 512;
    uint64_t v = uint64_t(blocksize) * percent / 100;
    v = (v + unit - 1) / unit * unit;
    // Rounding up lifts any non-zero value to a full unit, so only 0 falls below it.
    if (v < unit || v > 0xFFFFFFFFu) return blocksize;
    return uint32_t(v);
}

} // namespace zedra
