// Prepared look-up tables over the layer's table-by-levels operation:
// levels 0, 1, ..., entries (one past the last entry, which no sample
// reaches), values the table's entries; a fourth channel gets the identity.
#include "sdk/kernels/LutSpec.h"

#include <new>
#include <vector>

#include "platform/ipp/IppLut.h"

namespace zedra {

namespace {

// Builds one prepared table for all channels. A null tables[c] gives channel c the identity, which
// is how the callers below leave a fourth sample unchanged. The result is empty on a non-positive
// size, when the layer refuses, or when memory runs out.
template <class T>
IppLutSpecPtr make(const T* const tables[4], int32_t entries, int32_t channels, int32_t generation, int32_t width,
                   int32_t height) {
    if (entries <= 0 || width <= 0 || height <= 0) return {};
    const int32_t bits = sizeof(T) == 1 ? 8 : 16;
    // One more level than entries: a 256-entry table gets levels 0 to 256, so sample 255 still
    // lies below the last level.
    const int32_t count = entries + 1;
    try {
        std::vector<int32_t> levels(static_cast<size_t>(count));
        for (int32_t k = 0; k < count; ++k) levels[size_t(k)] = k;
        // Sized once here and not grown afterwards, so the data pointers collected in valuePtr
        // stay valid until create has run.
        std::vector<std::vector<int32_t>> values(static_cast<size_t>(channels));
        const int32_t* valuePtr[4];
        const int32_t* levelPtr[4];
        int32_t counts[4];
        for (int32_t c = 0; c < channels; ++c) {
            std::vector<int32_t>& v = values[size_t(c)];
            v.resize(size_t(count));
            for (int32_t k = 0; k < entries; ++k) v[size_t(k)] = tables[c] ? int32_t(tables[c][k]) : k;
            // Fills the slot of the extra level, 256 for a byte table, so that values and levels
            // have equal length.
            v[size_t(entries)] = entries;
            valuePtr[c] = v.data();
            levelPtr[c] = levels.data();
            counts[c] = count;
        }
        // create hands over a unique_ptr; moving it into the const shared_ptr field lets copies of
        // the result share one table.
        std::unique_ptr<plat::ipp::LutSpec> spec;
        if (plat::ipp::LutSpec::create(bits, channels, valuePtr, levelPtr, counts, spec) != plat::ipp::kOk) return {};
        return std::make_shared<const IppLutSpec>(IppLutSpec{generation, width, height, channels, std::move(spec)});
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// Returns false both for a holder without a prepared table and for a refusal by the layer. The
// region comes from s, so data must cover the width and height given when the table was made.
template <class T>
bool applySpec(const IppLutSpec& s, T* data, int32_t step) {
    if (!s.spec) return false;
    const plat::ipp::Size size{s.width, s.height};
    // if constexpr drops the other branch for each T, which would otherwise fail to compile on the
    // pointer type.
    if constexpr (sizeof(T) == 1) return s.spec->apply8u(data, step, size) == plat::ipp::kOk;
    else return s.spec->apply16u(data, step, size) == plat::ipp::kOk;
}

} // namespace

// The other three pointers are null but not read, since make stops at one channel.
IppLutSpecPtr MakeLutSpecByte(const uint8_t* table, int32_t generation, int32_t width, int32_t height) {
    const uint8_t* const t[4] = {table};
    return make(t, 256, 1, generation, width, height);
}

IppLutSpecPtr MakeLutSpecUshort(const uint16_t* table, int32_t entries, int32_t generation, int32_t width,
                                int32_t height) {
    const uint16_t* const t[4] = {table};
    return make(t, entries, 1, generation, width, height);
}

// The channel check keeps make inside its four-element arrays. With 3 channels the null fourth
// entry is not looked at; with 4 it selects the identity.
IppLutSpecPtr MakeLutSpecByteAll(const uint8_t* table, int32_t channels, int32_t generation, int32_t width,
                                 int32_t height) {
    if (channels != 3 && channels != 4) return {};
    const uint8_t* const t[4] = {table, table, table, nullptr};
    return make(t, 256, channels, generation, width, height);
}

// entries sets the level range for words, for example 4096 for 12-bit samples.
IppLutSpecPtr MakeLutSpecUshortAll(const uint16_t* table, int32_t entries, int32_t channels, int32_t generation,
                                   int32_t width, int32_t height) {
    if (channels != 3 && channels != 4) return {};
    const uint16_t* const t[4] = {table, table, table, nullptr};
    return make(t, entries, channels, generation, width, height);
}

// The order of tables follows the sample order in memory, so the caller arranges them for BGR or
// RGB data.
IppLutSpecPtr MakeLutSpecBytePerChannel(const uint8_t* const tables[3], int32_t channels, int32_t generation,
                                        int32_t width, int32_t height) {
    if (channels != 3 && channels != 4) return {};
    const uint8_t* const t[4] = {tables[0], tables[1], tables[2], nullptr};
    return make(t, 256, channels, generation, width, height);
}

IppLutSpecPtr MakeLutSpecUshortPerChannel(const uint16_t* const tables[3], int32_t entries, int32_t channels,
                                          int32_t generation, int32_t width, int32_t height) {
    if (channels != 3 && channels != 4) return {};
    const uint16_t* const t[4] = {tables[0], tables[1], tables[2], nullptr};
    return make(t, entries, channels, generation, width, height);
}

// The pointer type selects the 8- or 16-bit call of the layer.
bool ApplyLutSpec(const IppLutSpec& s, uint8_t* data, int32_t step) { return applySpec(s, data, step); }
bool ApplyLutSpec(const IppLutSpec& s, uint16_t* data, int32_t step) { return applySpec(s, data, step); }

} // namespace zedra
