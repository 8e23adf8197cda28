/*
 * Keeps tiles in a recency list, with a hash index from key to list node; a hit or a repeated
 * insert moves the node to the front, and trimming drops nodes from the back. One mutex guards the
 * list, the index and the byte total, which must change together.
 */
#include "sim/scene/TileCache.h"
#include "sim/scene/SceneHash.h"

namespace zedra::sim::scene {

namespace {
constexpr size_t kAliasBytes = 64; // an entry that shares another's tile
}

size_t TileCache::Hash::operator()(const TileKey& k) const
{
    // Kinds run from 0 to 6, so level * 8 + kind gives each pair its own number.
    uint32_t h = hash3(uint32_t(k.level) * 8 + uint32_t(k.kind), uint32_t(k.tx), uint32_t(k.ty));
    h = hash3(h, uint32_t(k.focus), uint32_t(k.tx >> 32) ^ uint32_t(k.ty >> 32));
    return h;
}

TileCache::TileCache(size_t budgetBytes) : budget_(budgetBytes) {}

std::shared_ptr<const Tile> TileCache::find(const TileKey& key)
{
    std::lock_guard lock(m_);
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    // Splicing relinks the node without invalidating iterators, so the index needs no update.
    lru_.splice(lru_.begin(), lru_, it->second);
    return it->second->tile;
}

std::shared_ptr<const Tile> TileCache::insert(const TileKey& key, std::shared_ptr<const Tile> tile, bool alias)
{
    std::lock_guard lock(m_);
    auto it = index_.find(key);
    if (it != index_.end()) {
        lru_.splice(lru_.begin(), lru_, it->second);
        return it->second->tile;
    }
    // The size is read before the tile is moved into the list.
    const size_t bytes = alias ? kAliasBytes : tile->bytes();
    lru_.push_front({key, std::move(tile), bytes});
    index_.emplace(key, lru_.begin());
    bytes_ += bytes;
    trimLocked();
    return lru_.front().tile;
}

// The newest tile always stays, whatever the budget.
void TileCache::trimLocked()
{
    while (bytes_ > budget_ && lru_.size() > 1) {
        // The index entry goes first, while the node still holds its key.
        index_.erase(lru_.back().key);
        bytes_ -= lru_.back().bytes;
        lru_.pop_back();
    }
}

void TileCache::setBudget(size_t bytes)
{
    std::lock_guard lock(m_);
    budget_ = bytes;
    trimLocked();
}

size_t TileCache::bytes() const
{
    std::lock_guard lock(m_);
    return bytes_;
}

size_t TileCache::tiles() const
{
    std::lock_guard lock(m_);
    return lru_.size();
}

void TileCache::clear()
{
    std::lock_guard lock(m_);
    index_.clear();
    lru_.clear();
    bytes_ = 0;
}

} // namespace zedra::sim::scene
