// The software tone table: contrast, then brightness, then gamma, each a
// table over every sample value, composed into the engine's tone LUT.
#include "sdk/runtime/Trace.h"
#include "sdk/pipeline/PlStages.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zedra {

namespace {

template <typename T>
void calcLut(T* table, uint8_t depth, bool variant, int32_t contrast, int32_t brightness, int32_t gamma,
             const T* curve) {
    const uint32_t max = sizeof(T) == 1 ? (255u >> (8 - depth)) : (65535u >> (16 - depth));
    ZTRACE_DETAIL("%s: bitdepth = %hhu, con = %d, bri = %d, gmm = %d, curve = %d, max = %u", "CalcLut", depth,
                  contrast, brightness, gamma, curve ? 1 : 0, max);
    auto clampTrunc = [max](double g) -> uint32_t { return g > max ? max : g < 0 ? 0 : uint32_t(g); };
    const double e = (max + 1) * 0.5;
    std::vector<uint32_t> gam(max + 1);
    for (uint32_t i = 0; i <= max; ++i)
        gam[i] = gamma == 100 ? i : std::min<uint32_t>(uint32_t(max * std::pow(double(i) / max, gamma / 100.0)), max);
    for (uint32_t i = 0; i <= max; ++i) {
        uint32_t con = i;
        if (contrast != 0) {
            const double g = variant ? i + (i - e * contrast) / 255.0 : i + (i - e) * contrast / 255.0;
            con = clampTrunc(g);
        }
        uint32_t bri;
        if (brightness <= 0) {
            const int64_t v = int64_t(con) + int64_t(con) * brightness / 255;
            bri = uint32_t(std::min<int64_t>(v, max));
        } else {
            const double g = (255.0 / (255 - brightness) - 1) * con + con;
            bri = clampTrunc(g);
        }
        const uint32_t v = gam[bri];
        table[i] = curve ? curve[v] : T(v);
    }
}

} // namespace

void CalcLut(uint8_t* t, uint8_t d, bool v, int32_t c, int32_t b, int32_t g, const uint8_t* curve) {
    calcLut(t, d, v, c, b, g, curve);
}
void CalcLut(uint16_t* t, uint8_t d, bool v, int32_t c, int32_t b, int32_t g, const uint16_t* curve) {
    calcLut(t, d, v, c, b, g, curve);
}

namespace {

// The tone curve the camera's processor applies with its table, at depth d:
// the caller's curve (a 16-bit curve resampled to d bits), or none. Only
// models that take curves, or an engine told the processor does, use one.
template <typename T> std::vector<uint16_t> ispCurve(const PlEngineT<T>* e, uint32_t d, bool& have)
{
    have = false;
    std::vector<uint16_t> curve;
    if (!e->model->curveCapable && !e->ispCurve) return curve;
    if (d <= 8) {
        if (!e->userCurve8) return curve;
        curve.assign(e->userCurve8, e->userCurve8 + 256);
    } else {
        if (!e->userCurve16) return curve;
        const uint32_t n = 1u << d, shift = 16 - d;
        curve.resize(n);
        for (uint32_t i = 0; i < n; ++i) curve[i] = uint16_t(e->userCurve16[size_t(i) << shift] >> shift);
    }
    have = true;
    return curve;
}

} // namespace

template <typename T>
void PL_UpdateLut(PlEngineT<T>* e) {
    const PlSetting& s = e->setting;
    if (e->hwIsp() && !e->ispSoftware) {
        // The camera's processor tones the frames: it gets the table at the
        // model's depth; the software table stays as it is.
        const uint32_t d = e->model->maxBitDepth;
        bool haveCurve = false;
        const std::vector<uint16_t> curve = ispCurve(e, d, haveCurve);
        const bool variant = e->model->contrastVariant != 0;
        if (d <= 8) {
            uint8_t table[256], c8[256];
            for (uint32_t i = 0; haveCurve && i < 256; ++i) c8[i] = uint8_t(curve[i]);
            CalcLut(table, 8, variant, s.contrast, s.brightness, s.gamma, haveCurve ? c8 : nullptr);
            e->callbacks.ispCurvePush(table);
        } else {
            std::vector<uint16_t> table(size_t(1) << d);
            CalcLut(table.data(), uint8_t(d), variant, s.contrast, s.brightness, s.gamma,
                    haveCurve ? curve.data() : nullptr);
            e->callbacks.ispCurvePush(table.data());
        }
        return;
    }
    if (e->toneLut.size() < e->maxValue() + 1) e->toneLut.resize(e->maxValue() + 1);
    CalcLut(e->toneLut.data(), e->bitDepth, e->model->contrastVariant != 0, s.contrast, s.brightness, s.gamma,
            static_cast<const T*>(nullptr));
    ++e->lutGeneration;
}

template <typename T>
int32_t PL_SetContrastGamma(PlEngineT<T>* e, int32_t contrast, int32_t gamma) {
    ZTRACE_DEBUG("%s: %d, %d", "PL_SetContrastGamma", contrast, gamma);
    contrast = std::clamp(contrast, -255, 255);
    gamma = std::clamp(gamma, 20, 180);
    if (e->setting.contrast == contrast && e->setting.gamma == gamma) return 1;
    e->setting.contrast = contrast;
    e->setting.gamma = gamma;
    PL_UpdateLut(e);
    return 0;
}

template <typename T>
int32_t PL_SetCurve(PlEngineT<T>* e, const uint8_t* curve8, const uint16_t* curve16) {
    e->userCurve8 = curve8;
    e->userCurve16 = curve16;
    if (e->hwIsp() && !e->ispSoftware) PL_UpdateLut(e);
    else if (e->model->curveCapable) PL_UpdateCurve(e);
    return 0;
}

#define ZEDRA_INSTANTIATE(T)                                                      \
    template void PL_UpdateLut<T>(PlEngineT<T>*);                                 \
    template int32_t PL_SetContrastGamma<T>(PlEngineT<T>*, int32_t, int32_t);     \
    template int32_t PL_SetCurve<T>(PlEngineT<T>*, const uint8_t*, const uint16_t*);
ZEDRA_INSTANTIATE(uint8_t)
ZEDRA_INSTANTIATE(uint16_t)
#undef ZEDRA_INSTANTIATE

} // namespace zedra
