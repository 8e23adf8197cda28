// Integer hashes and the tileable smooth-noise texture the procedural slide
// is built from. Everything random in the scene comes from these, keyed by
// the seed and a position, so the same seed always gives the same slide.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

namespace zedra::sim::scene {

// A 32-bit mixing function with low bias (every input bit moves every output bit).
inline uint32_t mix32(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

inline uint32_t hash3(uint32_t a, uint32_t b, uint32_t c)
{
    return mix32(a ^ mix32(b ^ mix32(c + 0x9e3779b9u)));
}

// Uniform in [0, 1).
inline float unitOf(uint32_t h) { return float(h >> 8) * (1.0f / 16777216.0f); }

// Smooth value noise on a 512 x 512 texel torus, values in [-1, 1], one
// feature (lattice cell) every 8 texels. Sampled bilinearly.
class NoiseTexture {
public:
    static constexpr int kSize = 512;
    static constexpr int kFeature = 8; // texels per lattice cell
    explicit NoiseTexture(uint32_t seed);
    float at(float u, float v) const
    {
        const float fu = std::floor(u), fv = std::floor(v);
        const int iu = int(int64_t(fu) & (kSize - 1)), iv = int(int64_t(fv) & (kSize - 1));
        const int ju = (iu + 1) & (kSize - 1), jv = (iv + 1) & (kSize - 1);
        const float au = u - fu, av = v - fv;
        const float* r0 = &texels_[size_t(iv) * kSize];
        const float* r1 = &texels_[size_t(jv) * kSize];
        const float top = r0[iu] + (r0[ju] - r0[iu]) * au;
        const float bottom = r1[iu] + (r1[ju] - r1[iu]) * au;
        return top + (bottom - top) * av;
    }

private:
    std::vector<float> texels_;
};

} // namespace zedra::sim::scene
