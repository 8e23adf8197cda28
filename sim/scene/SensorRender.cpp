#include "sim/scene/SensorRender.h"
#include "sim/scene/Scene.h"
#include "sim/scene/SceneHash.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace zedra::sim::scene {

namespace {

constexpr int kN = Tile::kSize;

// Keys of the fixed pattern (column offsets, hot pixels) and of the temporal noise.
enum : uint32_t { kSaltColumns = 21, kSaltHot = 22, kSaltNoise = 23 };


// Standard deviation of the sum of four uniform bytes (Irwin-Hall, n = 4).
constexpr float kSumSigma = 147.8004f;

int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// What the per-pixel step needs that is the same along a row.
struct RowParams {
    float vy;          // 1 - a dy^2 / r^2 of this row
    float dark;        // dark current electrons of the exposure
    float noiseScale, read2;
    float fullWell, black, maxDn;
};

// Standard normal samples, drawn once (Box-Muller). A row's noise is a run of
// them from a place the seed, frame and row choose; the table's head repeats
// after its end, so any run of up to kNoiseRun samples lies in one piece.
constexpr uint32_t kNoiseTable = 1u << 16, kNoiseRun = 1u << 14;

const float* normalTable()
{
    // Never destroyed: a simulated camera held by a static hub may still be
    // rendering on its stream thread while the process's statics go away.
    static const std::vector<float>& table = *new std::vector<float>([] {
        std::vector<float> t(kNoiseTable + kNoiseRun);
        for (uint32_t i = 0; i < kNoiseTable; i += 2) {
            const double u1 = (double(mix32(hash3(0x6e6f6973u, i, 1)) >> 8) + 0.5) / 16777216.0;
            const double u2 = double(mix32(hash3(0x6e6f6973u, i, 2)) >> 8) / 16777216.0;
            const double r = std::sqrt(-2 * std::log(u1));
            t[i] = float(r * std::cos(2 * 3.14159265358979 * u2));
            t[i + 1] = float(r * std::sin(2 * 3.14159265358979 * u2));
        }
        std::copy(t.begin(), t.begin() + kNoiseRun, t.begin() + kNoiseTable);
        return t;
    }());
    return table.data();
}

// Electrons -> DN of one pixel: vignetting, dark current, shot and read noise
// as one Gaussian of variance (electrons + read^2), the well, gain, black
// level and its column's offset.
template <bool Noise>
inline __attribute__((always_inline)) uint16_t sensorPixel(float sig, float vigX, float conv, float fpn, float z, float dark,
                                                           const RowParams& p)
{
    float e = sig * (p.vy - vigX) + dark;
    if constexpr (Noise) e += std::sqrt(std::max(e, 0.0f) + p.read2) * z * p.noiseScale;
    e = std::min(std::max(e, 0.0f), p.fullWell);
    float dn = p.black + e * conv + fpn;
    dn = std::min(std::max(dn, 0.0f), p.maxDn);
    return uint16_t(int(dn + 0.5f));
}

// The same along a row (hot pixels are redone after it, one by one); z is
// the row's noise.
template <bool Noise>
inline __attribute__((always_inline)) void sensorRowBody(const float* __restrict sig, const float* __restrict vigX,
                                                         const float* __restrict conv, const float* __restrict fpn,
                                                         const float* __restrict z, int n, const RowParams& params,
                                                         uint16_t* __restrict out)
{
    // Locals, so the compiler need not fear the output aliases them.
    const RowParams p = params;
    for (int i = 0; i < n; ++i) out[i] = sensorPixel<Noise>(sig[i], vigX[i], conv[i], fpn[i], z[i], p.dark, p);
}

// Hot pixels of the frame: fixed places on the full-resolution grid, drawn
// per block of 64 x 64 from the seed, so a region or a binned frame finds the
// same ones. An output pixel is hot when the full-resolution pixel at its
// first corner is. Sorted by row, then column.
struct HotPixel {
    uint32_t oy, ox;
    bool operator<(const HotPixel& o) const { return oy != o.oy ? oy < o.oy : ox < o.ox; }
};

std::vector<HotPixel> hotPixels(const SensorFrame& f, double fraction, uint32_t key)
{
    std::vector<HotPixel> hot;
    constexpr uint32_t kBlock = 64;
    const double perBlock = std::clamp(fraction, 0.0, 1.0) * kBlock * kBlock;
    if (perBlock <= 0) return hot;
    const uint64_t fx0 = uint64_t(f.x) * f.bin, fy0 = uint64_t(f.y) * f.bin;
    const uint64_t fx1 = fx0 + uint64_t(f.width) * f.bin, fy1 = fy0 + uint64_t(f.height) * f.bin;
    for (uint64_t by = fy0 / kBlock; by * kBlock < fy1; ++by)
        for (uint64_t bx = fx0 / kBlock; bx * kBlock < fx1; ++bx) {
            const uint32_t h = hash3(key ^ kSaltHot, uint32_t(bx), uint32_t(by));
            const int count = int(perBlock) + (unitOf(h) < perBlock - std::floor(perBlock) ? 1 : 0);
            for (int k = 0; k < count; ++k) {
                const uint32_t at = mix32(h + uint32_t(k + 1) * 0x9e3779b9u);
                const uint64_t px = bx * kBlock + (at & (kBlock - 1)), py = by * kBlock + ((at >> 6) & (kBlock - 1));
                if (px % f.bin || py % f.bin || px < fx0 || px >= fx1 || py < fy0 || py >= fy1) continue;
                hot.push_back({uint32_t((py - fy0) / f.bin), uint32_t((px - fx0) / f.bin)});
            }
        }
    std::sort(hot.begin(), hot.end());
    hot.erase(std::unique(hot.begin(), hot.end(), [](const HotPixel& a, const HotPixel& b) { return !(a < b) && !(b < a); }),
              hot.end());
    return hot;
}

// The same loop compiled twice: for processors with AVX2 and for any. The
// choice is made here at run time rather than through an ifunc, which the
// sanitizer runtimes cannot take before they start.
using SensorRow = void (*)(const float*, const float*, const float*, const float*, const float*, int, const RowParams&,
                           uint16_t*);

template <bool Noise>
__attribute__((target("avx2"))) void sensorRowAvx2(const float* sig, const float* vigX, const float* conv, const float* fpn,
                                                    const float* z, int n, const RowParams& p, uint16_t* out)
{
    sensorRowBody<Noise>(sig, vigX, conv, fpn, z, n, p, out);
}

template <bool Noise>
void sensorRowPlain(const float* sig, const float* vigX, const float* conv, const float* fpn, const float* z, int n,
                    const RowParams& p, uint16_t* out)
{
    sensorRowBody<Noise>(sig, vigX, conv, fpn, z, n, p, out);
}

SensorRow sensorRow(bool noise)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return noise ? sensorRowAvx2<true> : sensorRowAvx2<false>;
    return noise ? sensorRowPlain<true> : sensorRowPlain<false>;
}

