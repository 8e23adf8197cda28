// The software tone table: contrast, then brightness, then gamma, each a
// table over every sample value, composed into the engine's tone LUT.
#include "sdk/runtime/Trace.h"
#include "sdk/pipeline/PlStages.h"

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

template <typename T>
void PL_UpdateLut(PlEngineT<T>* e) {
    // A camera with its own image processor takes the table itself; its curve
    // choice belongs to the tone stage and is not made here.
    if (e->hwIsp() && !e->ispSoftware) return;
    const PlSetting& s = e->setting;
    if (e->toneLut.size() < e->maxValue() + 1) e->toneLut.resize(e->maxValue() + 1);
    CalcLut(e->toneLut.data(), e->bitDepth, e->model->contrastVariant != 0, s.contrast, s.brightness, s.gamma,
            static_cast<const T*>(nullptr));
    ++e->lutGeneration;
}

template void PL_UpdateLut<uint8_t>(PlEngineT<uint8_t>*);
template void PL_UpdateLut<uint16_t>(PlEngineT<uint16_t>*);

} // namespace zedra
