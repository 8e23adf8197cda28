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

// One box filter of radius r along a row of n samples; outside the row the
// edge sample repeats.
void boxRow(const float* in, float* out, int n, int r)
{
    const float inv = 1.0f / float(2 * r + 1);
    float sum = in[0] * float(r + 1);
    for (int i = 1; i <= r; ++i) sum += in[std::min(i, n - 1)];
    for (int x = 0; x < n; ++x) {
        out[x] = sum * inv;
        sum += in[std::min(x + r + 1, n - 1)] - in[std::max(x - r, 0)];
    }
}

// The same down the columns of rows x cols samples, a whole row at a time.
void boxColumns(const float* in, float* out, int rows, int cols, int r, std::vector<float>& sum)
{
    const float inv = 1.0f / float(2 * r + 1);
    sum.assign(size_t(cols), 0.0f);
    auto row = [&](int y) { return in + size_t(std::clamp(y, 0, rows - 1)) * cols; };
    for (int i = -r; i <= r; ++i) {
        const float* p = row(i);
        for (int x = 0; x < cols; ++x) sum[size_t(x)] += p[x];
    }
    for (int y = 0; y < rows; ++y) {
        float* o = out + size_t(y) * cols;
        const float *add = row(y + r + 1), *sub = row(y - r);
        for (int x = 0; x < cols; ++x) {
            o[x] = sum[size_t(x)] * inv;
            sum[size_t(x)] += add[x] - sub[x];
        }
    }
}

} // namespace

// A third of the memory goes to tiles at a focus position: a focus sweep
// makes new ones every frame, and they must not push out the slide's own.
Scene::Scene(uint64_t seed, size_t cacheBytes) : specimen_(seed), cache_(cacheBytes - cacheBytes / 3), focused_(cacheBytes / 3) {}

namespace {
// Never destroyed: simulated cameras render on their own threads, and a
// process that exits while one streams (its host left before the camera's
// session ran out) destroys its statics before the devices that hold those
// threads.
std::mutex g_scenesMutex;
std::map<uint64_t, std::shared_ptr<Scene>>& scenes()
{
    static auto* const s = new std::map<uint64_t, std::shared_ptr<Scene>>;
    return *s;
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
    for (auto& [seed, scene] : scenes()) scene->setCacheBytes(bytes);
}

void Scene::setCacheBytes(size_t bytes)
{
    cache_.setBudget(bytes - bytes / 3);
    focused_.setBudget(bytes / 3);
}

size_t Scene::cachedTiles() const { return cache_.tiles() + focused_.tiles(); }

std::shared_ptr<const Tile> Scene::sharp(int level, int64_t tx, int64_t ty)
{
    const TileKey key{level, 0, 0, tx, ty};
    if (auto t = cache_.find(key)) return t;
    auto t = std::make_shared<Tile>();
    specimen_.render(level, tx * kN, ty * kN, kN, t->plane(0), t->plane(1), t->plane(2));
    return cache_.insert(key, std::move(t));
}

// Blur k (sigma 2^(k-1) samples) of a tile, from the sharp tile and as much
// of its neighbours as the filter reaches. Blurs of 4 samples and more are
// worked and kept at a resolution reduced so that sigma is 2 there: the
// blurred picture holds nothing finer, and the memory goes to more tiles.
int Scene::reduction(int k) { return std::max(1, (1 << (k - 1)) / 2); }

std::shared_ptr<const Tile> Scene::blurred(int level, int64_t tx, int64_t ty, int k)
{
    const TileKey key{level, k, 0, tx, ty};
    if (auto t = cache_.find(key)) return t;
    const int d = reduction(k), m = kN / d;
    // Averaging d x d samples blurs by d^2 / 12 already.
    const double sigma = std::ldexp(1.0, k - 1) / d;
    const auto boxes = boxesForGauss(std::sqrt(sigma * sigma - (d > 1 ? 1.0 / 12 : 0.0)));
    int apron = 1;
    for (int w : boxes) apron += (w - 1) / 2;
    const int n = m + 2 * apron;
    std::shared_ptr<const Tile> around[3][3];
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) around[dy + 1][dx + 1] = sharp(level, tx + dx, ty + dy);
    // Sample (sx, sy) of the sharp tiles around, counted from this tile's corner.
    auto sharpAt = [&](int c, int sx, int sy) {
        const int ry = sy < 0 ? 0 : sy >= kN ? 2 : 1, rx = sx < 0 ? 0 : sx >= kN ? 2 : 1;
        return around[ry][rx]->plane(c)[size_t(sy - (ry - 1) * kN) * kN + size_t(sx - (rx - 1) * kN)];
    };
    auto out = std::make_shared<Tile>(m);
    // Rows of the block with its apron, filtered along the rows; then only
    // the tile's own columns, filtered down.
    std::vector<float> a(size_t(n) * n), b(size_t(n) * n), cols(size_t(n) * m), cols2(size_t(n) * m), sum;
    const float inv = 1.0f / float(d * d);
    for (int c = 0; c < 3; ++c) {
        for (int y = 0; y < n; ++y) {
            float* row = &a[size_t(y) * n];
            const int sy = (y - apron) * d;
            for (int x = 0; x < n; ++x) {
                const int sx = (x - apron) * d;
                float v = 0;
                for (int j = 0; j < d; ++j)
                    for (int i = 0; i < d; ++i) v += sharpAt(c, sx + i, sy + j);
                row[x] = v * inv;
            }
            float* p = row;
            float* q = &b[size_t(y) * n];
            for (int w : boxes) {
                boxRow(p, q, n, (w - 1) / 2);
                std::swap(p, q);
            }
            std::copy(p + apron, p + apron + m, &cols[size_t(y) * m]);
        }
        float* p = cols.data();
        float* q = cols2.data();
        for (int w : boxes) {
            boxColumns(p, q, n, m, (w - 1) / 2, sum);
            std::swap(p, q);
        }
        uint16_t* dst = out->plane(c);
        for (int y = 0; y < m; ++y)
            for (int x = 0; x < m; ++x) dst[size_t(y) * m + x] = uint16_t(p[size_t(y + apron) * m + x] + 0.5f);
    }
    return cache_.insert(key, std::move(out));
}