// Writes samples one after another in a packed layout; a group may span rows.
class Packer {
public:
    Packer(PixelFormat f, uint8_t* out, uint64_t bytes) : f_(f), out_(out), end_(out + bytes) {}
    void push(const uint16_t* s, int n)
    {
        for (int i = 0; i < n; ++i) {
            group_[fill_++] = s[i];
            if (fill_ == (f_ == PixelFormat::Raw10Packed ? 4 : 2)) flush();
        }
    }
    // A partial group at the end of the frame is left out, as a host
    // expands whole groups only; the rest of the frame is zero.
    void finish() { std::fill(out_, end_, uint8_t(0)); }

private:
    void flush()
    {
        fill_ = 0;
        if (f_ == PixelFormat::Raw10Packed) {
            if (end_ - out_ < 5) return;
            const uint64_t v = uint64_t(group_[0] & 0x3FF) | uint64_t(group_[1] & 0x3FF) << 10 |
                               uint64_t(group_[2] & 0x3FF) << 20 | uint64_t(group_[3] & 0x3FF) << 30;
            for (int k = 0; k < 5; ++k) *out_++ = uint8_t(v >> (32 - 8 * k));
        } else {
            if (end_ - out_ < 3) return;
            *out_++ = uint8_t(group_[0]);
            *out_++ = uint8_t(((group_[0] >> 8) & 0x0F) | (group_[1] & 0x0F) << 4);
            *out_++ = uint8_t(group_[1] >> 4);
        }
    }
    PixelFormat f_;
    uint8_t* out_;
    uint8_t* end_;
    uint16_t group_[4] = {};
    int fill_ = 0;
};

