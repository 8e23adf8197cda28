// Tables the stages read on the pipeline thread and the band workers while a
// setter on the caller's thread may rebuild them. A rebuild fills a new set
// aside and publishes it whole; a stage loads the current set once and holds
// it, so it never sees a table half rebuilt or freed under it.
#pragma once
#include <array>
#include <mutex>
#include <cstdint>
#include <memory>
#include <vector>

namespace zedra {

template <class T, size_t N>
struct PlTableSet {
    uint32_t generation = 0; // the engine's counter when the set was built
    std::array<std::vector<T>, N> t;
};

// One published set of type S (an empty S until the first publish).
template <class S>
class PlShared {
public:
    using Ptr = std::shared_ptr<const S>;

    Ptr load() const {
        std::lock_guard lock(mutex_);
        return cur_;
    }
    void publish(std::shared_ptr<S> s) {
        Ptr next(std::move(s));
        std::lock_guard lock(mutex_);
        cur_.swap(next); // the old set goes when its last reader lets it go (outside the lock)
    }

private:
    mutable std::mutex mutex_; // held only to copy or swap the pointer
    Ptr cur_ = std::make_shared<const S>();
};

template <class T, size_t N>
using PlTables = PlShared<PlTableSet<T, N>>;

// Vignetting tables for a frame size: the distance of every pixel from the
// centre, and the gain of every distance.
struct PlVignetTables {
    int32_t width = 0, height = 0;
    std::vector<int32_t> distance;
    std::vector<double> gain;
};

} // namespace zedra