namespace {

// Position of a blur of b samples on the scale of blurs: 0 sharp, k for
// blur k (sigma 2^(k-1)), linear below 1 and in log2 above, at most the last.
float blurPosition(float b)
{
    if (b < 1) return b;
    return std::min(float(kBlurLevels), 1 + std::log2(b));
}

// One plane of a blur kept at 1/d as kN x kN floats, linear between its
// samples (edges repeat).
void upsample(const uint16_t* in, int d, float* out, std::vector<float>& rows)
{
    const int m = kN / d;
    if (d == 1) {
        for (size_t i = 0; i < Tile::kSamples; ++i) out[i] = in[i];
        return;
    }
    std::vector<int> lo(kN), hi(kN);
    std::vector<float> w(kN);
    for (int x = 0; x < kN; ++x) {
        const float u = std::clamp((x + 0.5f) / float(d) - 0.5f, 0.0f, float(m - 1));
        lo[size_t(x)] = int(u);
        hi[size_t(x)] = std::min(int(u) + 1, m - 1);
        w[size_t(x)] = u - float(int(u));
    }
    rows.resize(size_t(m) * kN);
    for (int y = 0; y < m; ++y) {
        const uint16_t* r = in + size_t(y) * m;
        float* o = &rows[size_t(y) * kN];
        for (int x = 0; x < kN; ++x) o[x] = r[lo[size_t(x)]] + (float(r[hi[size_t(x)]]) - r[lo[size_t(x)]]) * w[size_t(x)];
    }
    for (int y = 0; y < kN; ++y) {
        const float* a = &rows[size_t(lo[size_t(y)]) * kN];
        const float* b = &rows[size_t(hi[size_t(y)]) * kN];
        const float wy = w[size_t(y)];
        float* o = out + size_t(y) * kN;
        for (int x = 0; x < kN; ++x) o[x] = a[x] + (b[x] - a[x]) * wy;
    }
}

} // namespace

