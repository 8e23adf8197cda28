#include "sim/scene/Specimen.h"
#include <algorithm>
#include <cmath>

namespace zedra::sim::scene {

namespace {

constexpr float kPi = 3.14159265f;

// Optical density (natural log) of a unit of each stain in R, G, B:
// haematoxylin (blue-purple nuclei), eosin (pink cytoplasm and fibres) and
// the red of blood cells.
constexpr float kOdH[3] = {0.80f, 1.05f, 0.36f};
constexpr float kOdE[3] = {0.10f, 0.80f, 0.30f};
constexpr float kOdR[3] = {0.16f, 1.55f, 1.30f};

// Cell grid pitch and the largest cell radius, fibre grid pitch and the
// longest fibre reach, blood-cell grid pitch (specimen pixels).
constexpr double kCellPitch = 46, kCellReach = 30;
constexpr double kFibrePitch = 384, kFibreReach = 1000;
constexpr double kBloodPitch = 30, kBloodReach = 18;

// Salts of the hashes of each kind of object.
enum : uint32_t { kSaltCell = 11, kSaltFibre = 12, kSaltBlood = 13 };

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }
float smoothstep(float a, float b, float x)
{
    const float t = clamp01((x - a) / (b - a));
    return t * t * (3.0f - 2.0f * t);
}

// exp(-od) for 0 <= od < 80: 2^(-od log2 e), the power of the fraction
// from its series (relative error below 1e-5). Written without branches so
// the loops over a block vectorise.
inline float expNeg(float od)
{
    const float t = -od * 1.44269504f;
    const int32_t whole = std::max(int32_t(t), int32_t(-120)); // t rounded up
    const float g = t - float(whole) + 1.0f;                   // in (0, 1]
    const float p = 1.0f + g * (0.693147181f + g * (0.240226507f + g * (0.0555041087f + g * (0.00961812911f +
                    g * (0.00133335581f + g * 0.000154035304f)))));
    return p * __builtin_bit_cast(float, (whole + 126) << 23);
}

// Amplitude factor that keeps a soft-edged disc of radius r (edge ramp w)
// at the stain of a sharp one when the samples are coarser than the disc.
float areaKeep(float r, float w) { return r * r / (r * r + w * w / 12.0f); }

} // namespace

// The concentrations of one block of samples while it is built.
struct Specimen::Block {
    int n;
    double s;          // specimen pixels a sample
    double ox, oy;     // centre of sample (0, 0)
    std::vector<float> h, e, r, fibre, mask;
    Block(int n_, double s_, double ox_, double oy_)
        : n(n_), s(s_), ox(ox_), oy(oy_), h(size_t(n_) * n_), e(size_t(n_) * n_), r(size_t(n_) * n_),
          fibre(size_t(n_) * n_), mask(size_t(n_) * n_) {}
    double x(int i) const { return ox + i * s; }
    double y(int j) const { return oy + j * s; }
    // Samples whose centres fall in [a, b] along one axis starting at o.
    void span(double o, double a, double b, int& first, int& last) const
    {
        first = std::max(0, int(std::ceil((a - o) / s)));
        last = std::min(n - 1, int(std::floor((b - o) / s)));
    }
    // Edge ramp of soft shapes: never narrower than a sample.
    float edge(float least) const { return std::max(least, float(s)); }
    template <class F> void field(int g, F f, std::vector<float>& out) const;
};

