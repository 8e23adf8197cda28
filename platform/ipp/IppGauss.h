// Gaussian filter with replicated borders: a set-up for one kernel size,
// sigma, sample type, channel count and region, applied to bands of the
// region's rows, so several threads can filter one image at once. Rows of the
// region outside a band are read where they lie in memory; beyond the region
// the edge rows and columns repeat.
//
// The arithmetic is fixed point: weights w_k = exp(-(k - r)^2 / (2 sigma^2))
// in single precision, normalised and quantised to q_k / 256 (sum exactly
// 256, the remainder on the centre tap); a horizontal sum h = sum q_k s, then
// a vertical sum v = sum ((h_k q_k) >> 8), and the sample (v + 128) >> 8.
// Every path (scalar, vector) gives these values.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ipp/IppTypes.h"

namespace zedra::plat::ipp {

class GaussianSpec {
public:
    // kernelSize odd, 3 to 63, and at most the region's width and height;
    // bits 8 or 16; channels 1, 3 or 4 (every channel is filtered).
    static Status create(int32_t kernelSize, float sigma, int32_t bits, int32_t channels, Size roi,
                         std::unique_ptr<GaussianSpec>& out);

    // Bytes of work buffer one call needs (each thread passes its own).
    size_t bufferSize() const;
    Size roi() const { return roi_; }

    // Output rows [firstRow, firstRow + rows) of the region; src is the
    // region's first row, dst receives output row firstRow. Steps in bytes.
    Status apply8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int32_t firstRow, int32_t rows,
                   uint8_t* buffer) const;
    Status apply16u(const uint16_t* src, int32_t srcStep, uint16_t* dst, int32_t dstStep, int32_t firstRow,
                    int32_t rows, uint8_t* buffer) const;

    // Row by row, for callers that filter in place or in their own order: the
    // horizontal sums of one source row (rowValues() entries; `pad` holds
    // padBytes()), then one output row from the sums of source rows
    // y - radius .. y + radius, the edge rows standing in beyond the region.
    int32_t radius() const { return radius_; }
    size_t rowValues() const { return size_t(roi_.width) * size_t(channels_); }
    size_t padBytes() const;
    void horizontalRow8u(const uint8_t* row, uint16_t* sums, uint8_t* pad) const;
    void horizontalRow16u(const uint16_t* row, uint32_t* sums, uint8_t* pad) const;
    void verticalRow8u(const uint16_t* const* sums, uint8_t* out) const;
    void verticalRow16u(const uint32_t* const* sums, uint16_t* out) const;

private:
    GaussianSpec() = default;
    template <class T, class H>
    void horizontalRow(const T* row, H* sums, T* pad) const;
    template <class T, class H>
    Status apply(const T* src, int32_t srcStep, T* dst, int32_t dstStep, int32_t firstRow, int32_t rows,
                 uint8_t* buffer) const;

    int32_t radius_ = 0, bits_ = 8, channels_ = 1;
    Size roi_{0, 0};
    std::vector<uint16_t> weights_; // q_k, Q8
};

} // namespace zedra::plat::ipp
