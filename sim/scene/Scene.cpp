#include "sim/scene/Scene.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>

namespace zedra::sim::scene {

namespace {

constexpr int kN = Tile::kSize;
constexpr int kBlurLevels = 5;  // blur k has sigma 2^(k-1) samples, k = 1..5
constexpr int kFocused = 6;     // TileKey kind of a tile at a focus position
constexpr int kDepthStep = 16;  // depth is sampled every 16 samples and interpolated

std::atomic<size_t> g_sharedBytes{Scene::kDefaultCacheBytes};

// Widths of three box filters whose succession approximates a Gaussian.
std::array<int, 3> boxesForGauss(double sigma)
{
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const double mIdeal = (12 * sigma * sigma - 3.0 * wl * wl - 12.0 * wl - 9) / (-4.0 * wl - 4);
    const int m = int(std::lround(mIdeal));
    return {0 < m ? wl : wu, 1 < m ? wl : wu, 2 < m ? wl : wu};
}

// One box filter of radius r along each of `rows` rows of `cols` samples;
// outside the row the edge sample repeats.
void boxRows(float* buf, int rows, int cols, int r, std::vector<float>& tmp)
{
    if (r <= 0) return;
    tmp.resize(size_t(cols));
    const float inv = 1.0f / float(2 * r + 1);
    for (int y = 0; y < rows; ++y) {
        float* row = buf + size_t(y) * cols;
        std::copy(row, row + cols, tmp.begin());
        auto at = [&](int i) { return tmp[size_t(std::clamp(i, 0, cols - 1))]; };
        float sum = 0;
        for (int i = -r; i <= r; ++i) sum += at(i);
        for (int x = 0; x < cols; ++x) {
            row[x] = sum * inv;
            sum += at(x + r + 1) - at(x - r);
        }
    }
}

void transpose(const float* in, float* out, int rows, int cols)
{
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) out[size_t(x) * rows + y] = in[size_t(y) * cols + x];
}

} // namespace

Scene::Scene(uint64_t seed, size_t cacheBytes) : specimen_(seed), cache_(cacheBytes) {}

namespace {
std::mutex g_scenesMutex;
std::map<uint64_t, std::shared_ptr<Scene>>& scenes()
{
    static std::map<uint64_t, std::shared_ptr<Scene>> s;
    return s;
}
} // namespace

std::shared_ptr<Scene> Scene::shared(uint64_t seed)
{
    std::lock_guard lock(g_scenesMutex);
    auto& s = scenes()[seed];
    if (!s) s = std::make_shared<Scene>(seed, g_sharedBytes.load());
    return s;
}

void Scene::setSharedCacheBytes(size_t bytes)
{
    std::lock_guard lock(g_scenesMutex);
    g_sharedBytes = bytes;
    for (auto& [seed, scene] : scenes()) scene->cache().setBudget(bytes);
}

std::shared_ptr<const Tile> Scene::sharp(int level, int64_t tx, int64_t ty)
{
    const TileKey key{level, 0, 0, tx, ty};
    if (auto t = cache_.find(key)) return t;
    auto t = std::make_shared<Tile>();
    specimen_.render(level, tx * kN, ty * kN, kN, t->plane(0), t->plane(1), t->plane(2));
    return cache_.insert(key, std::move(t));
}