Specimen::Specimen(uint64_t seed)
    : seed_(seed), key_(mix32(uint32_t(seed) ^ mix32(uint32_t(seed >> 32) + 0x5bd1e995u))), noise_(key_)
{
    // Target layout: patches of 160 with gaps of 32, a margin of 64.
    constexpr double kPatch = 160, kPitch = 192, kMargin = 64;
    const double x0 = 1024, y0 = 1024;
    target_.ground = 0.05f;
    const float wedge[] = {0.03f, 0.06f, 0.10f, 0.15f, 0.22f, 0.32f, 0.45f, 0.60f, 0.78f, 1.00f};
    const std::array<float, 3> colours[] = {
        {0.70f, 0.10f, 0.08f}, {0.10f, 0.50f, 0.12f}, {0.08f, 0.12f, 0.60f}, {0.10f, 0.45f, 0.55f},
        {0.55f, 0.12f, 0.45f}, {0.75f, 0.65f, 0.08f}, {0.80f, 0.35f, 0.05f}, {0.25f, 0.10f, 0.45f},
        {0.60f, 0.38f, 0.30f}, {0.12f, 0.20f, 0.07f}, {0.20f, 0.30f, 0.50f}, {0.85f, 0.45f, 0.70f},
    };
    auto add = [&](int col, int row, std::array<float, 3> rgb) {
        const double px = x0 + kMargin + col * kPitch, py = y0 + kMargin + row * kPitch;
        target_.patches.push_back({px, py, px + kPatch, py + kPatch, rgb});
    };
    for (int i = 0; i < 10; ++i) add(i, 0, {wedge[i], wedge[i], wedge[i]});
    target_.wedgeSteps = 10;
    for (int i = 0; i < 12; ++i) add(i % 6, 1 + i / 6, colours[i]);
    target_.x0 = x0;
    target_.y0 = y0;
    target_.x1 = x0 + 2 * kMargin + 10 * kPitch - (kPitch - kPatch);
    target_.y1 = y0 + 2 * kMargin + 3 * kPitch - (kPitch - kPatch);
}

// One octave of the noise texture at a wavelength (specimen pixels per
// feature); each layer reads the texture at its own offset and turn, so the
// layers do not repeat one another.
float Specimen::octave(int layer, double x, double y, double wavelength) const
{
    const double k = NoiseTexture::kFeature / wavelength;
    const double c = layer & 1 ? 0.8 : 0.6, s = layer & 1 ? 0.6 : -0.8; // a turn with exact unit length
    const double u = (x * c - y * s) * k + 37.0 * layer, v = (x * s + y * c) * k + 91.0 * layer;
    return noise_.at(float(u), float(v));
}

float Specimen::tissue(double x, double y) const
{
    // An irregular oval in the middle of the slide, clear of the calibration target.
    const double dx = (x - 8600) / 6400, dy = (y - 8900) / 5800;
    const float n = 0.55f * octave(1, x, y, 2600) + 0.30f * octave(2, x, y, 900) + 0.15f * octave(3, x, y, 300);
    const float body = smoothstep(0.0f, 0.06f, float(1.0 - (dx * dx + dy * dy)) + 0.5f * n);
    return body * (1.0f - smoothstep(0.47f, 0.53f, vessel(x, y)));
}

// Vessels and other holes in the tissue are where this exceeds about 0.5.
float Specimen::vessel(double x, double y) const
{
    return 0.65f * octave(4, x, y, 700) + 0.35f * octave(5, x, y, 260);
}

// Orientation of the stroma: fibres and elongated cells follow it.
float Specimen::flow(double x, double y) const { return kPi * (octave(6, x, y, 3000) + 0.4f * octave(7, x, y, 900)); }

float Specimen::depthUm(double x, double y) const
{
    const double tilt = 1.6 * (x - 8192) / 8192 - 1.2 * (y - 8192) / 8192;
    return float(tilt) + 2.2f * octave(8, x, y, 5000);
}

// A smooth field over a block: f at every g-th sample, linear between.
template <class F> void Specimen::Block::field(int g, F f, std::vector<float>& out) const
{
    const int points = (n + g - 1) / g + 1;
    const size_t count = size_t(n);
    std::vector<float> grid(size_t(points) * points), row(size_t(points) + 0);
    for (int gj = 0; gj < points; ++gj)
        for (int gi = 0; gi < points; ++gi) grid[size_t(gj) * points + gi] = f(x(gi * g), y(gj * g));
    std::vector<int> at(count);
    std::vector<float> frac(count);
    for (int i = 0; i < n; ++i) {
        at[size_t(i)] = i / g;
        frac[size_t(i)] = float(i % g) / g;
    }
    for (int j = 0; j < n; ++j) {
        const float* r0 = &grid[size_t(at[size_t(j)]) * points];
        const float* r1 = r0 + points;
        const float fy = frac[size_t(j)];
        for (int p = 0; p < points; ++p) row[size_t(p)] = r0[p] + (r1[p] - r0[p]) * fy;
        float* o = &out[size_t(j) * n];
        for (int i = 0; i < n; ++i) {
            const float a = row[size_t(at[size_t(i)])], b = row[size_t(at[size_t(i)]) + 1];
            o[i] = a + (b - a) * frac[size_t(i)];
        }
    }
}

