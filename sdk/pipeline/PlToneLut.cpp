// The software tone table: contrast, then brightness, then gamma, each a
// table over every sample value, composed into the engine's tone LUT.
#include "sdk/runtime/Trace.h"
#include "sdk/pipeline/PlStages.h"
#include "sdk/pipeline/ToneCurve.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace zedra {

namespace {

// The finished table in lines of sixteen (tables are 256 entries or more);
// each line asks for the verbose level itself, as the level may change meanwhile.
template <typename T>
void dumpTable(const T* t, uint32_t n) {
    for (uint32_t i = 0; i + 16 <= n; i += 16) {
        if (!traceVerboseOn()) continue;
        auto v = [&](uint32_t k) { return static_cast<unsigned short>(t[i + k]); };
        trace_printf("%s: %hu, %hu, %hu, %hu, %hu, %hu, %hu, %hu, %hu, %hu, %hu, %hu, %hu, %hu, %hu, %hu", "CalcLut", v(0),
                     v(1), v(2), v(3), v(4), v(5), v(6), v(7), v(8), v(9), v(10), v(11), v(12), v(13), v(14), v(15));
    }
}

// Needs a table of 2^depth entries, and a curve of at least as many when one is given. Each input
// goes through contrast, brightness, gamma and curve in that order; the steps do not commute, so
// reordering them changes the picture.
template <typename T>
void calcLut(T* table, uint8_t depth, bool variant, int32_t contrast, int32_t brightness, int32_t gamma,
             const T* curve) {
    // The highest sample value: 255 at depth 8, 65535 >> 4 = 4095 at depth 12.
    const uint32_t max = sizeof(T) == 1 ? (255u >> (8 - depth)) : (65535u >> (16 - depth));
    ZTRACE_DETAIL("%s: bitdepth = %hhu, con = %d, bri = %d, gmm = %d, curve = %d, max = %u", "CalcLut", depth,
                  contrast, brightness, gamma, curve ? 1 : 0, max);
    // Limits the value before converting, since turning a negative or too large double into
    // uint32_t is undefined. Fractions are cut off, not rounded.
    auto clampTrunc = [max](double g) -> uint32_t { return g > max ? max : g < 0 ? 0 : uint32_t(g); };
    const double e = (max + 1) * 0.5;
    std::vector<uint32_t> gam(max + 1);
    // Gamma is tabulated first because it is looked up by the brightness result. Values below 100
    // lift the midtones: at depth 8, gamma 50 takes 64 to 127. At 100 the index is used directly,
    // so rounding in pow cannot lower a level by one.
    for (uint32_t i = 0; i <= max; ++i)
        gam[i] = gamma == 100 ? i : std::min<uint32_t>(uint32_t(max * std::pow(double(i) / max, gamma / 100.0)), max);
    for (uint32_t i = 0; i <= max; ++i) {
        uint32_t con = i;
        if (contrast != 0) {
            // In the plain form the distance from mid-scale is stretched: at depth 8 with contrast
            // 50, 200 becomes 200 + 72 * 50 / 255, cut to 214, while 128 stays put.
            const double g = variant ? i + (i - e * contrast) / 255.0 : i + (i - e) * contrast / 255.0;
            con = clampTrunc(g);
        }
        uint32_t bri;
        if (brightness <= 0) {
            // Signed 64-bit arithmetic keeps the negative product intact, which the unsigned `con`
            // would otherwise wrap. Brightness -51 takes 100 to 80, and -255 takes every entry to
            // 0; a lower setting would index outside `gam`.
            const int64_t v = int64_t(con) + int64_t(con) * brightness / 255;
            bri = uint32_t(std::min<int64_t>(v, max));
        } else {
            // Positive brightness is a gain of 255 / (255 - brightness), so black stays black: 51
            // gives 1.25 and takes 100 to 125, with the top clipped at max.
            const double g = (255.0 / (255 - brightness) - 1) * con + con;
            bri = clampTrunc(g);
        }
        const uint32_t v = gam[bri];
        table[i] = curve ? curve[v] : T(v);
    }
    if (traceFlags() & kTraceLut) dumpTable(table, max + 1);
}

} // namespace

void CalcLut(uint8_t* t, uint8_t d, bool v, int32_t c, int32_t b, int32_t g, const uint8_t* curve) {
    calcLut(t, d, v, c, b, g, curve);
}
void CalcLut(uint16_t* t, uint8_t d, bool v, int32_t c, int32_t b, int32_t g, const uint16_t* curve) {
    calcLut(t, d, v, c, b, g, curve);
}

