// The tone stages of the frame paths: level range (gray and colour), curve and
// the tone table on monochrome output, in a plain form (ToneKernels) and an
// IPP form with cached prepared tables; the curve and level-range table
// rebuilds. Rebuilds publish a new table set; stages hold the set they load.
#include "sdk/kernels/LutSpec.h"
#include "sdk/kernels/ToneKernels.h"
#include "sdk/pipeline/PlStages.h"
#include "sdk/pipeline/ToneCurve.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace zedra {

namespace {

// The set type behind a curve: one look-up table plus the generation it was built under.
template <class T>
using CurveSet = std::shared_ptr<PlTableSet<T, 1>>;

// The built-in curve at depth d < 16: entry i = t16[i << (16 - d)] >> (16 - d).
void resample16(const uint16_t* t16, uint8_t d, std::vector<uint16_t>& out) {
    // With d = 12 the shift is 4 and 4096 entries result: entry 1024 reads t16[16384], which is
    // 29483 in the built-in table, and stores 29483 >> 4 = 1842. The last entry reads t16[65520],
    // so a source with full scale there keeps it, as 4095. PL_UpdateCurve passes the user's 16-bit
    // curve through here too, so that curve must be laid out for the full 16-bit range.
    const uint32_t shift = 16u - d, n = 1u << d;
    out.resize(n);
    for (uint32_t i = 0; i < n; ++i) out[i] = uint16_t(t16[size_t(i) << shift] >> shift);
}

// One level table: v = max(0, i - (L << (d - 8))) × 255 / (H - L), capped at max.
template <class T>
void levelTable(std::vector<T>& t, uint32_t levels, uint32_t depth, uint32_t max, int32_t low, int32_t high) {
    // low and high are in 8-bit units whatever the depth, so only the low end is shifted up to the
    // depth; the depth must be at least 8. At depth 12 with low 16 and high 235 the base is 256,
    // and entry 2000 becomes (2000 - 256) × 255 / 219 = 2030, rounded down. A negative low gives a
    // negative base and lifts entry 0 above black.
    t.resize(levels);
    const int64_t base = int64_t(low) << (depth - 8);
    const double span = double(high - low);
    for (uint32_t i = 0; i < levels; ++i) {
        const int64_t above = std::max<int64_t>(0, int64_t(i) - base);
        // An empty or reversed range is a step at the low end.
        const double v = span > 0 ? double(above) * 255 / span : (above > 0 ? double(max) + 1 : 0.0);
        // The cap is tested while v is still a double, so the value is within the range of T
        // before it is narrowed. The max + 1 of the step case lands on max here.
        t[i] = T(v > max ? max : v > 0 ? uint32_t(v) : 0u);
    }
}

// Runs one table over a band through a prepared spec kept in the slot, and prepares it again only
// when the table or the band size changed. The slot is a stage's base plus the band number, so
// bands of different heights do not push out each other's specs. False means that no spec could be
// used or that applying it failed.
template <class T>
bool ippBand(PlEngineT<T>* e, uint32_t slot, uint32_t generation, const void* source, T* data, int w, int rows,
             uint8_t channels, const auto& make) {
    // Checked before the arrays are indexed, because the band number that is added to the slot
    // comes from the caller.
    if (slot >= kLutSlots || w <= 0 || rows <= 0) return false;
    auto& spec = e->bandLutSpecs[slot];
    // Generation and source address are both needed. A rebuilt table may get the address of a
    // freed one, which only the generation shows; a changed tone-map flag may make GetCurveTable
    // pick another table before PL_UpdateCurve raises the generation, which only the address
    // shows.
    if (!spec || spec->generation != int32_t(generation) || e->bandLutSources[slot] != source || spec->width != w ||
        spec->height != rows) {
        spec = make(int32_t(generation), w, rows);
        e->bandLutSources[slot] = source;
    }
    if (!spec) return false; // made again on the next frame
    // Rows advance by the output pitch in bytes, not by the bare pixel width as in ippLinear.
    return ApplyLutSpec(*spec, data, int32_t(OutputPitch<T>(w, channels)));
}

template <class T>
IppLutSpecPtr makeOne(const T* table, uint32_t entries, int32_t gen, int w, int rows) {
    // A byte table has 256 entries by its type, so the count is passed on for 16-bit samples only.
    if constexpr (sizeof(T) == 1) return MakeLutSpecByte(table, gen, w, rows);
    else return MakeLutSpecUshort(table, int32_t(entries), gen, w, rows);
}

template <class T>
IppLutSpecPtr makeAll(const T* table, uint32_t entries, uint8_t channels, int32_t gen, int w, int rows) {
    // One table for every channel; a single channel needs no per-channel spec and shares the path
    // of the gray stages.
    if (channels == 1) return makeOne(table, entries, gen, w, rows);
    if constexpr (sizeof(T) == 1) return MakeLutSpecByteAll(table, channels, gen, w, rows);
    else return MakeLutSpecUshortAll(table, int32_t(entries), channels, gen, w, rows);
}

// The number of sample values a table must cover: 256 for bytes, or 4096 where maxValue() is 4095.
template <class T>
uint32_t entriesOf(const PlEngineT<T>* e) { return sizeof(T) == 1 ? 256u : e->maxValue() + 1; }

// The stages that write the first channel's look-up to all three have an IPP
// form only for one-sample pixels: the layer maps each channel by itself.
template <class T>
bool ippSpread(PlEngineT<T>* e, uint32_t slot, const std::vector<T>& table, uint32_t generation, T* data, int w,
               int rows) {
    // False here leaves the data untouched, so the caller can still run the plain form on the same
    // band.
    if (e->bytesPerPixel != 1) return false;
    const uint32_t n = entriesOf(e);
    // The table belongs to a set that the caller holds, so its address stays valid while the spec
    // is made and applied.
    return ippBand(e, slot, generation, table.data(), data, w, rows, 1,
                   [&](int32_t g, int ww, int r) { return makeOne(table.data(), n, g, ww, r); });
}

template <class T>
void spread(PlEngineT<T>* e, T* data, int w, int rows, const T* table) {
    if constexpr (sizeof(T) == 1) LutSpreadByte(data, w, rows, e->bytesPerPixel, table);
    else LutSpreadUshort(data, w, rows, e->bytesPerPixel, e->bitDepth, table);
}

template <class T>
void channels(PlEngineT<T>* e, T* data, int w, int rows, const T* const tables[3]) {
    if constexpr (sizeof(T) == 1) LutChannelsByte(data, w, rows, e->bytesPerPixel, tables);
    else LutChannelsUshort(data, w, rows, e->bytesPerPixel, e->bitDepth, tables);
}

template <class T>
void levelColour(PlEngineT<T>* e, T* data, int w, int rows) {
    // The local copy keeps all three tables alive, and from the same rebuild, until the band is
    // done, even if CalcLevelRange publishes a new set meanwhile.
    const auto set = e->levelTables.load();
    const T* const t[3] = {set->t[1].data(), set->t[2].data(), set->t[3].data()};
    channels(e, data, w, rows, t);
}

template <class T>
bool ippLevelColour(PlEngineT<T>* e, T* data, int w, int rows, uint32_t band) {
    const auto set = e->levelTables.load();
    const uint8_t c = e->bytesPerPixel;
    // One-sample pixels have no colour tables to apply; they go through ippLevelMono.
    if (c != 3 && c != 4) return false;
    const T* const t[3] = {set->t[1].data(), set->t[2].data(), set->t[3].data()};
    const uint32_t n = entriesOf(e);
    // The address of table 1 stands for all three: CalcLevelRange fills and publishes them
    // together under one generation, so none can change alone.
    return ippBand(e, kSlotLevelColor + band, set->generation, set->t[1].data(), data, w, rows, c,
                   [&](int32_t g, int ww, int r) -> IppLutSpecPtr {
                       if constexpr (sizeof(T) == 1) return MakeLutSpecBytePerChannel(t, c, g, ww, r);
                       else return MakeLutSpecUshortPerChannel(t, int32_t(n), c, g, ww, r);
                   });
}

template <class T>
bool ippCurve(PlEngineT<T>* e, T* data, int w, int rows, uint32_t band) {
    // The returned value also holds the owner of a buffered table and must stay in scope until
    // ippBand returns.
    const PlCurve<T> curve = GetCurveTable(e, e->bitDepth);
    if (!curve.table) return false;
    const uint32_t n = entriesOf(e);
    const uint8_t c = e->bytesPerPixel;
    // PL_UpdateCurve raises the generation just before it publishes, so a frame in between can
    // prepare the old table under the new number. Both sets are alive at the switch and so have
    // different addresses, and the source test in ippBand then makes the spec again.
    return ippBand(e, kSlotCurve + band, e->curveGeneration, curve.table, data, w, rows, c,
                   [&](int32_t g, int ww, int r) { return makeAll(curve.table, n, c, g, ww, r); });
}

template <class T>
bool ippTone(PlEngineT<T>* e, T* data, int w, int h) {
    // The tone stage covers the whole frame in one call, so it needs one slot and no band number.
    const auto set = e->toneLut.load();
    return ippSpread(e, kSlotTone, set->t[0], set->generation, data, w, h);
}

template <class T>
bool ippLevelMono(PlEngineT<T>* e, T* data, int w, int rows, uint32_t band) {
    const auto set = e->levelTables.load();
    return ippSpread(e, kSlotLevelGray + band, set->t[0], set->generation, data, w, rows);
}

template <class T>
bool ippLinear(PlEngineT<T>* e, T* raw, int w, int h) {
    const T* table = e->userLinear;
    if (!table || w <= 0 || h <= 0) return false;
    auto& spec = e->linearSpec;
    // No source address is compared here: a replaced or edited userLinear is noticed only through
    // linearGeneration, which must be raised with every such change.
    if (!spec || spec->generation != int32_t(e->linearGeneration) || spec->width != w || spec->height != h)
        spec = makeOne(table, entriesOf(e), int32_t(e->linearGeneration), w, h);
    if (!spec) return false;
    return ApplyLutSpec(*spec, raw, int32_t(size_t(w) * sizeof(T))); // packed raw rows
}

} // namespace

