// The slide as the optics deliver it: tiles of the specimen at any sample
// spacing (level: 2^level specimen pixels a sample) and any focus position,
// cached. Defocus blurs each point by a Gaussian whose width grows with the
// distance between the focus and the slide's depth there.
#pragma once
#include "sim/scene/Specimen.h"
#include "sim/scene/TileCache.h"
#include <cstdint>
#include <memory>

namespace zedra::sim::scene {

class Scene {
public:
    // Blur (standard deviation, specimen pixels) per µm of defocus beyond
    // the depth of field (half-width, µm).
    static constexpr float kBlurPerUm = 2.5f;
    static constexpr float kDepthOfFieldUm = 0.5f;
    static constexpr int kMinLevel = -4, kMaxLevel = 8;
    static constexpr size_t kDefaultCacheBytes = size_t(1) << 30;

    explicit Scene(uint64_t seed, size_t cacheBytes = kDefaultCacheBytes);
    // One scene per seed for the whole process, so every simulated device
    // looks at the same slide and shares the tiles.
    static std::shared_ptr<Scene> shared(uint64_t seed);
    // Memory for the tiles of every shared scene, now and later.
    static void setSharedCacheBytes(size_t bytes);

    const Specimen& specimen() const { return specimen_; }
    void setCacheBytes(size_t bytes);
    size_t cachedTiles() const;

    // Tile (tx, ty) of the given level: samples (tx * 256 + i, ty * 256 + j)
    // of that level, seen with the focus at focusUm.
    std::shared_ptr<const Tile> tile(int level, int64_t tx, int64_t ty, double focusUm);
    // The same in focus everywhere.
    std::shared_ptr<const Tile> sharp(int level, int64_t tx, int64_t ty);
    // Whether tile() would find that tile made already.
    bool made(int level, int64_t tx, int64_t ty, double focusUm);

private:
    std::shared_ptr<const Tile> blurred(int level, int64_t tx, int64_t ty, int k);
    static int reduction(int k);

    Specimen specimen_;
    TileCache cache_;   // the slide's tiles, sharp and blurred
    TileCache focused_; // tiles at a focus position
};

} // namespace zedra::sim::scene
