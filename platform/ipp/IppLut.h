// Look-up tables by levels: per channel, a value v with levels[k] <= v <
// levels[k + 1] becomes values[k]; values outside [levels[0], levels[n - 1])
// keep their value. A table set-up is prepared once and applied in place.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ipp/IppTypes.h"

namespace zedra::plat::ipp {

class LutSpec {
public:
    // bits 8 or 16; channels 1, 3 or 4 (one table per channel; with 4 the
    // fourth sample is looked up too). levels must rise strictly.
    static Status create(int32_t bits, int32_t channels, const int32_t* const values[], const int32_t* const levels[],
                         const int32_t counts[], std::unique_ptr<LutSpec>& out);

    int32_t bits() const { return bits_; }
    int32_t channels() const { return channels_; }

    Status apply8u(uint8_t* buf, int32_t step, Size size) const;
    Status apply16u(uint16_t* buf, int32_t step, Size size) const;

private:
    LutSpec(int32_t bits, int32_t channels) : bits_(bits), channels_(channels) {}
    template <class T> Status apply(T* buf, int32_t step, Size size) const;

    int32_t bits_;
    int32_t channels_;
    std::vector<uint32_t> table_[4];  // full map of every value of the sample range
};

} // namespace zedra::plat::ipp