// The tissue mask of a block. It changes over hundreds of specimen pixels,
// so it is computed every 8 and interpolated between.
void Specimen::tissueMask(Block& b) const
{
    b.field(b.s < 8 ? std::min(b.n, int(8 / b.s)) : 1, [&](double x, double y) { return tissue(x, y); }, b.mask);
}

// Eosin-stained stroma with texture. Each octave is smooth over an eighth
// of its wavelength, so it is computed that far apart (at least every
// sample) and interpolated; octaves finer than two samples would only alias
// and are left at their mean.
void Specimen::stroma(Block& b) const
{
    auto step = [&](double wavelength) { return b.s < wavelength / 8 ? std::min(b.n, int(wavelength / 8 / b.s)) : 1; };
    std::vector<float> coarse(size_t(b.n) * b.n), fine(size_t(b.n) * b.n, 0.0f);
    const bool mid = b.s * 2 < 48;
    b.field(step(48), [&](double x, double y) {
        return 0.5f * octave(9, x, y, 160) + (mid ? 0.3f * octave(10, x, y, 48) : 0.0f);
    }, coarse);
    if (b.s * 2 < 14) b.field(step(14), [&](double x, double y) { return 0.2f * octave(11, x, y, 14); }, fine);
    for (size_t k = 0; k < coarse.size(); ++k) {
        const float m = b.mask[k], t = coarse[k] + fine[k];
        b.e[k] += m * (0.40f + 0.22f * t);
        b.h[k] += m * (0.05f + 0.03f * t);
    }
}