// Picks the curve in a fixed order: the user's table, then tone map 1, then tone map 2. A null
// table means that no curve applies. User and built-in tables come without an owner; a table from
// curveBuffer comes with its set, which the caller must hold while using the pointer.
template <typename T>
PlCurve<T> GetCurveTable(PlEngineT<T>* e, uint32_t depth) {
    // The flags may change while frames run, so they are read atomically. Relaxed order is enough,
    // because the tables are reached through the published set and not through this value.
    const uint32_t flags = std::atomic_ref<uint32_t>(e->setting.flags).load(std::memory_order_relaxed);
    auto buffer = [e]() -> PlCurve<T> {
        auto set = e->curveBuffer.load();
        // An empty table is what PL_UpdateCurve publishes when the choice in force needs no
        // buffer. A flag switched on before the rebuild can meet it, and the frame then goes
        // without a curve. Some set must have been published before the first call.
        if (set->t[0].empty()) return {};
        const T* t = set->t[0].data();
        return {t, std::move(set)};
    };
    if constexpr (sizeof(T) == 1) {
        (void)depth;
        if (e->userCurve8) return {e->userCurve8, nullptr};
        if (flags & kFlagToneMap1) return {ToneCurveTable8, nullptr};
        if (flags & kFlagToneMap2) return buffer();
        return {};
    } else {
        // The 16-bit sources fit depth 16 as they are; at a lower depth the resampled copy in the
        // buffer is used.
        if (e->userCurve16) return depth == 16 ? PlCurve<T>{e->userCurve16, nullptr} : buffer();
        if (flags & kFlagToneMap1) return depth == 16 ? PlCurve<T>{ToneCurveTable16(), nullptr} : buffer();
        if (flags & kFlagToneMap2) return buffer();
        return {};
    }
}