// Blur k of a tile, from the sharp tile and as much of its neighbours as
// the filter reaches.
std::shared_ptr<const Tile> Scene::blurred(int level, int64_t tx, int64_t ty, int k)
{
    const TileKey key{level, k, 0, tx, ty};
    if (auto t = cache_.find(key)) return t;
    const auto boxes = boxesForGauss(std::ldexp(1.0, k - 1));
    int apron = 1;
    for (int w : boxes) apron += (w - 1) / 2;
    const int n = kN + 2 * apron;
    std::shared_ptr<const Tile> around[3][3];
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) around[dy + 1][dx + 1] = sharp(level, tx + dx, ty + dy);
    auto out = std::make_shared<Tile>();
    std::vector<float> buf(size_t(n) * n), turned(size_t(n) * n), tmp;
    for (int c = 0; c < 3; ++c) {
        for (int y = 0; y < n; ++y) {
            const int sy = y - apron, ry = sy < 0 ? 0 : sy >= kN ? 2 : 1, iy = sy - (ry - 1) * kN;
            for (int x = 0; x < n; ++x) {
                const int sx = x - apron, rx = sx < 0 ? 0 : sx >= kN ? 2 : 1, ix = sx - (rx - 1) * kN;
                buf[size_t(y) * n + x] = around[ry][rx]->plane(c)[size_t(iy) * kN + ix];
            }
        }
        for (int w : boxes) boxRows(buf.data(), n, n, (w - 1) / 2, tmp);
        transpose(buf.data(), turned.data(), n, n);
        for (int w : boxes) boxRows(turned.data() + size_t(apron) * n, kN, n, (w - 1) / 2, tmp);
        uint16_t* dst = out->plane(c);
        for (int y = 0; y < kN; ++y)
            for (int x = 0; x < kN; ++x)
                dst[size_t(y) * kN + x] = uint16_t(std::lround(turned[size_t(x + apron) * n + y + apron]));
    }
    return cache_.insert(key, std::move(out));
}

std::shared_ptr<const Tile> Scene::tile(int level, int64_t tx, int64_t ty, double focusUm)
{
    const int64_t zq = std::llround(focusUm * 100);
    const TileKey key{level, kFocused, zq, tx, ty};
    if (auto t = cache_.find(key)) return t;

    // Blur (in samples) over a coarse grid of the tile, interpolated between.
    const double s = std::ldexp(1.0, level);
    const double z = double(zq) / 100;
    constexpr int kGrid = kN / kDepthStep + 1;
    float blur[kGrid][kGrid];
    float least = 1e9f, most = 0;
    for (int gy = 0; gy < kGrid; ++gy)
        for (int gx = 0; gx < kGrid; ++gx) {
            const double x = (double(tx * kN) + gx * kDepthStep) * s, y = (double(ty * kN) + gy * kDepthStep) * s;
            const double off = std::fabs(z - specimen_.depthUm(x, y)) - kDepthOfFieldUm;
            const float b = float(std::max(0.0, off) * kBlurPerUm / s);
            blur[gy][gx] = b;
            least = std::min(least, b);
            most = std::max(most, b);
        }
    if (most < 1e-3f) {
        // In focus everywhere: the sharp tile serves (stored under this focus too).
        return cache_.insert(key, sharp(level, tx, ty));
    }
    // Which blur k and weight towards k + 1 a blur of b samples takes.
    auto split = [](float b, int& k, float& w) {
        if (b >= 16) {
            k = kBlurLevels;
            w = 0;
        } else if (b < 1) {
            k = 0;
            w = b;
        } else {
            const float p = std::log2(b), f = std::floor(p);
            k = 1 + int(f);
            w = p - f;
        }
    };
    int kLow, kHigh;
    float w;
    split(least, kLow, w);
    split(most, kHigh, w);
    std::shared_ptr<const Tile> levels[kBlurLevels + 2];
    for (int k = kLow; k <= std::min(kHigh + 1, kBlurLevels); ++k)
        levels[k] = k == 0 ? sharp(level, tx, ty) : blurred(level, tx, ty, k);

    auto out = std::make_shared<Tile>();
    for (int y = 0; y < kN; ++y) {
        const int gy = y / kDepthStep;
        const float fy = float(y % kDepthStep) / kDepthStep;
        for (int x = 0; x < kN; ++x) {
            const int gx = x / kDepthStep;
            const float fx = float(x % kDepthStep) / kDepthStep;
            const float top = blur[gy][gx] + (blur[gy][gx + 1] - blur[gy][gx]) * fx;
            const float bottom = blur[gy + 1][gx] + (blur[gy + 1][gx + 1] - blur[gy + 1][gx]) * fx;
            int k;
            float wk;
            split(top + (bottom - top) * fy, k, wk);
            const size_t i = size_t(y) * kN + x;
            const Tile& a = *levels[k];
            const Tile& b = wk > 0 ? *levels[k + 1] : a;
            for (int c = 0; c < 3; ++c) {
                const float va = a.plane(c)[i], vb = b.plane(c)[i];
                out->plane(c)[i] = uint16_t(va + (vb - va) * wk + 0.5f);
            }
        }
    }
    return cache_.insert(key, std::move(out));
}

} // namespace zedra::sim::scene
