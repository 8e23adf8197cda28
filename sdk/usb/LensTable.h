// The constant table of known auto-focus lenses: names, and for three of them
// the focus-motor position as a polynomial of the subject distance for each
// focal length (docs/lenses.md).
#pragma once
#include <cstdint>
#include <span>

namespace zedra {

struct FocusCurve {
    uint32_t focalLength = 0; // mm
    double c[7] = {};         // c0 x^6 + c1 x^5 + ... + c6
    // The motor position for subject distance x, truncated toward zero.
    int32_t position(double x) const;
};

struct LensEntry {
    uint16_t id = 0;                  // as the lens reports it; 0 ends the table
    uint16_t nearest = 0, farthest = 0; // distances the curves hold for (0: no curves)
    const char* name = nullptr;
    std::span<const FocusCurve> curves; // ascending by focal length
};

// The 23 known lenses followed by the terminating entry (id 0).
std::span<const LensEntry> lensTable();
// The first entry with the lens id, else null.
const LensEntry* findLens(uint16_t lensId);
// The name of the first lens whose 16-bit id equals lensId; null when none.
const char* lensNameById(uint16_t lensId);

} // namespace zedra