// Wavy collagen fibres in bundles that follow the stroma's orientation.
void Specimen::fibres(Block& b) const
{
    const double xa = b.ox - b.s, xb = b.x(b.n - 1) + b.s, ya = b.oy - b.s, yb = b.y(b.n - 1) + b.s;
    const int64_t ci0 = int64_t(std::floor((xa - kFibreReach) / kFibrePitch)), ci1 = int64_t(std::floor((xb + kFibreReach) / kFibrePitch));
    const int64_t cj0 = int64_t(std::floor((ya - kFibreReach) / kFibrePitch)), cj1 = int64_t(std::floor((yb + kFibreReach) / kFibrePitch));
    for (int64_t cj = cj0; cj <= cj1; ++cj)
        for (int64_t ci = ci0; ci <= ci1; ++ci) {
            uint32_t h = hash3(key_ + kSaltFibre, uint32_t(ci), uint32_t(cj));
            const double cx = (ci + 0.5) * kFibrePitch, cy = (cj + 0.5) * kFibrePitch;
            const float m = tissue(cx, cy);
            const int count = int(unitOf(h) * 3.2f * m);
            for (int f = 0; f < count; ++f) {
                auto next = [&] { return unitOf(h = mix32(h + 0x68e31da4u)); };
                const double px = (ci + next()) * kFibrePitch, py = (cj + next()) * kFibrePitch;
                const float angle = flow(px, py) + 0.5f * (next() - 0.5f);
                const double length = 250 + 700 * next(), amplitude = 4 + 14 * next(), wave = 60 + 140 * next();
                const double phase = 2 * kPi * next();
                const float width = 1.6f + 3.0f * next(), strength = 0.35f + 0.35f * next();
                const double dx = std::cos(angle), dy = std::sin(angle);
                const double reach = length + amplitude + width + b.s;
                if (px + reach < xa || px - reach > xb || py + reach < ya || py - reach > yb) continue;
                const float w = b.edge(1.0f);
                const float amp = strength * std::min(1.0f, width / float(b.s));
                const double half = width / 2 + w;
                auto point = [&](double t, double& qx, double& qy) {
                    const double off = amplitude * std::sin(2 * kPi * t / wave + phase);
                    qx = px + t * dx - off * dy;
                    qy = py + t * dy + off * dx;
                };
                double ax, ay;
                point(0, ax, ay);
                for (double t = 10; t <= length; t += 10) {
                    double bx, by;
                    point(t, bx, by);
                    int i0, i1, j0, j1;
                    b.span(b.ox, std::min(ax, bx) - half, std::max(ax, bx) + half, i0, i1);
                    b.span(b.oy, std::min(ay, by) - half, std::max(ay, by) + half, j0, j1);
                    const double sx = bx - ax, sy = by - ay, len2 = sx * sx + sy * sy;
                    for (int j = j0; j <= j1; ++j)
                        for (int i = i0; i <= i1; ++i) {
                            const double qx = b.x(i) - ax, qy = b.y(j) - ay;
                            const double t01 = std::clamp((qx * sx + qy * sy) / len2, 0.0, 1.0);
                            const double ex = qx - t01 * sx, ey = qy - t01 * sy;
                            const float d = float(std::sqrt(ex * ex + ey * ey));
                            const float cov = clamp01((width / 2 - d) / w + 0.5f);
                            float& v = b.fibre[size_t(j) * b.n + i];
                            v = std::max(v, amp * cov);
                        }
                    ax = bx;
                    ay = by;
                }
            }
        }
    for (size_t k = 0; k < b.fibre.size(); ++k) b.e[k] += b.fibre[k] * b.mask[k];
}

