// Defect-pixel correction: the per-frame list derived from the camera's
// table (shifted into the frame rectangle, neighbours kept inside it) and the
// repairs for Bayer, single-colour, YUV and RGB888 frames.
#include "sdk/pipeline/PlDefect.h"

#include "sdk/runtime/ProcessConfig.h"
#include "sdk/runtime/Trace.h"
#include "sdk/pipeline/PlEngine.h"
#include "sdk/pipeline/PlGrabSteps.h"
#include "sdk/pipeline/PlStages.h"

#include <algorithm>
#include <new>

namespace zedra {

namespace {

bool sameRect(const PlRect& a, const PlRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool inside(int x, int y, int w, int h) { return x >= 0 && y >= 0 && x < w && y < h; }

// The automatic neighbours of a single pixel near a border (kind 2 or 3), or
// kind 5 in the interior. Returns the kind; the offsets go into e.
uint8_t autoNeighbours(DefectEntry& e, int w, int h, int d)
{
    // Each flag means that the neighbour d pixels away on that side would fall outside the frame.
    // With w = 100 and d = 2, x = 1 sets L and x = 98 sets R. A frame narrower than 2 * d can set
    // opposite flags at once, which is why the caller still filters the result.
    const bool L = e.x < d, R = e.x >= w - d, T = e.y < d, B = e.y >= h - d;
    // Stores the offsets and returns how many there are; that number later becomes the entry's
    // kind, and so the divisor of its average.
    auto set = [&](std::initializer_list<std::pair<int, int>> n) {
        int i = 0;
        for (auto [ox, oy] : n) {
            e.dx[i] = int8_t(ox);
            e.dy[i] = int8_t(oy);
            ++i;
        }
        return uint8_t(i);
    };
    // Corners are tested before single edges, since the edge cases below check one flag each. A
    // pixel at (0, 0) with d = 2 gets (2, 0) and (0, 2) and returns 2.
    if (L && T) return set({{d, 0}, {0, d}});
    if (L && B) return set({{0, -d}, {d, 0}});
    if (T && R) return set({{-d, 0}, {0, d}});
    // No offsets are stored for the interior: the repairs of kind 5 use the four fixed positions
    // at their own distance.
    if (!L && !R && !T && !B) return 5;
    if (R && B) return set({{-d, 0}, {0, -d}});
    if (L) return set({{0, -d}, {d, 0}, {0, d}});
    if (R) return set({{0, -d}, {-d, 0}, {0, d}});
    if (T) return set({{-d, 0}, {d, 0}, {0, d}});
    return set({{-d, 0}, {d, 0}, {0, -d}});
}

// Keeps, in order, the first n neighbours that lie inside the frame; the
// number kept.
uint8_t keepInside(DefectEntry& e, int n, int w, int h)
{
    DefectEntry out = e;
    uint8_t kept = 0;
    // Survivors move to the front, because the repairs read the first kind slots without gaps. If
    // the second of three neighbours is outside, slots 0 and 2 become 0 and 1 and the result is 2.
    for (int i = 0; i < n && i < 4; ++i)
        if (inside(e.x + e.dx[i], e.y + e.dy[i], w, h)) {
            out.dx[kept] = e.dx[i];
            out.dy[kept] = e.dy[i];
            ++kept;
        }
    for (int i = kept; i < 4; ++i) out.dx[i] = out.dy[i] = 0;
    e = out;
    return kept;
}

// With a rectangle, the buffer is taken as tightly packed rows of the rectangle's size, not as a
// window into the full frame.
void frameSize(int& w, int& h, const PlRect* roi)
{
    if (roi) {
        w = roi->right - roi->left;
        h = roi->bottom - roi->top;
    }
}

// Repairs in place and in list order, so a later entry may read a sample that an earlier one has
// already replaced. Kinds 1 to 5 are not checked against the frame here; they depend on CalDefect
// having built the list for this same size and d.
template <typename T> void repairPlane(const DefectList& list, int w, int h, T* v, int d)
{
    if (!v || w <= 0 || h <= 0) return;
    auto at = [&](int x, int y) -> T& { return v[size_t(y) * size_t(w) + size_t(x)]; };
    const int n = std::min<int>(list.count, int(list.entries.size()));
    for (int k = 0; k < n; ++k) {
        const DefectEntry& e = list.entries[size_t(k)];
        switch (e.kind) {
        case 1: case 2: case 3: case 4: {
            uint32_t sum = 0;
            for (int i = 0; i < e.kind; ++i) sum += at(e.x + e.dx[i], e.y + e.dy[i]);
            // Division truncates: neighbours 10, 11 and 13 give 34 / 3 = 11. Four 16-bit samples
            // cannot overflow the 32-bit sum.
            at(e.x, e.y) = T(sum / e.kind);
            break;
        }
        case 5:
            at(e.x, e.y) = T((uint32_t(at(e.x, e.y - d)) + at(e.x, e.y + d) + at(e.x - d, e.y) + at(e.x + d, e.y)) >> 2);
            break;
        case 6: {
            const int r = segmentLine(e);
            // For segments, x and y are the first and last position along the line, both
            // inclusive, not a coordinate pair.
            for (int c = e.x; c <= e.y; ++c) {
                // Near the top or bottom the one row that exists is copied instead of averaged.
                // With h = 100 and d = 2, row 1 copies row 3 and row 99 copies row 97. If neither
                // row exists, the samples stay as they are.
                if (r >= d && r < h - d) at(c, r) = T((uint32_t(at(c, r - d)) + at(c, r + d)) >> 1);
                else if (r - d >= 0) at(c, r) = at(c, r - d);
                else if (r + d < h) at(c, r) = at(c, r + d);
            }
            break;
        }
        case 7: {
            const int c = segmentLine(e);
            for (int r = e.x; r <= e.y; ++r) {
                if (c >= d && c < w - d) at(c, r) = T((uint32_t(at(c - d, r)) + at(c + d, r)) >> 1);
                else if (c - d >= 0) at(c, r) = at(c - d, r);
                else if (c + d < w) at(c, r) = at(c + d, r);
            }
            break;
        }
        default:
            break;
        }
    }
}

// A row (6) or column (7) segment of an RGB888 frame, each channel from the
// pixels beside the line, as the single-colour repair does with d = 1.
template <typename Px> void repairSegmentRgb(const DefectEntry& e, int w, int h, Px px)
{
    const int line = segmentLine(e);
    for (int i = e.x; i <= e.y; ++i) {
        const bool row = e.kind == 6;
        const int x = row ? i : line, y = row ? line : i;
        const int across = row ? y : x, size = row ? h : w;
        const uint8_t* a = nullptr;
        const uint8_t* b = nullptr;
        if (across >= 1 && across < size - 1) {
            a = row ? px(x, y - 1) : px(x - 1, y);
            b = row ? px(x, y + 1) : px(x + 1, y);
        } else if (across >= 1) {
            // Pointing both at the same pixel lets the averaging below serve as a copy, since (v +
            // v) >> 1 is v.
            a = b = row ? px(x, y - 1) : px(x - 1, y);
        } else if (across + 1 < size) {
            a = b = row ? px(x, y + 1) : px(x + 1, y);
        } else {
            continue;
        }
        uint8_t* p = px(x, y);
        for (int c = 0; c < 3; ++c) p[c] = uint8_t((uint32_t(a[c]) + b[c]) >> 1);
    }
}

} // namespace

const DefectList* CalDefect(DefectList& list, const DefectList& table, int width, int height, const PlRect* roi,
                            int d)
{
    const PlRect key = roi ? *roi : PlRect{0, 0, width, height};
    // The rectangle is the whole cache key. A change in the table's contents is not noticed here,
    // so PL_DefectClear has to run before the new entries take effect.
    if (!list.entries.empty() && sameRect(list.rect, key)) return &list;
    list.rect = key;
    const int total = std::max(0, std::min<int>(table.count, int(table.entries.size())));
    ZTRACE_DEBUG("%s: cnt = %d, res = %hu, idx = %hu, raw = %d, roi = [%d, %d, %d, %d]", "CalDefect", table.count,
                 table.res, table.idx, table.raw ? 1 : 0, key.left, key.top, key.right, key.bottom);
    if (list.entries.size() < size_t(total)) {
        // A table larger than the storage (the tables were reloaded without
        // a clear) grows it rather than writing past it.
        try {
            list.entries.resize(size_t(total));
        } catch (const std::bad_alloc&) {
            // Empty storage makes the cache test above fail, so the next frame tries the
            // allocation again, while the zero count keeps this frame from being repaired.
            list.entries.clear();
            list.count = 0;
            return &list;
        }
    }
    if (total <= 0) {
        list.count = 0;
        return &list;
    }
    std::fill(list.entries.begin(), list.entries.end(), DefectEntry{});
    list.count = 0;
    int W = width, H = height;
    frameSize(W, H, roi);
    const int left = roi ? roi->left : 0, top = roi ? roi->top : 0;
    for (int k = 0; k < total; ++k) {
        // Works on a copy, so the camera's table keeps its full-frame coordinates for other
        // rectangles. A pixel at (110, 60) with the rectangle starting at (100, 50) becomes (10,
        // 10).
        DefectEntry e = table.entries[size_t(k)];
        if (e.kind <= 4) {
            e.x = int16_t(e.x - left);
            e.y = int16_t(e.y - top);
            if (!inside(e.x, e.y, W, H)) continue;
            // Tiny frames can put even the chosen neighbours outside: they
            // are filtered as the stored ones are.
            int n = e.kind;
            if (e.kind == 0) {
                n = autoNeighbours(e, W, H, d);
                // Interior pixels skip keepInside, as kind 5 has no stored offsets to filter.
                if (n == 5) {
                    e.kind = 5;
                    list.entries[size_t(list.count++)] = e;
                    continue;
                }
            }
            const uint8_t kept = keepInside(e, n, W, H);
            if (!kept) continue;
            // The kind shrinks with the neighbours to keep the average's divisor right: a kind 4
            // entry that loses one neighbour at the border is repaired as kind 3.
            e.kind = kept;
        } else if (e.kind == 6 || e.kind == 7) {
            const int along = e.kind == 6 ? left : top, across = e.kind == 6 ? top : left;
            const int limit = e.kind == 6 ? W : H, lines = e.kind == 6 ? H : W;
            // A segment is kept for the part of it inside the frame, however
            // short; one that misses the frame, or has no length in the
            // table, is dropped.
            const int first = e.x - along, last = e.y - along;
            const int line = segmentLine(e) - across;
            // Length is tested before clipping, so columns 90..100 with left = 100 become -10..0
            // and survive as the single column 0.
            if (!(first < last) || last < 0 || first > limit - 1 || line < 0 || line >= lines) continue;
            e.x = int16_t(std::max(first, 0));
            e.y = int16_t(std::min(last, limit - 1));
            setSegmentLine(e, line);
        } else {
            continue;
        }
        // At most one entry is written per table entry, so count cannot pass the storage sized
        // from total.
        list.entries[size_t(list.count++)] = e;
    }
    ZTRACE_DEBUG("%s: ok, %d", "CalDefect", list.count);
    return &list;
}

void DefectRepairBayerByte(const DefectList& l, int w, int h, uint8_t* s, const PlRect* roi)
{
    frameSize(w, h, roi);
    // A Bayer mosaic repeats every two samples, so distance 2 reaches neighbours of the same
    // colour.
    repairPlane(l, w, h, s, 2);
}
void DefectRepairBayerUshort(const DefectList& l, int w, int h, uint16_t* s, const PlRect* roi)
{
    frameSize(w, h, roi);
    repairPlane(l, w, h, s, 2);
}
void DefectRepairMonoByte(const DefectList& l, int w, int h, uint8_t* s, const PlRect* roi)
{
    frameSize(w, h, roi);
    repairPlane(l, w, h, s, 1);
}
void DefectRepairMonoUshort(const DefectList& l, int w, int h, uint16_t* s, const PlRect* roi)
{
    frameSize(w, h, roi);
    repairPlane(l, w, h, s, 1);
}

void DefectRepairYuvByte(const DefectList& l, int w, int h, uint8_t* f, const PlRect* roi)
{
    frameSize(w, h, roi);
    if (!f || w <= 0 || h <= 0) return;
    // Pixels take two bytes, and this reads and writes the first of each pair; the second is left
    // untouched.
    auto first = [&](int x, int y) -> uint8_t& { return f[(size_t(y) * size_t(w) + size_t(x)) * 2]; };
    const int n = std::min<int>(l.count, int(l.entries.size()));
    for (int k = 0; k < n; ++k) {
        const DefectEntry& e = l.entries[size_t(k)];
        if (e.kind != 5) continue;
        const uint32_t up = first(e.x, e.y - 1), down = first(e.x, e.y + 1);
        if (e.x & 1) first(e.x, e.y) = uint8_t((up + down) >> 1);
        else first(e.x, e.y) = uint8_t((up + down + first(e.x - 1, e.y) + first(e.x + 1, e.y)) >> 2);
    }
}

void DefectRepairRgbByte(const DefectList& l, int w, int h, uint8_t* f, const PlRect* roi)
{
    frameSize(w, h, roi);
    if (!f || w <= 0 || h <= 0) return;
    auto px = [&](int x, int y) { return f + (size_t(y) * size_t(w) + size_t(x)) * 3; };
    const int n = std::min<int>(l.count, int(l.entries.size()));
    for (int k = 0; k < n; ++k) {
        const DefectEntry& e = l.entries[size_t(k)];
        if (e.kind == 6 || e.kind == 7) {
            repairSegmentRgb(e, w, h, px);
            continue;
        }
        // Kind 0 must be skipped, as the average below divides by the kind.
        if (e.kind == 0 || e.kind > 5) continue;
        for (int c = 0; c < 3; ++c) {
            uint32_t v;
            if (e.kind == 5) {
                v = (uint32_t(px(e.x, e.y - 1)[c]) + px(e.x, e.y + 1)[c] + px(e.x - 1, e.y)[c] + px(e.x + 1, e.y)[c]) >> 2;
            } else {
                uint32_t sum = 0;
                for (int i = 0; i < e.kind; ++i) sum += px(e.x + e.dx[i], e.y + e.dy[i])[c];
                v = sum / e.kind;
            }
            px(e.x, e.y)[c] = uint8_t(v);
        }
    }
}

template <typename T>
void PL_DefectCorrect(PlEngineT<T>* e, const DefectList* table, int width, int height, T* samples, const PlRect* roi)
{
    if (!e || !table || !samples || table->count <= 0 || table->idx >= kEngineDefectLists) return;
    if (!(e->setting.flags & kFlagDefect) || !processConfig().enableDefect) return;
    if (roi && (roi->right <= roi->left || roi->bottom <= roi->top)) return;
    // Without a rectangle the full size must be valid; with one, frameSize replaces width and
    // height, so they are not checked.
    if (!roi && (width <= 0 || height <= 0)) return;
    // Each pair of raw flag and index has its own cached list, so alternating between tables does
    // not force a rebuild.
    DefectList& list = e->defects[table->raw ? 1 : 0][table->idx];
    const uint8_t f = e->pixelFormat;
    auto* bytes = reinterpret_cast<uint8_t*>(samples);
    if (IsRawPixelFormat(f) || f == 9 || f == 10) {
        const bool mono = e->model && e->model->mono();
        // The distance must match the repair chosen below. A list built with 1 but repaired with 2
        // would treat a pixel at x = 1 as interior and read x = -1.
        CalDefect(list, *table, width, height, roi, mono ? 1 : 2);
        if (list.entries.empty()) return;
        if constexpr (sizeof(T) == 1) {
            if (mono) DefectRepairMonoByte(list, width, height, samples, roi);
            else DefectRepairBayerByte(list, width, height, samples, roi);
        } else {
            if (mono) DefectRepairMonoUshort(list, width, height, samples, roi);
            else DefectRepairBayerUshort(list, width, height, samples, roi);
        }
    } else if (f == 5 || f == 6 || f == 7 || f == 11) {
        CalDefect(list, *table, width, height, roi, 1);
        if (!list.entries.empty()) DefectRepairYuvByte(list, width, height, bytes, roi);
    } else if (f == 8) {
        CalDefect(list, *table, width, height, roi, 1);
        if (!list.entries.empty()) DefectRepairRgbByte(list, width, height, bytes, roi);
    }
}

template <typename T> void PL_SetDefectEnable(PlEngineT<T>* e, uint8_t enable)
{
    if (!e) return;
    ZTRACE_DEBUG("%s: %d", "PL_SetDefectEnable", int(enable));
    // Only the flag changes; the built lists stay and are reused when correction is switched on
    // again.
    if (enable) e->setting.flags |= kFlagDefect;
    else e->setting.flags &= ~uint32_t(kFlagDefect);
}

template <typename T> void PL_DefectClear(PlEngineT<T>* e)
{
    ZTRACE_DEBUG("%s", "PL_DefectClear");
    if (!e) return;
    for (auto& set : e->defects)
        for (DefectList& l : set) l = DefectList{};
}

#define ZEDRA_INSTANTIATE(T)                                                                               \
    template void PL_DefectCorrect<T>(PlEngineT<T>*, const DefectList*, int, int, T*, const PlRect*);      \
    template void PL_SetDefectEnable<T>(PlEngineT<T>*, uint8_t);                                           \
    template void PL_DefectClear<T>(PlEngineT<T>*);
// The template bodies live in this source file, so other sources can link only against the sample
// types instantiated here.
ZEDRA_INSTANTIATE(uint8_t)
ZEDRA_INSTANTIATE(uint16_t)
#undef ZEDRA_INSTANTIATE

} // namespace zedra