// Builds only what GetCurveTable takes from the buffer and publishes an empty table otherwise.
// Both must test the sources in the same order, or a stage would find the wrong curve in the
// buffer. Run it after a change of the flags, the user curve or the bit depth.
template <typename T>
void PL_UpdateCurve(PlEngineT<T>* e) {
    auto set = std::make_shared<PlTableSet<T, 1>>();
    const uint32_t flags = e->setting.flags;
    const uint8_t d = e->bitDepth;
    if constexpr (sizeof(T) == 1) {
        if (flags & kFlagToneMap2) {
            set->t[0].resize(256);
            CalcToneCurve(0.5, 1, 1, set->t[0].data());
        }
    } else {
        if (e->userCurve16) {
            if (d < 16) resample16(e->userCurve16, d, set->t[0]);
        } else if (flags & kFlagToneMap1) {
            if (d < 16) resample16(ToneCurveTable16(), d, set->t[0]);
        } else if (flags & kFlagToneMap2) {
            set->t[0].resize(size_t(1) << d);
            CalcToneCurveUshort(0.5, 1, 1, d, set->t[0].data());
        }
    }
    // The set is complete and numbered before it is published, so a stage that loads it never sees
    // a half-filled table.
    set->generation = ++e->curveGeneration;
    e->curveBuffer.publish(std::move(set));
}

template <typename T>
void CalcLevelRange(PlEngineT<T>* e) {
    const PlSetting& s = e->setting;
    // Byte engines work on 8-bit samples whatever bitDepth says, which makes the shift in
    // levelTable zero.
    const uint32_t depth = sizeof(T) == 1 ? 8u : e->bitDepth, max = e->maxValue();
    auto set = std::make_shared<PlTableSet<T, 4>>();
    // Table 0 from entry 3 (gray); table 1 + j from entry j, for byte j of a
    // pixel whatever the byte order.
    levelTable(set->t[0], PlEngineT<T>::kLevels, depth, max, s.levelLow[3], s.levelHigh[3]);
    for (int j = 0; j < 3; ++j)
        levelTable(set->t[size_t(j) + 1], PlEngineT<T>::kLevels, depth, max, s.levelLow[j], s.levelHigh[j]);
    set->generation = ++e->levelGeneration;
    e->levelTables.publish(std::move(set));
}