// Columns whose samples lie side by side in one tile.
struct Run {
    int i0, n, tile, first;
};

void scaleRun(const uint16_t* __restrict in, float k, int n, float* __restrict out)
{
    for (int i = 0; i < n; ++i) out[i] = float(in[i]) * k;
}

// A colour-filter row: even columns (counted from the frame's first) from one
// plane, odd ones from another.
void mosaicRun(const uint16_t* __restrict even, const uint16_t* __restrict odd, float ke, float ko, int i0, int n,
               float* __restrict out)
{
    // Selected by masks rather than branches, so the loop vectorises.
    for (int i = 0; i < n; ++i) {
        const uint32_t isOdd = uint32_t(i0 + i) & 1, mask = 0u - isOdd;
        const uint32_t v = (uint32_t(even[i]) & ~mask) | (uint32_t(odd[i]) & mask);
        out[i] = float(int32_t(v)) * (ke + (ko - ke) * float(int32_t(isOdd)));
    }
}

void monoRun(const uint16_t* __restrict r, const uint16_t* __restrict g, const uint16_t* __restrict b, const float* k, int n,
             float* __restrict out)
{
    const float kr = k[0], kg = k[1], kb = k[2];
    for (int i = 0; i < n; ++i) out[i] = float(r[i]) * kr + float(g[i]) * kg + float(b[i]) * kb;
}

bool colourFormat(PixelFormat f) { return f == PixelFormat::Rgb24 || f == PixelFormat::Bgr24; }

bool valid(const SensorFrame& f)
{
    if (!f.width || !f.height || !f.bin || !f.sensorWidth || !f.sensorHeight) return false;
    if (f.bitDepth < 8 || f.bitDepth > 16) return false;
    switch (f.format) {
    case PixelFormat::Raw8: return f.bitDepth == 8;
    case PixelFormat::Raw16: return true;
    case PixelFormat::Raw10Packed: return f.bitDepth == 10;
    case PixelFormat::Raw12Packed: return f.bitDepth == 12;
    case PixelFormat::Rgb24:
    case PixelFormat::Bgr24: return f.bitDepth == 8 && f.cfa < 0;
    }
    return false;
}

} // namespace

uint64_t frameBytes(const SensorFrame& f)
{
    const uint64_t n = uint64_t(f.width) * f.height;
    switch (f.format) {
    case PixelFormat::Raw8: return n;
    case PixelFormat::Raw16: return 2 * n;
    case PixelFormat::Raw10Packed: return (n * 5 / 4 + 15) & ~uint64_t(15);
    case PixelFormat::Raw12Packed: return (n * 3 / 2 + 15) & ~uint64_t(15);
    case PixelFormat::Rgb24:
    case PixelFormat::Bgr24: return 3 * n;
    }
    return 0;
}

std::array<float, 3> illuminantRgb(double kelvin)
{
    // Photon radiance of a black body (Planck), summed over three bands.
    auto photons = [&](double nm) {
        const double l = nm * 1e-9;
        return std::pow(l, -4) / std::expm1(1.4388e-2 / (l * kelvin));
    };
    auto band = [&](double from, double to) {
        double sum = 0;
        for (int i = 0; i < 8; ++i) sum += photons(from + (to - from) * (i + 0.5) / 8);
        return sum;
    };
    kelvin = std::clamp(kelvin, 1000.0, 40000.0);
    const double r = band(580, 660), g = band(500, 580), b = band(420, 500);
    return {float(r / g), 1.0f, float(b / g)};
}