// Cells on a jittered grid: pale cytoplasm with a darker membrane, a nucleus
// with chromatin texture and a nucleolus; some small dark lymphocytes.
void Specimen::cells(Block& b) const
{
    const double xa = b.ox - b.s, xb = b.x(b.n - 1) + b.s, ya = b.oy - b.s, yb = b.y(b.n - 1) + b.s;
    const int64_t gi0 = int64_t(std::floor((xa - kCellReach) / kCellPitch)), gi1 = int64_t(std::floor((xb + kCellReach) / kCellPitch));
    const int64_t gj0 = int64_t(std::floor((ya - kCellReach) / kCellPitch)), gj1 = int64_t(std::floor((yb + kCellReach) / kCellPitch));
    const bool chromatin = b.s < 2.5;
    for (int64_t gj = gj0; gj <= gj1; ++gj)
        for (int64_t gi = gi0; gi <= gi1; ++gi) {
            uint32_t h = hash3(key_ + kSaltCell, uint32_t(gi), uint32_t(gj));
            auto next = [&] { return unitOf(h = mix32(h + 0x68e31da4u)); };
            const double cx = (gi + 0.5 + 0.7 * (next() - 0.5)) * kCellPitch;
            const double cy = (gj + 0.5 + 0.7 * (next() - 0.5)) * kCellPitch;
            const float m = tissue(cx, cy);
            const float density = m * (0.55f + 0.45f * octave(12, cx, cy, 1800));
            if (next() >= density) continue;
            const float a = float(kCellPitch) * (0.34f + 0.14f * next()), bb = a * (0.62f + 0.38f * next());
            const float angle = flow(cx, cy) + 0.6f * (next() - 0.5f);
            const float c = std::cos(angle), s = std::sin(angle);
            const bool lymphocyte = next() < 0.12f;
            float na = lymphocyte ? bb * 0.85f : a * (0.34f + 0.14f * next());
            float nb = lymphocyte ? na * 0.95f : na * (0.62f + 0.38f * next());
            const float nu = lymphocyte ? 0 : a * 0.25f * (next() - 0.5f), nv = lymphocyte ? 0 : bb * 0.25f * (next() - 0.5f);
            const float stainH = lymphocyte ? 1.7f : 0.95f + 0.5f * next();
            const float lu = nu + na * 0.4f * (next() - 0.5f), lv = nv + nb * 0.4f * (next() - 0.5f);
            const float w = b.edge(0.8f);
            const float ring = std::max(1.2f, float(b.s));
            const float keepCell = areaKeep(bb, w), keepNucleus = areaKeep(nb, w), keepNucleolus = areaKeep(1.8f, w);
            const float ringAmp = 0.30f * std::min(1.0f, 1.2f / float(b.s));
            int i0, i1, j0, j1;
            b.span(b.ox, cx - a - w, cx + a + w, i0, i1);
            b.span(b.oy, cy - a - w, cy + a + w, j0, j1);
            for (int j = j0; j <= j1; ++j)
                for (int i = i0; i <= i1; ++i) {
                    const float dx = float(b.x(i) - cx), dy = float(b.y(j) - cy);
                    const float u = dx * c + dy * s, v = -dx * s + dy * c;
                    const float rho = std::sqrt((u / a) * (u / a) + (v / bb) * (v / bb));
                    const float dist = (rho - 1) * bb;
                    const size_t k = size_t(j) * b.n + i;
                    if (!lymphocyte) {
                        b.e[k] += 0.16f * keepCell * clamp01(0.5f - dist / w);
                        b.e[k] += ringAmp * clamp01(1 - std::fabs(dist) / ring);
                    }
                    const float nu2 = (u - nu) / na, nv2 = (v - nv) / nb;
                    const float nd = (std::sqrt(nu2 * nu2 + nv2 * nv2) - 1) * nb;
                    const float ncov = clamp01(0.5f - nd / w);
                    if (ncov <= 0) continue;
                    float tex = 0.78f;
                    if (chromatin) tex += 0.30f * octave(13, b.x(i), b.y(j), 5);
                    b.h[k] += stainH * keepNucleus * ncov * tex;
                    if (!lymphocyte && nb > 5) {
                        const float du = u - lu, dv = v - lv;
                        const float ld = std::sqrt(du * du + dv * dv) - 1.8f;
                        b.h[k] += 0.9f * keepNucleolus * clamp01(0.5f - ld / w);
                    }
                }
        }
}

// Red blood cells lie in the vessels, near their walls; a pale centre each.
void Specimen::bloodCells(Block& b) const
{
    const double xa = b.ox - b.s, xb = b.x(b.n - 1) + b.s, ya = b.oy - b.s, yb = b.y(b.n - 1) + b.s;
    const int64_t gi0 = int64_t(std::floor((xa - kBloodReach) / kBloodPitch)), gi1 = int64_t(std::floor((xb + kBloodReach) / kBloodPitch));
    const int64_t gj0 = int64_t(std::floor((ya - kBloodReach) / kBloodPitch)), gj1 = int64_t(std::floor((yb + kBloodReach) / kBloodPitch));
    for (int64_t gj = gj0; gj <= gj1; ++gj)
        for (int64_t gi = gi0; gi <= gi1; ++gi) {
            const double cx0 = (gi + 0.5) * kBloodPitch, cy0 = (gj + 0.5) * kBloodPitch;
            const float ves = vessel(cx0, cy0);
            if (ves < 0.53f || ves > 0.64f) continue;
            uint32_t h = hash3(key_ + kSaltBlood, uint32_t(gi), uint32_t(gj));
            auto next = [&] { return unitOf(h = mix32(h + 0x68e31da4u)); };
            if (next() > 0.6f) continue;
            // Only where there is tissue around (an envelope without the holes).
            const double dx0 = (cx0 - 8600) / 6400, dy0 = (cy0 - 8900) / 5800;
            if (dx0 * dx0 + dy0 * dy0 > 1.1) continue;
            const double cx = cx0 + 0.6 * kBloodPitch * (next() - 0.5), cy = cy0 + 0.6 * kBloodPitch * (next() - 0.5);
            const float radius = 13 + 3 * next();
            const float w = b.edge(0.8f);
            const float keep = areaKeep(radius, w);
            int i0, i1, j0, j1;
            b.span(b.ox, cx - radius - w, cx + radius + w, i0, i1);
            b.span(b.oy, cy - radius - w, cy + radius + w, j0, j1);
            for (int j = j0; j <= j1; ++j)
                for (int i = i0; i <= i1; ++i) {
                    const float dx = float(b.x(i) - cx), dy = float(b.y(j) - cy);
                    const float r = std::sqrt(dx * dx + dy * dy);
                    const float cov = clamp01(0.5f - (r - radius) / w);
                    const float pale = b.s < 8 ? 0.45f * clamp01(1 - 2 * r / radius) : 0.0f;
                    float& v = b.r[size_t(j) * b.n + i];
                    v = std::max(v, 0.9f * keep * cov * (1 - pale));
                }
        }
}

