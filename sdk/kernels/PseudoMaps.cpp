/*
 * Builds the built-in colour maps as lists of control points, stretches such lists into full
 * lookup tables by linear interpolation, and fills gradient tables by stepping from one colour to
 * another in HSL. The maps are made once, on the first call of PseudoMapTable, and the returned
 * entries point into storage that lives as long as the program. Expansion and gradient are each
 * one template shared by the 8-bit and 16-bit entry points. Both write planar output: n red
 * values, then n green, then n blue.
 */
#include "sdk/kernels/PseudoMaps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace zedra {

namespace {

// Differences up to this size count as zero, both for grey detection and for finding the largest
// channel.
constexpr double kTiny = 2.220446049250313e-16; // 2^-52

// The channels are separate vectors because PseudoMap hands out one plain float pointer for each.
struct Points {
    std::vector<float> r, g, b;
    explicit Points(uint32_t n) : r(n), g(n), b(n) {}
    void set(uint32_t k, double rv, double gv, double bv) {
        r[k] = float(rv);
        g[k] = float(gv);
        b[k] = float(bv);
    }
};

// A colour fixed at a point index; the points between two anchors are linear.
struct Anchor {
    // A point index, not a fraction. The colours may use any scale the caller undoes later: spot
    // works in 0..255, the other maps in 0..1.
    double at;
    double r, g, b;
};

// The rule receives the index as a double, so k / 63 in a rule is not an integer division.
template <typename F> Points byRule(uint32_t n, F f) {
    Points p(n);
    for (uint32_t k = 0; k < n; ++k) {
        const auto c = f(double(k));
        p.set(k, c[0], c[1], c[2]);
    }
    return p;
}

// Needs at least two anchors, with strictly rising positions; equal neighbours would divide by
// zero.
Points byAnchors(uint32_t n, std::initializer_list<Anchor> list) {
    const std::vector<Anchor> a(list);
    Points p(n);
    for (uint32_t k = 0; k < n; ++k) {
        // Finds the segment that holds k, stopping at the last one so that a[i + 1] exists. With
        // anchors at 0, 21, 32, 42 and 63, point 42 gets i = 3 and t = 0, and point 63 gets i = 3
        // and t = 1.
        size_t i = 0;
        while (i + 2 < a.size() && a[i + 1].at <= k) ++i;
        // The clamp holds the end colours for points outside the anchors.
        const double t = std::clamp((k - a[i].at) / (a[i + 1].at - a[i].at), 0.0, 1.0);
        p.set(k, a[i].r + (a[i + 1].r - a[i].r) * t, a[i].g + (a[i + 1].g - a[i].g) * t,
              a[i].b + (a[i + 1].b - a[i].b) * t);
    }
    return p;
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// The program's own palette: three lead-in points, then pairs of equal points
// through the spectrum, and white at the end.
Points spot() {
    // Three lead-in points, 126 pairs and the white point make exactly 256; the last pair fills
    // 253 and 254.
    Points p(256);
    p.set(0, 63 / 255.0, 67 / 255.0, 77 / 255.0);
    p.set(1, 64 / 255.0, 64 / 255.0, 64 / 255.0);
    p.set(2, 64 / 255.0, 64 / 255.0, 64 / 255.0);
    // Pair index q covers points 3 + 2q and 4 + 2q.
    const Points pairs = byAnchors(126, {{0, 40, 0, 60},      {25, 0, 0, 225},    {49, 0, 255, 255},
                                         {54, 0, 255, 0},     {62, 0, 205, 0},    {83, 255, 255, 0},
                                         {104, 255, 128, 0},  {125, 255, 0, 0}});
    // The anchors above are in 0..255 and are scaled here. Pair 25, for example, sets points 53
    // and 54 to blue 225 / 255, about 0.88.
    for (uint32_t q = 0; q < 126; ++q)
        for (uint32_t k : {3 + 2 * q, 4 + 2 * q}) p.set(k, pairs.r[q] / 255, pairs.g[q] / 255, pairs.b[q] / 255);
    p.set(255, 1, 1, 1);
    return p;
}

Points hsv64() {
    return byRule(64, [](double k) {
        const double h = k / 63 * 360;
        // A channel depends on the distance in degrees, the shorter way round the circle, from its
        // own peak hue: full up to 60, zero from 120 on. At h = 120 green has distance 0 and gives
        // 1, while red and blue have 120 and give 0.
        auto ch = [h](double off) {
            double x = std::fmod(h + off, 360.0);
            // fmod keeps the sign of its first argument, so the negative offsets can leave x below
            // zero.
            if (x < 0) x += 360;
            const double d = std::min(std::fabs(x), std::fabs(360 - x));
            return clamp01(2 - d / 60);
        };
        return std::array<double, 3>{ch(0), ch(-120), ch(-240)};
    });
}

Points jet256() {
    return byRule(256, [](double k) {
        // Three equal trapezoids centred on x = 0.75 for red, 0.5 for green and 0.25 for blue. At
        // x = 0 only blue is lit, at 0.5; at x = 0.5 green is 1 and the other two are 0.5.
        const double x = k / 255;
        return std::array<double, 3>{clamp01(1.5 - std::fabs(4 * x - 3)), clamp01(1.5 - std::fabs(4 * x - 2)),
                                     clamp01(1.5 - std::fabs(4 * x - 1))};
    });
}

// Owns the point data that maps refers to by raw pointer, so points must not change after
// construction and a copied Table would still refer to the original's data. The order of the
// push_back calls is the order of the map choices and has to match kNames.
struct Table {
    std::vector<Points> points;
    std::array<PseudoMap, kPseudoMapCount> maps{};

    Table() {
        using A = std::array<double, 3>;
        points.reserve(kPseudoMapCount);
        points.push_back(spot());
        points.push_back(byRule(64, [](double k) { return A{1, k / 63, 1 - k / 63}; }));
        points.push_back(byRule(64, [](double k) { return A{k / 63, 0.5 + k / 126, 0.4}; }));
        points.push_back(byRule(64, [](double k) { return A{1, k / 63, 0}; }));
        // Maps may differ in length, because each carries its own count.
        points.push_back(byRule(11, [](double k) { return A{0, k / 10, 1 - k / 20}; }));
        points.push_back(byAnchors(64, {{0, 0, 0, 0}, {21, 0.2917, 0.2917, 0.4062}, {32, 0.4444, 0.4888, 0.5694},
                                        {42, 0.5729, 0.6979, 0.6979}, {63, 1, 1, 1}}));
        points.push_back(jet256());
        points.push_back(byAnchors(64, {{0, 1, 0, 0}, {16, 1, 0.9, 0}, {32, 0.4603, 1, 0}, {48, 0, 0.5, 1},
                                        {63, 0.6667, 0, 1}}));
        points.push_back(byAnchors(64, {{0, 0, 0, 0}, {32, 0, 0.5079, 0.2619}, {63, 1, 1, 1}}));
        points.push_back(byAnchors(64, {{0, 0, 0, 0}, {32, 0, 0.2619, 0.5079}, {63, 1, 1, 1}}));
        points.push_back(byRule(64, [](double k) { return A{k / 63, 1 - k / 63, 1}; }));
        points.push_back(hsv64());
        points.push_back(byAnchors(64, {{0, 0, 0, 0}, {8, 0.4, 0.26, 0.26}, {32, 0.8197, 0.6759, 0.5819},
                                        {63, 1, 1, 1}}));
        points.push_back(byAnchors(64, {{0, 0, 0, 0}, {24, 1, 0, 0}, {32, 1, 0.2698, 0}, {48, 1, 1, 0},
                                        {63, 1, 1, 1}}));
        {
            static const float pr[9] = {0.2078f, 0.0118f, 0.0784f, 0.0235f, 0.2196f, 0.5725f, 0.851f, 0.9882f, 0.9765f};
            static const float pg[9] = {0.1647f, 0.3882f, 0.5216f, 0.6549f, 0.7255f, 0.749f, 0.7294f, 0.8078f, 0.9843f};
            static const float pb[9] = {0.5294f, 0.8824f, 0.8314f, 0.7765f, 0.6196f, 0.451f, 0.3373f, 0.1804f, 0.0549f};
            Points p(9);
            for (uint32_t k = 0; k < 9; ++k) p.set(k, pr[k], pg[k], pb[k]);
            points.push_back(std::move(p));
        }
        points.push_back(byAnchors(256, {{0, 0.0015, 0.0005, 0.0139}, {64, 0.3156, 0.0714, 0.4855},
                                         {128, 0.7164, 0.215, 0.4753}, {192, 0.9867, 0.5356, 0.3822},
                                         {255, 0.9871, 0.9914, 0.7495}}));
        points.push_back(byAnchors(256, {{0, 0.0015, 0.0005, 0.0139}, {64, 0.3412, 0.0621, 0.4292},
                                         {128, 0.7357, 0.2159, 0.3302}, {192, 0.9779, 0.5541, 0.0352},
                                         {255, 0.9884, 0.9984, 0.6449}}));
        points.push_back(byAnchors(256, {{0, 0.0504, 0.0298, 0.528}, {64, 0.4949, 0.0118, 0.6579},
                                         {128, 0.7982, 0.2802, 0.4695}, {192, 0.9730, 0.5855, 0.2512},
                                         {255, 0.94, 0.9752, 0.1313}}));
        points.push_back(byAnchors(256, {{0, 0.267, 0.0049, 0.3294}, {64, 0.2302, 0.3222, 0.5455},
                                         {128, 0.1276, 0.5669, 0.5506}, {192, 0.3693, 0.7889, 0.3829},
                                         {255, 0.9932, 0.9062, 0.1439}}));
        points.push_back(byAnchors(256, {{0, 0, 0.1351, 0.3048}, {64, 0.2637, 0.3222, 0.4345},
                                         {128, 0.4887, 0.4853, 0.471}, {192, 0.7268, 0.6669, 0.4187},
                                         {255, 0.9957, 0.9093, 0.2178}}));
        points.push_back(byAnchors(510, {{0, 0.8858, 0.85, 0.888}, {128, 0.3729, 0.4843, 0.7599},
                                         {255, 0.1849, 0.0794, 0.2131}, {383, 0.7150, 0.3541, 0.2770},
                                         {509, 0.8857, 0.85, 0.8857}}));
        points.push_back(byAnchors(510, {{0, 0.1874, 0.0771, 0.2162}, {128, 0.7150, 0.3541, 0.2770},
                                         {255, 0.8857, 0.85, 0.8857}, {383, 0.3729, 0.4843, 0.7599},
                                         {509, 0.1849, 0.0794, 0.2131}}));
        points.push_back(byAnchors(256, {{0, 0.19, 0.0718, 0.2322}, {64, 0.1602, 0.7290, 0.9310},
                                         {128, 0.6436, 0.99, 0.2336}, {192, 0.9859, 0.5265, 0.1213},
                                         {255, 0.4796, 0.0158, 0.0105}}));
        points.push_back(byRule(2, [](double k) { return A{k, 0, 0}; }));
        points.push_back(byRule(2, [](double k) { return A{0, k, 0}; }));
        points.push_back(byRule(2, [](double k) { return A{0, 0, k}; }));

        static constexpr const char* kNames[kPseudoMapCount] = {
            "Spot",   "Spring",  "Summer",  "Autumn", "Winter",  "Bone",     "Jet",       "Rainbow", "Deepgreen",
            "Ocean",  "Cool",    "Hsv",     "Pink",   "Hot",     "Parula",   "Magma",     "Inferno", "Plasma",
            "Viridis", "Cividis", "Twilight", "Twshifted", "Turbo", "Red", "Green", "Blue"};
        for (uint32_t i = 0; i < kPseudoMapCount; ++i)
            maps[i] = {points[i].r.data(), points[i].g.data(), points[i].b.data(), uint32_t(points[i].r.size()),
                       kNames[i]};
    }
};

template <typename T>
void expand(const float* const v[3], uint32_t count, uint32_t n, float scale, T* out) {
    // With fewer than two points there is no segment, and count - 2 would wrap round in the loop
    // below.
    if (count < 2 || n < 2) return;
    // Distance between neighbouring points in output entries, as both callers pass scale = n - 1.
    // For 64 points and 256 entries it is 255 / 63, about 4.05.
    const float step = scale / float(count - 1);
    for (int c = 0; c < 3; ++c) {
        const float* pts = v[c];
        T* table = out + size_t(c) * n;
        // Moves only forward within a channel, since j rises. It can skip several points at once
        // when the map has more points than the table has entries, as with 510 points for 256.
        uint32_t i = 0;
        for (uint32_t j = 0; j < n; ++j) {
            while (i + 1 <= count - 2 && float(i + 1) * step <= float(j)) ++i;
            const float xi = float(i) * step;
            // For the green of map 3, entry 10 lies between points 2 and 3 (0.5159 and 0.5238),
            // 47% of the way, which gives 0.5196 * 255 = 132.5 and is stored as 132.
            const float value = ((pts[i + 1] - pts[i]) * (float(j) - xi) / step + pts[i]) * scale;
            // The limits are tested before the cast, because converting an out-of-range float to
            // an integer is undefined. The fraction is cut off, not rounded.
            table[j] = value <= 0 ? T(0) : value >= scale ? T(scale) : T(value);
        }
    }
}

template <typename T>
void gradient(const double* start, const double* end, uint32_t n, double scale, T* out) {
    // n - 1 is a divisor below.
    if (n < 2) return;
    double h0, s0, l0, h1, s1, l1;
    RgbToHsl(start[0], start[1], start[2], &h0, &s0, &l0);
    RgbToHsl(end[0], end[1], end[2], &h1, &s1, &l1);
    // Hue runs straight from one number to the other, not the shorter way round. Pure red has hue
    // 360 here and green 120, so that gradient passes through blue at 240.
    const double dh = (h1 - h0) / double(n - 1), ds = (s1 - s0) / double(n - 1), dl = (l1 - l0) / double(n - 1);
    double h = h0, s = s0, l = l0;
    auto store = [scale](double c) {
        const double v = c * scale;
        return v > scale ? T(scale) : c < 0 ? T(0) : T(v);
    };
    for (uint32_t i = 0; i < n; ++i) {
        double r, g, b;
        // Without saturation the hue has no effect and each channel equals the lightness.
        if (std::fabs(s) <= kTiny) {
            r = g = b = l;
        } else {
            // m2 is the highest and m1 the lowest channel value of the colour: l = 0.75 and s = 1
            // give 1 and 0.5.
            const double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
            const double m1 = 2 * l - m2;
            r = HueToRgb(m1, m2, h + 120);
            g = HueToRgb(m1, m2, h);
            b = HueToRgb(m1, m2, h - 120);
        }
        out[i] = store(r);
        out[n + i] = store(g);
        out[2 * size_t(n) + i] = store(b);
        // Repeated adding gathers rounding error, so each component is held in its range.
        h = std::clamp(h + dh, 0.0, 360.0);
        l = std::clamp(l + dl, 0.0, 1.0);
        s = std::clamp(s + ds, 0.0, 1.0);
    }
}

} // namespace

const PseudoMap* PseudoMapTable() {
    // Initialised by the first call, once even if several threads arrive together.
    static const Table table;
    return table.maps.data();
}

void ExpandPseudoMap(const float* red, const float* green, const float* blue, uint32_t count, uint8_t* out) {
    const float* v[3] = {red, green, blue};
    expand(v, count, 256, 255.0f, out);
}

void ExpandPseudoMapUshort(const float* red, const float* green, const float* blue, uint32_t count, uint32_t n,
                           uint32_t nMinus1, uint16_t* out) {
    const float* v[3] = {red, green, blue};
    // The sum is unsigned, so n = 0 with the largest nMinus1 passes; expand then returns because n
    // is below 2.
    if (nMinus1 + 1 != n) return;
    expand(v, count, n, float(nMinus1), out);
}

void RgbToHsl(double red, double green, double blue, double* hue, double* saturation, double* lightness) {
    const double mx = std::max({red, green, blue}), mn = std::min({red, green, blue});
    const double l = (mx + mn) / 2;
    double h = 0, s = 0;
    // Greys, black and white keep hue and saturation 0, which also avoids dividing by zero below.
    if (std::fabs(mx - mn) > kTiny) {
        const double d = mx - mn;
        s = l <= 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
        // Each is 0 for the largest channel and 1 for the smallest.
        const double rc = (mx - red) / d, gc = (mx - green) / d, bc = (mx - blue) / d;
        // The three tests are not exclusive, and on a tie the last match wins. Yellow (1, 1, 0)
        // first gets 420 from red, then 60 from green.
        if (std::fabs(red - mx) <= kTiny) h = (bc - gc + 6) * 60;
        if (std::fabs(green - mx) <= kTiny) h = (rc - bc + 2) * 60;
        if (std::fabs(blue - mx) <= kTiny) h = (gc - rc + 4) * 60;
        // The 6 in the red case keeps the hue positive but can pass a full turn: (1, 0.5, 0) gives
        // 390, brought back to 30.
        if (h > 360) h -= 360;
    }
    *hue = h;
    *saturation = s;
    *lightness = l;
}

double HueToRgb(double m1, double m2, double h) {
    // One turn is enough, as the gradient passes hues from -120 to 480.
    if (h > 360) h -= 360;
    else if (h < 0) h += 360;
    double v;
    // Rises over 60 degrees, stays high for 120, falls over 60 and stays low: with m1 = 0 and m2 =
    // 1, hues 30 and 210 both give 0.5.
    if (h < 60) v = m1 + (m2 - m1) * h / 60;
    else if (h < 180) v = m2;
    else if (h < 240) v = m1 + (m2 - m1) * (240 - h) / 60;
    else v = m1;
    return clamp01(v);
}

void PseudoGradient(const double* start, const double* end, uint8_t* out) { gradient(start, end, 256, 255.0, out); }

void PseudoGradientUshort(const double* start, const double* end, uint32_t n, uint32_t nMinus1, uint16_t* out) {
    if (nMinus1 + 1 != n) return;
    gradient(start, end, n, double(nMinus1), out);
}

} // namespace zedra
