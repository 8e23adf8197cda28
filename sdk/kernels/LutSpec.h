// Prepared look-up tables of our image-operation layer for the
// table stages: made once from a table (a change of the table's generation or
// of the region makes a new one), shared through a reference-counted pointer
// and never changed. Every sample of the data maps to its table entry (the
// levels run one past the last entry, so the top value is looked up too).
#pragma once
#include <cstdint>
#include <memory>

namespace zedra {

namespace plat::ipp {
class LutSpec;
}

struct IppLutSpec {
    int32_t generation;
    int32_t width, height; // the region it was made for
    int32_t channels;
    std::shared_ptr<const plat::ipp::LutSpec> spec;
};
using IppLutSpecPtr = std::shared_ptr<const IppLutSpec>;

// Tables of `entries` values (256 for bytes, 2^bitDepth for words). Empty
// when the layer cannot make the prepared table.
IppLutSpecPtr MakeLutSpecByte(const uint8_t* table, int32_t generation, int32_t width, int32_t height);
IppLutSpecPtr MakeLutSpecUshort(const uint16_t* table, int32_t entries, int32_t generation, int32_t width,
                                int32_t height);
// One table for the 3 or 4 channels.
IppLutSpecPtr MakeLutSpecByteAll(const uint8_t* table, int32_t channels, int32_t generation, int32_t width,
                                 int32_t height);
IppLutSpecPtr MakeLutSpecUshortAll(const uint16_t* table, int32_t entries, int32_t channels, int32_t generation,
                                   int32_t width, int32_t height);
// tables[j] for sample j of 3- or 4-channel pixels (a fourth sample is kept).
IppLutSpecPtr MakeLutSpecBytePerChannel(const uint8_t* const tables[3], int32_t channels, int32_t generation,
                                        int32_t width, int32_t height);
IppLutSpecPtr MakeLutSpecUshortPerChannel(const uint16_t* const tables[3], int32_t entries, int32_t channels,
                                          int32_t generation, int32_t width, int32_t height);

// Applies the prepared table in place to its region; step in bytes. False
// when the layer refused (nothing written).
bool ApplyLutSpec(const IppLutSpec& spec, uint8_t* data, int32_t step);
bool ApplyLutSpec(const IppLutSpec& spec, uint16_t* data, int32_t step);

} // namespace zedra
