// Rendered tiles of the slide, kept while memory allows: least recently used
// tiles go first once the budget is exceeded. Safe to use from several
// devices' threads; a tile is rendered outside the lock, and when two threads
// render the same tile the first one stored wins.
#pragma once
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace zedra::sim::scene {

// Linear RGB transmittance of size x size samples, three planes (0..65535).
// A tile covers kSize x kSize samples of its level; a strongly blurred one
// is kept at a fraction of that (size < kSize), each sample covering several.
struct Tile {
    static constexpr int kSize = 256;
    static constexpr size_t kSamples = size_t(kSize) * kSize;
    explicit Tile(int n = kSize) : size(n), samples(3 * size_t(n) * size_t(n)) {}
    int size;
    std::vector<uint16_t> samples;
    const uint16_t* plane(int c) const { return samples.data() + size_t(c) * size_t(size) * size_t(size); }
    uint16_t* plane(int c) { return samples.data() + size_t(c) * size_t(size) * size_t(size); }
    size_t bytes() const { return samples.size() * sizeof(uint16_t); }
};

struct TileKey {
    int32_t level = 0;
    int32_t kind = 0;  // 0 in focus, 1..5 blurred, 6 at a focus position
    int64_t focus = 0; // kind 6: focus position in hundredths of a µm
    int64_t tx = 0, ty = 0;
    bool operator==(const TileKey&) const = default;
};

class TileCache {
public:
    explicit TileCache(size_t budgetBytes);
    std::shared_ptr<const Tile> find(const TileKey& key);
    // Stores a tile and returns the one stored under its key (an earlier one
    // wins). A tile stored under a second key too counts its bytes once: the
    // second entry is stored with alias = true.
    std::shared_ptr<const Tile> insert(const TileKey& key, std::shared_ptr<const Tile> tile, bool alias = false);
    void setBudget(size_t bytes);
    size_t bytes() const;
    size_t tiles() const;
    void clear();

private:
    struct Hash {
        size_t operator()(const TileKey& k) const;
    };
    struct Entry {
        TileKey key;
        std::shared_ptr<const Tile> tile;
        size_t bytes;
    };
    void trimLocked();

    mutable std::mutex m_;
    std::list<Entry> lru_; // most recent first
    std::unordered_map<TileKey, std::list<Entry>::iterator, Hash> index_;
    size_t bytes_ = 0, budget_;
};

} // namespace zedra::sim::scene
