// The state the engine keeps for each of its three frame corrections (flat
// field, dark field, fixed pattern): switches, the running capture and the
// data planes. Planes are allocated once for the engine's largest frame and
// never moved or freed while the engine lives, so the frame thread may read
// them without the correction's lock.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace zedra {

// A zero-filled run of samples aligned to 256 bytes (the vector bodies want
// frame and plane equally aligned).
template <typename D>
class CorrectionPlane {
public:
    bool empty() const { return !p_; }
    D* data() const { return p_.get(); }
    size_t size() const { return n_; }
    void zero() {
        if (p_) std::memset(p_.get(), 0, n_ * sizeof(D));
    }
    // Allocates and zeroes n samples unless the plane exists; false when out of memory.
    bool ensure(size_t n) {
        if (p_) return true;
        const size_t bytes = (n * sizeof(D) + 255) & ~size_t(255);
        void* p = std::aligned_alloc(256, bytes ? bytes : 256);
        if (!p) return false;
        std::memset(p, 0, bytes ? bytes : 256);
        p_.reset(static_cast<D*>(p));
        n_ = n;
        return true;
    }

private:
    struct Free {
        void operator()(D* p) const noexcept { std::free(p); }
    };
    std::unique_ptr<D[], Free> p_;
    size_t n_ = 0;
};

// D is the sample type of the data: a 32-bit gain (flat field), the engine's
// sample (dark field) or a signed 32-bit offset (fixed pattern). The flags
// are atomic because the frame thread reads them without the lock; the rest
// is guarded by the correction's lock in the engine.
template <typename D>
struct CorrectionState {
    std::atomic<bool> on{false};
    std::atomic<bool> capturing{false};
    std::atomic<bool> present{false};
    uint8_t framesToAverage = 0;   // 1..255; 0 after a discard (counts as 1)
    uint8_t framesAccumulated = 0; // frames added since the capture started
    CorrectionPlane<uint32_t> sums; // one per sample, three per pixel for colour frames
    CorrectionPlane<D> plane;       // raw and mono data
    CorrectionPlane<D> colour[3];   // colour data: red, green, blue
};

} // namespace zedra
