/*
 * Checks lists of regions and reduces them to simpler shapes. MergeRoiN treats the horizontal and
 * vertical axes separately through mergeAxis, while Split recovers the column and row spans of a
 * grid listed row by row. Both accept an empty list as success and leave their outputs untouched
 * unless every check passes.
 */
#include "sdk/usb/RoiN.h"

namespace zedra {

namespace {
constexpr int32_t kHrInvalidArg = int32_t(0x80070057);

// One axis of MergeRoiN: lo/hi pick left/right or top/bottom.
bool mergeAxis(const CamRect* r, uint32_t n, int32_t CamRect::*lo, int32_t CamRect::*hi, uint32_t align, uint32_t step,
               int32_t& outLo, int32_t& outHi) {
    if (align == 0) align = 1;
    if (step == 0) step = 1;
    bool same = true;
    for (uint32_t j = 1; j < n; ++j) same = same && r[j].*lo == r[0].*lo && r[j].*hi == r[0].*hi;
    if (same) {
        if (r[0].*hi <= r[0].*lo) return false;
        outLo = r[0].*lo;
        outHi = r[0].*hi;
        return true;
    }
    for (uint32_t j = 0; j < n; ++j) {
        const int32_t a = r[j].*lo, b = r[j].*hi, size = b - a;
        if (size <= 0) return false;
        // The 64-bit casts keep the remainder signed; mixing int32_t with uint32_t would turn
        // negative edges into large unsigned values.
        if (a % int64_t(align) || b % int64_t(align) || size % int64_t(step)) return false;
        for (uint32_t i = 0; i < j; ++i)
            if (a < r[i].*hi && r[i].*lo < b) return false; // ranges overlap
        outHi += size;
    }
    return true;
}
} // namespace

int32_t MergeRoiN(CamRect& merged, const CamRect* rects, uint32_t n, uint32_t xAlign, uint32_t yAlign, uint32_t widthStep,
                  uint32_t heightStep) {
    if (n == 0) return 0;
    if (!rects) return kHrInvalidArg;
    // A working copy, so a failure on the second axis leaves merged unchanged.
    CamRect m = merged;
    if (!mergeAxis(rects, n, &CamRect::left, &CamRect::right, xAlign, widthStep, m.left, m.right)) return kHrInvalidArg;
    if (!mergeAxis(rects, n, &CamRect::top, &CamRect::bottom, yAlign, heightStep, m.top, m.bottom)) return kHrInvalidArg;
    merged = m;
    return 0;
}

int32_t RoiN::Split(const CamRect* r, uint32_t n, std::vector<Span>& columns, std::vector<Span>& rows) {
    if (n == 0) return 0;
    if (!r) return kHrInvalidArg;
    std::vector<Span> cols{{r[0].left, r[0].right}}, rws{{r[0].top, r[0].bottom}};
    // The first row runs while regions share an edge with region 0; the loop below then demands
    // both edges.
    for (uint32_t i = 1; i < n && (r[i].top == r[0].top || r[i].bottom == r[0].bottom); ++i) cols.emplace_back(r[i].left, r[i].right);
    const uint32_t c = uint32_t(cols.size());
    if (n % c) return kHrInvalidArg;
    // Takes the first region of each further row: six regions in three columns add region 3.
    for (uint32_t i = c; i < n; i += c) rws.emplace_back(r[i].top, r[i].bottom);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t row = i / c, k = i % c;
        // Every row repeats the first row's columns; every region of a row has its rows.
        if (row >= 1 && (r[i].left != r[k].left || r[i].right != r[k].right)) return kHrInvalidArg;
        if (k >= 1 && (r[i].top != r[row * c].top || r[i].bottom != r[row * c].bottom)) return kHrInvalidArg;
    }
    columns = std::move(cols);
    rows = std::move(rws);
    return 0;
}

} // namespace zedra
