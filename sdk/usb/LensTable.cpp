// The lens table. Measured curves are stored once per lens (one row of seven
// coefficients); a zoom lens's other focal lengths scale that row by a factor
// linear in the focal length, which keeps the table small (docs/lenses.md).
#include "sdk/usb/LensTable.h"
#include <array>
#include <cmath>
#include <vector>

namespace zedra {

// Looks up lenses by id and turns subject distances into motor positions. The table is built once
// from static curve rows: expand() scales a measured row for the other focal lengths, and the
// entries hold spans into that storage, which therefore has to outlive them and stay unchanged.
// findLens() searches the table, and position() evaluates a row picked from an entry.
int32_t FocusCurve::position(double x) const
{
    double v = 0;
    // Horner's scheme, highest power first: if the last three coefficients are 2, 3 and 5 and the
    // rest are 0, x = 10 gives 2, then 23, then 235.
    for (double k : c) v = v * x + k;
    return int32_t(std::trunc(v));
}

namespace {

// A family of curves: the measured row at its focal length, and the factor a
// row at focal length f gets: 1 + slope x (f - measured focal length).
struct CurveFamily {
    FocusCurve measured;
    double slope;
};

// Keeps the order of focalLengths, so the lists must ascend for the entries' curves to ascend.
std::vector<FocusCurve> expand(const CurveFamily& family, std::initializer_list<uint32_t> focalLengths)
{
    std::vector<FocusCurve> out;
    for (uint32_t f : focalLengths) {
        // The conversion to double comes before the subtraction because unsigned 18 - 135 would
        // wrap. With slope 0.003 measured at 135, focal length 18 gets 1 - 0.351 = 0.649; at 135
        // the factor is 1 and the measured row is unchanged.
        const double k = 1 + family.slope * (double(f) - double(family.measured.focalLength));
        FocusCurve c{f, {}};
        // Scaling the constant term too makes the whole curve, before truncation, k times the
        // measured one.
        for (int i = 0; i < 7; ++i) c.c[i] = family.measured.c[i] * k;
        out.push_back(c);
    }
    return out;
}

const FocusCurve kCanon50L[] = {
    {50, {-1.340665e-09, 1.285261e-06, -0.0005001453, 0.1014881, -11.4507, 703.1916, -15843.59}},
};

const CurveFamily kCanon18_55Stm = {
    {18, {-3.541967e-09, 2.330496e-06, -0.0006156552, 0.08361256, -6.193748, 242.6227, -3048.231}}, 0.01};
const CurveFamily kCanon18_135 = {
    {135, {-2.825034e-10, 2.876339e-07, -0.0001191653, 0.02591899, -3.186716, 222.0881, -4977.6}}, 0.003};

const std::vector<FocusCurve>& curves18_55()
{
    // A function-local static is built on first use, so table() can call this during static
    // initialization and its span stays valid.
    static const std::vector<FocusCurve> c = [] {
        std::initializer_list<uint32_t> f = {18, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35,
                                             37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 55};
        return expand(kCanon18_55Stm, f);
    }();
    return c;
}

const std::vector<FocusCurve>& curves18_135()
{
    static const std::vector<FocusCurve> c = [] {
        std::initializer_list<uint32_t> f = {18,  19,  20,  22,  24,  27,  29,  35,  42,  50,  56,  59,  62,
                                             64,  67,  69,  71,  72,  74,  76,  78,  79,  81,  85,  88,  89,
                                             91,  92,  93,  96,  97,  98,  100, 102, 103, 104, 108, 109, 112,
                                             113, 114, 115, 116, 119, 121, 122, 128, 132, 135};
        return expand(kCanon18_135, f);
    }();
    return c;
}

const std::array<LensEntry, 24>& table()
{
    // The array size counts the terminating entry, so it must grow with each lens added.
    static const std::array<LensEntry, 24> t = {{
        {50, 0, 0, "Canon EF-S 18-200mm f/3.5-5.6 IS", {}},
        {127, 0, 0, "Tamron 18-200mm f/3.5-6.3 Di II VC (B018)", {}},
        {172, 0, 0, "Sigma 150-600mm f/5-6.3 DG OS HSM|S", {}},
        {237, 0, 0, "Canon EF 24-105mm f/4L IS USM", {}},
        {239, 0, 0, "Canon EF 85mm f/1.2L II USM", {}},
        {241, 45, 255, "Canon EF 50mm f/1.2L USM", kCanon50L},
        {250, 0, 0, "Canon EF 24mm f/1.4L II USM", {}},
        {488, 0, 0, "Canon EF-S 15-85mm f/3.5-5.6 IS USM", {}},
        {495, 0, 0, "Canon EF 24-70mm f/2.8L II USM", {}},
        {503, 0, 0, "Canon EF 24mm f/2.8 IS USM", {}},
        {504, 0, 0, "Canon EF 24-70mm f/4L IS USM", {}},
        {507, 0, 0, "Canon EF 16-35mm f/4L IS USM", {}},
        {747, 0, 0, "Canon EF 100-400mm f/4.5-5.6L IS II USM", {}},
        {750, 0, 0, "Canon EF 35mm f/1.4L II USM", {}},
        {751, 0, 0, "Canon EF 16-35mm f/2.8L III USM", {}},
        {4143, 0, 0, "Tamron 18-200mm f/3.5-6.3 Di III VC (A14)", {}},
        {4146, 26, 183, "Canon EF-S 18-55mm f/3.5-5.6 IS STM", curves18_55()},
        {4150, 0, 0, "Canon EF-S 10-18mm f/4.5-5.6 IS STM", {}},
        {4156, 0, 0, "Canon EF 50mm f/1.8 STM", {}},
        {4158, 0, 0, "Canon EF-S 18-55mm f/4-5.6 IS STM", {}},
        {36912, 40, 272, "Canon EF-S 18-135mm f/3.5-5.6 IS USM", curves18_135()},
        {43700, 0, 0, "Canon EF 35mm f/1.4L USM", {}},
        {43718, 0, 0, "Canon EF 50mm f/1.4 USM", {}},
        {0, 0, 0, nullptr, {}},
    }};
    return t;
}

// Built with the library's static data.
[[maybe_unused]] const auto& kBuilt = table();

} // namespace

// The span includes the terminating entry, whose name is null; callers that walk it should stop at
// id 0.
std::span<const LensEntry> lensTable() { return table(); }

const LensEntry* findLens(uint16_t lensId)
{
    for (const LensEntry& e : table()) {
        // Testing for the end first makes a lookup of id 0 return null rather than the terminating
        // entry.
        if (e.id == 0) break;
        if (e.id == lensId) return &e;
    }
    return nullptr;
}

const char* lensNameById(uint16_t lensId)
{
    const LensEntry* e = findLens(lensId);
    return e ? e->name : nullptr;
}

} // namespace zedra