bool Scene::made(int level, int64_t tx, int64_t ty, double focusUm)
{
    return focused_.find(TileKey{level, kFocused, std::llround(focusUm * 100), tx, ty}) != nullptr;
}

std::shared_ptr<const Tile> Scene::tile(int level, int64_t tx, int64_t ty, double focusUm)
{
    const int64_t zq = std::llround(focusUm * 100);
    const TileKey key{level, kFocused, zq, tx, ty};
    if (auto t = focused_.find(key)) return t;

    // Blur over a coarse grid of the tile, as positions on the scale of
    // blurs; between grid points the position is interpolated.
    const double s = std::ldexp(1.0, level);
    const double z = double(zq) / 100;
    constexpr int kGrid = kN / kDepthStep + 1;
    float pos[kGrid][kGrid];
    float least = 1e9f, most = 0;
    for (int gy = 0; gy < kGrid; ++gy)
        for (int gx = 0; gx < kGrid; ++gx) {
            const double x = (double(tx * kN) + gx * kDepthStep) * s, y = (double(ty * kN) + gy * kDepthStep) * s;
            const double off = std::fabs(z - specimen_.depthUm(x, y)) - kDepthOfFieldUm;
            const float p = blurPosition(float(std::max(0.0, off) * kBlurPerUm / s));
            pos[gy][gx] = p;
            least = std::min(least, p);
            most = std::max(most, p);
        }
    if (most < 1e-3f) {
        // In focus everywhere: the sharp tile serves (stored under this focus too).
        return focused_.insert(key, sharp(level, tx, ty), true);
    }
    // Each pixel is the blend of the two blurs around its position; the
    // tile needs those from below the least to above the most.
    const int kLow = int(std::floor(least)), kHigh = std::min(kBlurLevels, int(std::ceil(most)));
    const int count = kHigh - kLow + 1;
    // Scratch of this thread: kept, so frames at new focus positions do not
    // fault in fresh memory for every tile.
    thread_local std::vector<float> planes, rows;
    planes.resize(std::max(planes.size(), size_t(count) * 3 * Tile::kSamples));
    for (int k = kLow; k <= kHigh; ++k) {
        const auto t = k == 0 ? sharp(level, tx, ty) : blurred(level, tx, ty, k);
        for (int c = 0; c < 3; ++c)
            upsample(t->plane(c), k == 0 ? 1 : reduction(k), &planes[(size_t(k - kLow) * 3 + c) * Tile::kSamples], rows);
    }

    auto out = std::make_shared<Tile>();
    std::vector<float> p(kN), acc(size_t(3) * kN);
    for (int y = 0; y < kN; ++y) {
        const int gy = y / kDepthStep;
        const float fy = float(y % kDepthStep) / kDepthStep;
        for (int x = 0; x < kN; ++x) {
            const int gx = x / kDepthStep;
            const float fx = float(x % kDepthStep) / kDepthStep;
            const float top = pos[gy][gx] + (pos[gy][gx + 1] - pos[gy][gx]) * fx;
            const float bottom = pos[gy + 1][gx] + (pos[gy + 1][gx + 1] - pos[gy + 1][gx]) * fx;
            p[size_t(x)] = top + (bottom - top) * fy;
        }
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int k = kLow; k <= kHigh; ++k)
            for (int c = 0; c < 3; ++c) {
                const float* in = &planes[(size_t(k - kLow) * 3 + c) * Tile::kSamples + size_t(y) * kN];
                float* a = &acc[size_t(c) * kN];
                for (int x = 0; x < kN; ++x) a[x] += std::max(0.0f, 1 - std::fabs(p[size_t(x)] - float(k))) * in[x];
            }
        for (int c = 0; c < 3; ++c) {
            uint16_t* o = out->plane(c) + size_t(y) * kN;
            const float* a = &acc[size_t(c) * kN];
            for (int x = 0; x < kN; ++x) o[x] = uint16_t(std::min(a[x], 65535.0f) + 0.5f);
        }
    }
    return focused_.insert(key, std::move(out));
}

} // namespace zedra::sim::scene