// Stains to transmittance (Beer-Lambert), then the calibration target on top.
void Specimen::finish(Block& b, uint16_t* outR, uint16_t* outG, uint16_t* outB) const
{
    const size_t count = size_t(b.n) * b.n;
    std::vector<float> rgb(3 * count);
    for (int c = 0; c < 3; ++c) {
        float* __restrict t = &rgb[size_t(c) * count];
        const float* __restrict h = b.h.data();
        const float* __restrict e = b.e.data();
        const float* __restrict r = b.r.data();
        const float oh = kOdH[c], oe = kOdE[c], orr = kOdR[c];
        for (size_t k = 0; k < count; ++k) t[k] = expNeg(h[k] * oh + e[k] * oe + r[k] * orr);
    }
    const CalibrationTarget& t = target_;
    const float w = b.edge(0.5f);
    const double reach = b.s + w;
    if (b.x(b.n - 1) + reach > t.x0 && b.ox - reach < t.x1 && b.y(b.n - 1) + reach > t.y0 && b.oy - reach < t.y1) {
        for (int j = 0; j < b.n; ++j) {
            const double y = b.y(j);
            for (int i = 0; i < b.n; ++i) {
                const double x = b.x(i);
                // Coverage of a rectangle with edges softened to one sample.
                auto cover = [&](double x0, double y0, double x1, double y1) {
                    const float cx = clamp01(float(std::min(x - x0, x1 - x) / w + 0.5));
                    const float cy = clamp01(float(std::min(y - y0, y1 - y) / w + 0.5));
                    return cx * cy;
                };
                const float onTarget = cover(t.x0, t.y0, t.x1, t.y1);
                if (onTarget <= 0) continue;
                float tr[3] = {t.ground, t.ground, t.ground};
                for (const CalibrationPatch& p : t.patches) {
                    const float cov = cover(p.x0, p.y0, p.x1, p.y1);
                    if (cov <= 0) continue;
                    for (int c = 0; c < 3; ++c) tr[c] += (p.rgb[c] - t.ground) * cov;
                }
                const size_t k = size_t(j) * b.n + i;
                for (int c = 0; c < 3; ++c) {
                    float& v = rgb[size_t(c) * count + k];
                    v += (tr[c] - v) * onTarget;
                }
            }
        }
    }
    uint16_t* out[3] = {outR, outG, outB};
    for (int c = 0; c < 3; ++c) {
        const float* __restrict in = &rgb[size_t(c) * count];
        uint16_t* __restrict o = out[c];
        for (size_t k = 0; k < count; ++k) o[k] = uint16_t(clamp01(in[k]) * 65535.0f + 0.5f);
    }
}

void Specimen::render(int level, int64_t x0, int64_t y0, int n, uint16_t* r, uint16_t* g, uint16_t* b) const
{
    const double s = std::ldexp(1.0, level);
    Block block(n, s, (double(x0) + 0.5) * s, (double(y0) + 0.5) * s);
    tissueMask(block);
    stroma(block);
    fibres(block);
    cells(block);
    bloodCells(block);
    finish(block, r, g, b);
}

} // namespace zedra::sim::scene