bool renderFrame(Scene& scene, const View& view, const SensorFrame& f, const SensorModel& m, uint8_t* out)
{
    if (!valid(f) || !(view.zoom > 0)) return false;
    const int w = int(f.width), h = int(f.height);

    // Sample spacing of the slide seen by one output pixel, and the level
    // whose samples are as fine or finer.
    const double spacing = double(f.bin) / view.zoom;
    const int level = std::clamp(int(std::floor(std::log2(spacing) + 1e-9)), int(Scene::kMinLevel), int(Scene::kMaxLevel));
    const double perSample = std::ldexp(1.0, level);
    const double halfW = f.sensorWidth / 2.0, halfH = f.sensorHeight / 2.0;
    auto sampleAt = [&](uint32_t origin, int i, double half, double stage) {
        const double full = (double(origin) + i) * f.bin + f.bin / 2.0;
        return int64_t(std::floor((stage + (full - half) / view.zoom) / perSample));
    };

    // Per column: where its sample lies, vignetting, column offset, position.
    const double r2 = halfW * halfW + halfH * halfH;
    const float depthScale = float(std::ldexp(1.0, f.bitDepth - 8));
    const uint32_t key = hash3(uint32_t(f.seed), uint32_t(f.seed >> 32), 0x51ed27u);
    const size_t nw = size_t(w);
    std::vector<int64_t> col(nw, 0);
    std::vector<float> vigX(nw), fpn(nw);
    std::vector<uint32_t> fx(nw);
    for (int i = 0; i < w; ++i) {
        col[size_t(i)] = sampleAt(f.x, i, halfW, view.stageX);
        const double dx = (double(f.x) + i) * f.bin + f.bin / 2.0 - halfW;
        vigX[size_t(i)] = float(m.vignetting * dx * dx / r2);
        fx[size_t(i)] = uint32_t((f.x + uint32_t(i)) * f.bin);
        const uint32_t c = mix32(hash3(key, kSaltColumns, fx[size_t(i)]));
        const int sum = int(c & 255) + int((c >> 8) & 255) + int((c >> 16) & 255) + int(c >> 24);
        fpn[size_t(i)] = float(m.fpnSigma8) * depthScale * float(sum - 510) / kSumSigma;
    }
    const int64_t tx0 = floorDiv(std::min(col.front(), col.back()), kN);
    const int64_t tx1 = floorDiv(std::max(col.front(), col.back()), kN);
    std::vector<int32_t> tileOf(nw), inTile(nw);
    bool contiguous = true;
    std::vector<Run> runs;
    for (int i = 0; i < w; ++i) {
        const int64_t t = floorDiv(col[size_t(i)], kN);
        tileOf[size_t(i)] = int32_t(t - tx0);
        inTile[size_t(i)] = int32_t(col[size_t(i)] - t * kN);
        if (i > 0 && col[size_t(i)] != col[size_t(i) - 1] + 1) contiguous = false;
        if (runs.empty() || runs.back().tile != tileOf[size_t(i)]) runs.push_back({i, 0, tileOf[size_t(i)], inTile[size_t(i)]});
        ++runs.back().n;
    }

    // Electrons for a clear sample, per filter colour and for a monochrome pixel.
    const auto light = illuminantRgb(view.colourTempK);
    const double perUs = m.fluxEPerUs * view.light * f.exposureUs;
    float clear[3], clearMono[3];
    for (int c = 0; c < 3; ++c) {
        clear[c] = float(perUs * light[size_t(c)] * m.qe[size_t(c)] / 65535.0);
        clearMono[c] = float(perUs * light[size_t(c)] * m.qeMono[size_t(c)] / 65535.0);
    }
    const double maxDn = std::ldexp(1.0, f.bitDepth) - 1;
    const double dnPerE = maxDn / m.fullWellE;
    const double warm = std::exp2((f.temperatureC - 25) / m.darkDoublingC);
    RowParams p{};
    p.dark = float(m.darkEPerS * warm * f.exposureUs * 1e-6);
    const float hotDark = float(m.hotDarkEPerS * warm * f.exposureUs * 1e-6);
    const std::vector<HotPixel> hot = hotPixels(f, m.hotFraction, key);
    auto nextHot = hot.begin();
    p.noiseScale = f.skip || f.bin <= 1 ? 1.0f : 1.0f / float(f.bin);
    p.read2 = float(m.readNoiseE * m.readNoiseE);
    p.fullWell = float(m.fullWellE);
    p.black = float(m.black8) * depthScale;
    p.maxDn = float(maxDn);

    const bool colour = colourFormat(f.format);
    const int channels = colour ? 3 : 1;
    const SensorRow sensorStep = sensorRow(f.noise);
    const float* noise = normalTable();
    std::vector<float> sig(size_t(w) * channels), conv(size_t(w) * 2 * channels);
    std::vector<uint16_t> dn(size_t(w) * channels);
    // DN per electron by column, for even and odd rows (the colour filter's gains).
    for (int parity = 0; parity < 2; ++parity)
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < w; ++i) {
                const int ch = colour ? c : f.cfa >= 0 ? cfaChannel(f.cfa, uint32_t(i), uint32_t(parity)) : 1;
                const float g = f.cfa >= 0 || colour ? f.channelGain[size_t(ch)] : 1.0f;
                conv[(size_t(parity) * channels + c) * w + i] = float(dnPerE * f.gain) * g;
            }

    // The tiles of a view not seen before are made on several threads before
    // the rows need them: one after the other they take a second and more
    // for a 20-megapixel frame, which its first frame would wait for.
    {
        const int64_t r0 = sampleAt(f.y, 0, halfH, view.stageY), r1 = sampleAt(f.y, h - 1, halfH, view.stageY);
        std::vector<std::pair<int64_t, int64_t>> missing;
        for (int64_t ty = floorDiv(std::min(r0, r1), kN); ty <= floorDiv(std::max(r0, r1), kN); ++ty)
            for (int64_t tx = tx0; tx <= tx1; ++tx)
                if (!scene.made(level, tx, ty, view.focusUm)) missing.emplace_back(tx, ty);
        if (missing.size() >= 8) {
            std::atomic<size_t> next{0};
            auto make = [&] {
                for (size_t i = next++; i < missing.size(); i = next++)
                    scene.tile(level, missing[i].first, missing[i].second, view.focusUm);
            };
            const unsigned helpers = std::min(3u, std::thread::hardware_concurrency() / 2);
            std::vector<std::thread> threads;
            try {
                for (unsigned k = 0; k < helpers; ++k) threads.emplace_back(make);
            } catch (const std::system_error&) {
                // Fewer helpers: this thread makes the rest.
            }
            make();
            for (auto& t : threads) t.join();
        }
    }

    std::vector<std::shared_ptr<const Tile>> band(size_t(tx1 - tx0 + 1));
    int64_t bandRow = INT64_MIN;
    Packer packer(f.format, out, frameBytes(f));
    const bool packed = f.format == PixelFormat::Raw10Packed || f.format == PixelFormat::Raw12Packed;

    for (int oy = 0; oy < h; ++oy) {
        const int64_t row = sampleAt(f.y, oy, halfH, view.stageY);
        const int64_t ty = floorDiv(row, kN);
        if (ty != bandRow) {
            for (size_t t = 0; t < band.size(); ++t) band[t] = scene.tile(level, tx0 + int64_t(t), ty, view.focusUm);
            bandRow = ty;
        }
        const size_t rowOff = size_t(row - ty * kN) * kN;

        // Gather the slide's transmittance into electrons: by runs of
        // neighbouring samples when one output pixel is one sample, else
        // sample by sample.
        if (contiguous) {
            for (const Run& r : runs) {
                const Tile& t = *band[size_t(r.tile)];
                const size_t at = rowOff + size_t(r.first);
                if (colour) {
                    for (int c = 0; c < 3; ++c) scaleRun(t.plane(c) + at, clear[c], r.n, &sig[size_t(c) * w + size_t(r.i0)]);
                } else if (f.cfa >= 0) {
                    const int cEven = cfaChannel(f.cfa, 0, uint32_t(oy)), cOdd = cfaChannel(f.cfa, 1, uint32_t(oy));
                    mosaicRun(t.plane(cEven) + at, t.plane(cOdd) + at, clear[cEven], clear[cOdd], r.i0, r.n, &sig[size_t(r.i0)]);
                } else {
                    monoRun(t.plane(0) + at, t.plane(1) + at, t.plane(2) + at, clearMono, r.n, &sig[size_t(r.i0)]);
                }
            }
        } else if (colour) {
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < w; ++i)
                    sig[size_t(c) * w + i] = band[size_t(tileOf[size_t(i)])]->plane(c)[rowOff + size_t(inTile[size_t(i)])] * clear[c];
        } else if (f.cfa >= 0) {
            const int cEven = cfaChannel(f.cfa, 0, uint32_t(oy)), cOdd = cfaChannel(f.cfa, 1, uint32_t(oy));
            for (int i = 0; i < w; ++i) {
                const int c = i & 1 ? cOdd : cEven;
                sig[size_t(i)] = band[size_t(tileOf[size_t(i)])]->plane(c)[rowOff + size_t(inTile[size_t(i)])] * clear[c];
            }
        } else {
            for (int i = 0; i < w; ++i) {
                const Tile& t = *band[size_t(tileOf[size_t(i)])];
                const size_t k = rowOff + size_t(inTile[size_t(i)]);
                sig[size_t(i)] = t.plane(0)[k] * clearMono[0] + t.plane(1)[k] * clearMono[1] + t.plane(2)[k] * clearMono[2];
            }
        }

        const double dy = (double(f.y) + oy) * f.bin + f.bin / 2.0 - halfH;
        p.vy = float(1 - m.vignetting * dy * dy / r2);
        const uint32_t fy = uint32_t((f.y + uint32_t(oy)) * f.bin);
        const auto rowHot = nextHot;
        while (nextHot != hot.end() && nextHot->oy == uint32_t(oy)) ++nextHot;
        for (int c = 0; c < channels; ++c) {
            // The row's noise starts at a place of its own; columns count from
            // the full frame's first, so a region draws what the frame does.
            const uint32_t start = hash3(key ^ (kSaltNoise + uint32_t(c)), f.frame, fy) + f.x;
            const float* cv = &conv[(size_t(oy & 1) * channels + c) * w];
            const float* s = &sig[size_t(c) * w];
            uint16_t* d = &dn[size_t(c) * w];
            for (int i0 = 0; i0 < w; i0 += int(kNoiseRun)) {
                const int n = std::min(w - i0, int(kNoiseRun));
                const float* z = noise + (start + uint32_t(i0)) % kNoiseTable;
                sensorStep(s + i0, vigX.data() + i0, cv + i0, fpn.data() + i0, z, n, p, d + i0);
            }
            for (auto it = rowHot; it != nextHot; ++it) {
                const size_t i = it->ox;
                const float z = noise[(start + uint32_t(i)) % kNoiseTable];
                d[i] = f.noise ? sensorPixel<true>(s[i], vigX[i], cv[i], fpn[i], z, hotDark, p)
                               : sensorPixel<false>(s[i], vigX[i], cv[i], fpn[i], z, hotDark, p);
            }
        }

        // Out in the pixel format.
        switch (f.format) {
        case PixelFormat::Raw8: {
            uint8_t* o = out + size_t(oy) * w;
            for (int i = 0; i < w; ++i) o[i] = uint8_t(dn[size_t(i)]);
            break;
        }
        case PixelFormat::Raw16: {
            uint8_t* o = out + size_t(oy) * w * 2;
            for (int i = 0; i < w; ++i) {
                o[2 * i] = uint8_t(dn[size_t(i)]);
                o[2 * i + 1] = uint8_t(dn[size_t(i)] >> 8);
            }
            break;
        }
        case PixelFormat::Rgb24:
        case PixelFormat::Bgr24: {
            uint8_t* o = out + size_t(oy) * w * 3;
            const bool bgr = f.format == PixelFormat::Bgr24;
            for (int i = 0; i < w; ++i)
                for (int c = 0; c < 3; ++c) o[3 * i + (bgr ? 2 - c : c)] = uint8_t(dn[size_t(c) * w + i]);
            break;
        }
        default: packer.push(dn.data(), w); break;
        }
    }
    if (packed) packer.finish();
    return true;
}

} // namespace zedra::sim::scene