// The temporary set lives until the end of the full expression, so the table outlasts the call to
// spread.
void ApplyToneLutMonoByte(PlEngine8* e, uint8_t* d, int w, int h) { spread(e, d, w, h, e->toneLut.load()->t[0].data()); }
void ApplyToneLutMonoUshort(PlEngine16* e, uint16_t* d, int w, int h) {
    const auto set = e->toneLut.load();
    spread(e, d, w, h, set->t[0].data());
}
void ApplyLevelMonoByte(PlEngine8* e, uint8_t* d, int w, int rows) {
    const auto set = e->levelTables.load();
    spread(e, d, w, rows, set->t[0].data());
}
void ApplyLevelMonoUshort(PlEngine16* e, uint16_t* d, int w, int rows) {
    const auto set = e->levelTables.load();
    spread(e, d, w, rows, set->t[0].data());
}
// The BGR and RGB forms are the same, because the level tables follow the byte position in the
// pixel and not the colour.
void ApplyLevelBgrByte(PlEngine8* e, uint8_t* d, int w, int rows) { levelColour(e, d, w, rows); }
void ApplyLevelRgbByte(PlEngine8* e, uint8_t* d, int w, int rows) { levelColour(e, d, w, rows); }
void ApplyLevelBgrUshort(PlEngine16* e, uint16_t* d, int w, int rows) { levelColour(e, d, w, rows); }
void ApplyLevelRgbUshort(PlEngine16* e, uint16_t* d, int w, int rows) { levelColour(e, d, w, rows); }

// The caller looks up the table and must keep its owner alive during the call; IppCurveByte looks
// it up by itself.
void ApplyCurveByte(PlEngine8* e, uint8_t* d, int w, int rows, const uint8_t* table) {
    const uint8_t* const t[3] = {table, table, table};
    channels(e, d, w, rows, t);
}
void ApplyCurveUshort(PlEngine16* e, uint16_t* d, int w, int rows, const uint16_t* table) {
    const uint16_t* const t[3] = {table, table, table};
    channels(e, d, w, rows, t);
}

bool IppLinearByte(PlEngine8* e, uint8_t* raw, int w, int h) { return ippLinear(e, raw, w, h); }
bool IppLinearUshort(PlEngine16* e, uint16_t* raw, int w, int h) { return ippLinear(e, raw, w, h); }
bool IppLevelMonoByte(PlEngine8* e, uint8_t* d, int w, int rows, uint32_t band) { return ippLevelMono(e, d, w, rows, band); }
bool IppLevelMonoUshort(PlEngine16* e, uint16_t* d, int w, int rows, uint32_t band) {
    return ippLevelMono(e, d, w, rows, band);
}
bool IppLevelColorByte(PlEngine8* e, uint8_t* d, int w, int rows, uint32_t band) { return ippLevelColour(e, d, w, rows, band); }
bool IppLevelColorUshort(PlEngine16* e, uint16_t* d, int w, int rows, uint32_t band) {
    return ippLevelColour(e, d, w, rows, band);
}
bool IppCurveByte(PlEngine8* e, uint8_t* d, int w, int rows, uint32_t band) { return ippCurve(e, d, w, rows, band); }
bool IppCurveUshort(PlEngine16* e, uint16_t* d, int w, int rows, uint32_t band) { return ippCurve(e, d, w, rows, band); }
bool IppToneLutByte(PlEngine8* e, uint8_t* d, int w, int h) { return ippTone(e, d, w, h); }
bool IppToneLutUshort(PlEngine16* e, uint16_t* d, int w, int h) { return ippTone(e, d, w, h); }

#define ZEDRA_INSTANTIATE(T)                                                \
    template PlCurve<T> GetCurveTable<T>(PlEngineT<T>*, uint32_t);          \
    template void PL_UpdateCurve<T>(PlEngineT<T>*);                         \
    template void CalcLevelRange<T>(PlEngineT<T>*);
// The templates are defined in this source file, so both sample types must be instantiated here
// for other files to link.
ZEDRA_INSTANTIATE(uint8_t)
ZEDRA_INSTANTIATE(uint16_t)
#undef ZEDRA_INSTANTIATE

} // namespace zedra
