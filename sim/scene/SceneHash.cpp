/*
 * Fills the table that at() reads: hashes give one random value per lattice corner, and each texel
 * blends the four corners around it.
 */
#include "sim/scene/SceneHash.h"
#include <array>

namespace zedra::sim::scene {

// A 64 x 64 lattice of random values, interpolated with a smooth step, so the
// texture is continuous across its own edges.
NoiseTexture::NoiseTexture(uint32_t seed) : texels_(size_t(kSize) * kSize)
{
    constexpr int kCell = kFeature, kLattice = kSize / kCell;
    std::vector<std::array<float, kLattice>> lattice(kLattice);
    for (int y = 0; y < kLattice; ++y)
        for (int x = 0; x < kLattice; ++x) lattice[y][x] = unitOf(hash3(seed, uint32_t(x), uint32_t(y))) * 2.0f - 1.0f;
    auto smooth = [](float t) { return t * t * (3.0f - 2.0f * t); };
    for (int y = 0; y < kSize; ++y) {
        // The neighbour index wraps, so the last cell blends back towards the first: texel 511
        // lies in cell 63, 7/8 of the way (before smoothing) to lattice value 0, which is where
        // texel 0 starts.
        const int ly = y / kCell, ny = (ly + 1) % kLattice;
        const float ty = smooth(float(y % kCell) / kCell);
        for (int x = 0; x < kSize; ++x) {
            const int lx = x / kCell, nx = (lx + 1) % kLattice;
            const float tx = smooth(float(x % kCell) / kCell);
            const float top = lattice[ly][lx] + (lattice[ly][nx] - lattice[ly][lx]) * tx;
            const float bottom = lattice[ny][lx] + (lattice[ny][nx] - lattice[ny][lx]) * tx;
            texels_[size_t(y) * kSize + x] = top + (bottom - top) * ty;
        }
    }
}

} // namespace zedra::sim::scene
