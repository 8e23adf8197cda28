// Vector bodies of the Gaussian filter's row sums (IppGauss.cpp has the
// plain loops that define them). Each works on samples [0, n) of a row and
// answers where it stopped; the caller's plain loop does the rest.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zedra::plat::ipp::body {

// Horizontal: out[i] = sum_t q[t] * pad[i + t * step], k taps mirrored about
// the centre (q[t] = q[k - 1 - t]).
size_t horizontal8Avx2(const uint8_t* pad, uint16_t* out, size_t n, size_t step, const uint16_t* q, int32_t k);
size_t horizontal16Avx2(const uint16_t* pad, uint32_t* out, size_t n, size_t step, const uint16_t* q, int32_t k);
// Vertical: out[i] = (sum_t ((h[t][i] * q[t]) >> 8) + 128) >> 8.
size_t vertical8Avx2(const uint16_t* const* h, uint8_t* out, size_t n, const uint16_t* q, int32_t k);
size_t vertical16Avx2(const uint32_t* const* h, uint16_t* out, size_t n, const uint16_t* q, int32_t k);

} // namespace zedra::plat::ipp::body
