/*
 * Overwrites listed pixels in place with the rounded mean of their in-frame neighbours, for 8-bit
 * or 16-bit samples in rows without padding.
 */
#include "sdk/core/DefectRepair.h"
#include "sdk/core/DefectTable.h"

namespace zedra {

namespace {
// Entries are applied in list order, so a repaired pixel can feed a later one.
template <typename T> void repair(T* px, uint32_t w, uint32_t h, const DefectList& list)
{
    for (const DefectEntry& e : list.entries) {
        if (e.x < 0 || e.y < 0 || uint32_t(e.x) >= w || uint32_t(e.y) >= h) continue;
        const uint32_t n = e.kind <= 4 ? e.kind : 0;
        uint32_t sum = 0, used = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const int32_t x = e.x + e.dx[i], y = e.y + e.dy[i];
            if (x < 0 || y < 0 || uint32_t(x) >= w || uint32_t(y) >= h) continue;
            sum += px[size_t(y) * w + uint32_t(x)];
            ++used;
        }
        // Adding half the divisor rounds to nearest: 10, 11, 13 and 13 give (47 + 2) / 4 = 12.
        if (used) px[size_t(e.y) * w + uint32_t(e.x)] = T((sum + used / 2) / used);
    }
}
} // namespace

void repairDefects(uint8_t* data, uint32_t width, uint32_t height, bool wide, const DefectList& list)
{
    if (!data) return;
    if (wide) repair(reinterpret_cast<uint16_t*>(data), width, height, list);
    else repair(data, width, height, list);
}

} // namespace zedra