namespace {

// The curve a camera's own processor takes with its tone table (at the
// model's deepest format D), or none.
const uint8_t* ispCurve8(const PlSetting& s, const uint8_t* user, std::vector<uint8_t>& scratch) {
    // The user's curve wins over both switches, and the first switch over the second. The result
    // may point into `scratch`, which must therefore outlive its use.
    if (user) return user;
    if (s.flags & kFlagToneMap1) return ToneCurveTable8;
    if (s.flags & kFlagToneMap2) {
        scratch.resize(256);
        CalcToneCurve(0.5, 1, 1, scratch.data());
        return scratch.data();
    }
    return nullptr;
}

const uint16_t* ispCurve16(const PlSetting& s, const uint16_t* user, uint8_t d, std::vector<uint16_t>& scratch) {
    auto at = [&](const uint16_t* t16) -> const uint16_t* {
        if (d == 16) return t16;
        const uint32_t shift = 16u - d;
        scratch.resize(size_t(1) << d);
        // Thins a 65536-entry table to 2^d entries and scales its values alike: at d = 12, entry
        // 100 reads t16[1600] and drops the low four bits. A user curve must therefore have the
        // full 16-bit length even for a shallower camera.
        for (size_t i = 0; i < scratch.size(); ++i) scratch[i] = uint16_t(t16[i << shift] >> shift);
        return scratch.data();
    };
    if (user) return at(user);
    if (s.flags & kFlagToneMap1) return at(ToneCurveTable16());
    if (s.flags & kFlagToneMap2) {
        scratch.resize(size_t(1) << d);
        // Computed directly at depth d, so this curve needs no thinning.
        CalcToneCurveUshort(0.5, 1, 1, d, scratch.data());
        return scratch.data();
    }
    return nullptr;
}

template <typename T>
void pushIspTable(PlEngineT<T>* e) {
    const PlSetting& s = e->setting;
    // The table follows the model's deepest format, not the engine's sample type or current depth,
    // so an 8-bit engine can push a 16-bit table.
    const uint8_t d = std::clamp<uint8_t>(e->model->maxBitDepth, 8, 16);
    const bool withCurve = e->model->curveCapable || e->ispCurve;
    const bool variant = e->model->contrastVariant != 0;
    if (d == 8) {
        std::vector<uint8_t> scratch, table(256);
        const uint8_t* curve = withCurve ? ispCurve8(s, e->userCurve8, scratch) : nullptr;
        CalcLut(table.data(), 8, variant, s.contrast, s.brightness, s.gamma, curve);
        // The table is a local vector and is gone once this function returns, so the callback must
        // not keep the pointer.
        if (e->callbacks.ispCurvePush) e->callbacks.ispCurvePush(table.data());
    } else {
        std::vector<uint16_t> scratch, table(size_t(1) << d);
        const uint16_t* curve = withCurve ? ispCurve16(s, e->userCurve16, d, scratch) : nullptr;
        CalcLut(table.data(), d, variant, s.contrast, s.brightness, s.gamma, curve);
        if (e->callbacks.ispCurvePush) e->callbacks.ispCurvePush(table.data());
    }
}

} // namespace

template <typename T>
void PL_UpdateLut(PlEngineT<T>* e) {
    // When the camera's processor applies the tone, the published software table and its
    // generation stay as they are.
    if (e->hwIsp() && !e->ispSoftware) {
        pushIspTable(e);
        return;
    }
    const PlSetting& s = e->setting;
    // Built aside and published: band workers may be reading the current table.
    auto set = std::make_shared<PlTableSet<T, 1>>();
    set->t[0].resize(PlEngineT<T>::kLevels);
    // No curve is composed in here, because the curve stage applies it separately; passing one
    // would apply it twice.
    CalcLut(set->t[0].data(), e->bitDepth, e->model->contrastVariant != 0, s.contrast, s.brightness, s.gamma,
            static_cast<const T*>(nullptr));
    // Entries past the depth's maximum (16-bit engine below 16 bits) keep the top.
    std::fill(set->t[0].begin() + e->maxValue() + 1, set->t[0].end(), set->t[0][e->maxValue()]);
    // Numbered before publishing, since readers get the set as const and may hold it at once.
    set->generation = ++e->lutGeneration;
    e->toneLut.publish(std::move(set));
    // The tone-mapping switches also choose the software curve: rebuild it with them.
    if (e->model->curveCapable) PL_UpdateCurve(e);
}

template <typename T>
int32_t PL_SetContrastGamma(PlEngineT<T>* e, int32_t contrast, int32_t gamma) {
    ZTRACE_DEBUG("%s: %d, %d", "PL_SetContrastGamma", contrast, gamma);
    // Clamping comes before the comparison, so asking for 300 when contrast is already 255 counts
    // as no change and costs no rebuild.
    contrast = std::clamp(contrast, -255, 255);
    gamma = std::clamp(gamma, 20, 180);
    PlSetting& s = e->setting;
    if (s.contrast == contrast && s.gamma == gamma) return 1;
    // Band workers read these words while frames run.
    std::atomic_ref<int32_t>(s.contrast).store(contrast, std::memory_order_relaxed);
    std::atomic_ref<int32_t>(s.gamma).store(gamma, std::memory_order_relaxed);
    // Has to follow the stores: the rebuild takes contrast and gamma from the settings block.
    PL_UpdateLut(e);
    return 0;
}

// Both pointers are replaced together and null removes a curve. The tables must stay alive while
// set, as later rebuilds read them again.
template <typename T>
int32_t PL_SetCurve(PlEngineT<T>* e, const uint8_t* curve8, const uint16_t* curve16) {
    e->userCurve8 = curve8;
    e->userCurve16 = curve16;
    // The camera's table has the curve composed in, so the whole table is pushed again; on the
    // software road the tone table does not depend on the curve and just the curve is rebuilt.
    if (e->hwIsp() && !e->ispSoftware) PL_UpdateLut(e);
    else if (e->model->curveCapable) PL_UpdateCurve(e);
    return 0;
}

#define ZEDRA_INSTANTIATE(T)                                                        \
    template void PL_UpdateLut<T>(PlEngineT<T>*);                                   \
    template int32_t PL_SetContrastGamma<T>(PlEngineT<T>*, int32_t, int32_t);       \
    template int32_t PL_SetCurve<T>(PlEngineT<T>*, const uint8_t*, const uint16_t*);
// The template bodies live in this source file, so callers elsewhere link against these two
// instantiations.
ZEDRA_INSTANTIATE(uint8_t)
ZEDRA_INSTANTIATE(uint16_t)
#undef ZEDRA_INSTANTIATE

} // namespace zedra
