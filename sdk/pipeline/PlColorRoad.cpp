// The white-balance tables, the combined hue/saturation/colour matrix tables
// and the colour-stage choice of kernel for each band.
#include "sdk/runtime/ProcessConfig.h"
#include "sdk/runtime/Trace.h"
#include "sdk/kernels/BayerLut.h"
#include "sdk/pipeline/PlKernelCalls.h"
#include "sdk/pipeline/PlStages.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace zedra {

// Turns white-balance gains and colour settings into lookup tables, and applies those tables to
// frames. PL_UpdateWbGain fills one table per colour, which the raw and channel stages index.
// CalcHsbMatrix combines hue and saturation with the colour matrix into nine product tables, which
// ColorStageSelect hands to the kernel it picks for a band. The tables must therefore be built
// before a stage uses them. With a camera-side processor, the same gains and coefficients are also
// pushed to it through the callbacks.
bool PipelineWbOn() { return processConfig().pipelineWB; }
bool PipelineMatrixOn() { return processConfig().pipelineMatrix; }

bool IsIdentityMatrix(const double* m) {
    constexpr double eps = 1.1920928955078125e-7;
    // Indexes 0, 4 and 8 are the diagonal, expected to be 1; the other six are expected to be 0.
    for (int i = 0; i < 9; ++i)
        if (std::fabs(m[i] - ((i % 4 == 0) ? 1.0 : 0.0)) > eps) return false;
    return true;
}

template <typename T>
void PL_UpdateWbGain(PlEngineT<T>* e) {
    const int32_t p[3] = {e->initWbGain.r * e->wbGain.r, e->initWbGain.g * e->wbGain.g,
                          e->initWbGain.b * e->wbGain.b};
    // Equal products change no colour ratio, so the tables are switched off and the camera is set
    // back to 256, which is 1.0.
    if (p[0] == p[1] && p[1] == p[2]) {
        e->wbTablesActive = false;
        if (e->hwIsp()) {
            const int32_t unity[3] = {256, 256, 256};
            e->callbacks.ispWhiteBalancePush(unity);
        }
        return;
    }
    // Dividing by the smallest positive product keeps every ratio at 1 or more, so no channel is
    // darkened. Products 32768, 16384 and 24576 give ratios 2, 1 and 1.5.
    const int32_t c = std::min({p[0], p[1], p[2]});
    const uint32_t max = e->maxValue();
    // Tables are rebuilt in place: a frame in flight sees old or new entries, never a gap.
    for (int k = 0; k < 3; ++k) {
        std::vector<T>& t = e->wbTables[k];
        // Tables grow but never shrink, so once they are large enough a rebuild leaves their
        // storage, and pointers to it, in place.
        if (t.size() < max + 1) t.resize(max + 1);
        const double ratio = c > 0 ? double(p[k]) / c : 1.0;
        for (uint32_t v = 0; v <= max; ++v) {
            const double x = ratio * v;
            // Compared before the cast, because converting an out-of-range double to an integer is
            // undefined. At 8 bits with ratio 2, 100 becomes 200 and 200 becomes 255; fractions
            // are cut off.
            t[v] = x > max ? T(max) : T(x);
        }
    }
    // Set only after all three tables are filled, since before the first build they may be empty.
    e->wbTablesActive = true;
    if (e->hwIsp()) {
        const int32_t g = c;
        // Guards the division; with a smallest product of zero or less, nothing is pushed.
        if (g > 0) {
            int32_t out[3];
            bool over = false;
            for (int k = 0; k < 3; ++k) {
                // Widened to 64 bits because the product times 256 can exceed 32. The ratios 2, 1
                // and 1.5 become 512, 256 and 384.
                out[k] = int32_t(int64_t(p[k]) * 256 / g);
                over |= out[k] > 65535;
            }
            // One gain above 65535 resets all three to 1.0, since capping it alone would shift the
            // colours.
            if (over) out[0] = out[1] = out[2] = 256;
            e->callbacks.ispWhiteBalancePush(out);
        }
    }
}

template <typename T>
void CalcHsbMatrix(PlEngineT<T>* e) {
    const PlSetting& s = e->setting;
    // Saturation 128 is the neutral 1.0. At 0 each row of the matrix shrinks to 0.299, 0.587,
    // 0.114, which gives grey.
    const double th = s.hue * M_PI / 180.0, sat = s.saturation / 128.0;
    const double c = std::cos(th), n = std::sin(th);
    // With hue 0 and saturation 128 this is the identity: 0.299 + 0.701 = 1 on the diagonal and
    // 0.587 - 0.587 = 0 beside it.
    const double H[9] = {
        0.299 + 0.701 * sat * c + 0.16774 * sat * n,  0.587 - 0.587 * sat * c + 0.329309 * sat * n,
        0.114 - 0.114 * sat * c - 0.497049 * sat * n, 0.299 - 0.299 * sat * c - 0.328113 * sat * n,
        0.587 + 0.413 * sat * c + 0.035467 * sat * n, 0.114 - 0.114 * sat * c + 0.292646 * sat * n,
        0.299 - 0.299 * sat * c + 1.249547 * sat * n, 0.587 - 0.587 * sat * c - 1.046339 * sat * n,
        0.114 + 0.886 * sat * c - 0.203207 * sat * n};
    std::copy(H, H + 9, e->hsbMatrix);
    const double* M = e->colorMatrix;
    int32_t P[9];
    double Pd[9];
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) {
            // Row of H times column of M: the colour matrix acts on the pixel first, hue and
            // saturation afterwards.
            const double v = H[3 * k] * M[i] + H[3 * k + 1] * M[3 + i] + H[3 * k + 2] * M[6 + i];
            // Fixed point with 16384 as 1.0, so 0.5 becomes 8192; the rest is truncated.
            P[3 * k + i] = int32_t(v * 16384);
            // Converted back from the truncated integer, so the camera gets the same coefficients
            // as the tables.
            Pd[3 * k + i] = P[3 * k + i] / 16384.0;
        }
    const uint32_t max = e->maxValue();
    for (int t = 0; t < 9; ++t) {
        std::vector<int32_t>& tab = e->matrixTables[t];
        if (tab.size() < max + 1) tab.resize(max + 1);
        // 32-bit entries as the kernels expect; the product is formed wide so a large
        // coefficient at 16 bits wraps instead of overflowing.
        for (uint32_t v = 0; v <= max; ++v) tab[v] = int32_t(int64_t(v) * P[t]);
        // The bare coefficient goes along with its table, and both must come from the same P.
        e->colorForm.matrix[t] = P[t];
    }
    if (e->hwIsp()) e->callbacks.ispMatrixPush(Pd);
}

template <typename T>
int32_t PL_SetHSB(PlEngineT<T>* e, int32_t hue, int32_t saturation, int32_t brightness) {
    if (e->mono()) return 0;
    PlSetting& s = e->setting;
    // Compares the request as given, before clamping: asking for hue 200 again never matches the
    // stored 180 and rebuilds each time.
    if (s.hue == hue && s.saturation == saturation && s.brightness == brightness) return 0;
    ZTRACE_DEBUG("%s: %d, %d, %d", "PL_SetHSB", hue, saturation, brightness);
    // Must be worked out before the store below. It uses the clamped value, so a request of 300
    // with 255 stored counts as unchanged.
    const bool brightnessChanged = s.brightness != std::clamp(brightness, -255, 255);
    // Band workers read these words while frames run.
    std::atomic_ref<int32_t>(s.hue).store(std::clamp(hue, -180, 180), std::memory_order_relaxed);
    // Relaxed stores keep each word whole but promise no order among the three.
    std::atomic_ref<int32_t>(s.saturation).store(std::clamp(saturation, 0, 255), std::memory_order_relaxed);
    std::atomic_ref<int32_t>(s.brightness).store(std::clamp(brightness, -255, 255), std::memory_order_relaxed);
    // Reads hue and saturation back from the setting, so it has to follow the stores.
    CalcHsbMatrix(e);
    // Brightness is not part of the matrix, so only a change of it needs this update.
    if (brightnessChanged) PL_UpdateLut(e);
    return 0;
}

namespace {

template <typename T>
void rawLut(PlEngineT<T>* e, T* data, int w, int h, uint8_t pattern) {
    // The mask keeps the pattern within four cells of four entries each.
    const uint8_t* ct = e->bayerColorTable + 4 * (pattern & 3);
    // Output channel -> table: red, green, blue tables sit at 0, 1, 2.
    const int red = e->colorBgr ? 2 : 0;
    const T* tables[4];
    for (int i = 0; i < 4; ++i) {
        const uint8_t ch = ct[i];
        // With colorBgr set, channel 2 takes the red table and channel 0 the blue one; green is
        // channel 1 in both orders.
        tables[i] = e->wbTables[ch == 1 ? 1 : (ch == red ? 0 : 2)].data();
    }
    if constexpr (sizeof(T) == 1) BayerLutByte(data, w, h, tables);
    else BayerLutUshort(data, w, h, tables);
}

template <typename T>
void channelLut(PlEngineT<T>* e, T* image, int w, int h, bool bgr) {
    // OutputPitch counts bytes, while the row pointer steps in samples.
    const size_t pitch = OutputPitch<T>(w, e->bytesPerPixel) / sizeof(T);
    const T* tr = e->wbTables[0].data();
    const T* tg = e->wbTables[1].data();
    const T* tb = e->wbTables[2].data();
    // The first and third samples swap tables with the channel order; the middle one is green
    // either way.
    const T* t0 = bgr ? tb : tr;
    const T* t2 = bgr ? tr : tb;
    for (int y = 0; y < h; ++y) {
        T* p = image + pitch * y;
        for (int x = 0; x < w; ++x, p += e->bytesPerPixel) {
            // The sample itself is the index, so it must not exceed the maxValue the tables were
            // built for.
            p[0] = t0[p[0]];
            p[1] = tg[p[1]];
            p[2] = t2[p[2]];
        }
    }
}

} // namespace

void RawLutByte(PlEngine8* e, uint8_t* d, int w, int h, uint8_t pattern) { rawLut(e, d, w, h, pattern); }
void RawLutUshort(PlEngine16* e, uint16_t* d, int w, int h, uint8_t pattern) { rawLut(e, d, w, h, pattern); }
void ChannelLutBgrByte(PlEngine8* e, uint8_t* d, int w, int h) { channelLut(e, d, w, h, true); }
void ChannelLutRgbByte(PlEngine8* e, uint8_t* d, int w, int h) { channelLut(e, d, w, h, false); }
void ChannelLutBgrUshort(PlEngine16* e, uint16_t* d, int w, int h) { channelLut(e, d, w, h, true); }
void ChannelLutRgbUshort(PlEngine16* e, uint16_t* d, int w, int h) { channelLut(e, d, w, h, false); }

template <typename T>
void ColorStageSelect(PlEngineT<T>* e, T* band, int w, int rows, bool mono) {
    // With the matrix stage configured off, or no rows, the band stays as it is.
    if (!PipelineMatrixOn() || rows <= 0) return;
    // The settings thread may change these words while bands run: read each once, whole.
    struct { int32_t contrast, gamma, hue, saturation, brightness; } s;
    {
        PlSetting& live = e->setting;
        auto read = [](int32_t& v) { return std::atomic_ref<int32_t>(v).load(std::memory_order_relaxed); };
        // One snapshot per word, so the kernel choice and the values passed on cannot disagree
        // within a band.
        s = {read(live.contrast), read(live.gamma), read(live.hue), read(live.saturation), read(live.brightness)};
    }
    const bool bgr = e->colorBgr;
    const auto toneSet = e->toneLut.load(); // held for the band: a rebuild publishes a new set
    // Valid only as long as toneSet is held.
    const T* lut = toneSet->t[0].data();
    const double* wR = e->lumaWeights[0].data();
    const double* wG = e->lumaWeights[1].data();
    const double* wB = e->lumaWeights[2].data();
    const int32_t* tables[9];
    for (int i = 0; i < 9; ++i) tables[i] = e->matrixTables[i].data();
    const uint8_t depth = e->bitDepth, bpp = e->bytesPerPixel;
    const ColorTableForm* form = &e->colorForm;

    // The 8-bit colour kernel receives matrixActive and the settings as arguments; for 16 bits the
    // choice is made here.
    if constexpr (sizeof(T) == 1) {
        if (e->hwIsp())
            (bgr ? ColorStageIspBgrByte : ColorStageIspRgbByte)(mono, e->ispSoftware, w, rows, band, depth, bpp, wR, wG, wB, lut, form);
        else if (mono)
            (bgr ? ColorStageMonoBgrByte : ColorStageMonoRgbByte)(s.hue, s.saturation, w, rows, band, depth, bpp, wR, wG, wB, e->hsbMatrix, lut, form);
        else
            (bgr ? ColorStageColorBgrByte : ColorStageColorRgbByte)(e->matrixActive, lut, tables, w, rows, band, depth, bpp,
                                                                    s.contrast, s.gamma, s.hue, s.saturation, s.brightness, form);
    } else {
        // The camera-side case comes first and covers mono as well, which is passed as a flag.
        if (e->hwIsp()) {
            (bgr ? ColorStageIspBgrUshort : ColorStageIspRgbUshort)(mono, e->ispSoftware, w, rows, band, depth, bpp, wR, wG, wB, lut, form);
            return;
        }
        if (mono) {
            (bgr ? ColorStageMonoBgrUshort : ColorStageMonoRgbUshort)(s.hue, s.saturation, w, rows, band, depth, bpp, wR, wG, wB, e->hsbMatrix, lut, form);
            return;
        }
        // Contrast 0, gamma 100 and brightness 0 are neutral. With gamma 120 and everything else
        // neutral, only the lookup kernel runs.
        const bool tableOn = s.contrast != 0 || s.gamma != 100 || s.brightness != 0;
        // Hue 0 and saturation 128 are neutral here; matrixActive alone is enough to need the
        // matrix.
        const bool matrixOn = e->matrixActive || s.hue != 0 || s.saturation != 128;
        // When neither is needed, no branch is taken and the band keeps its values.
        if (tableOn && matrixOn) {
            (bgr ? ColorStageColorBgrUshort : ColorStageColorRgbUshort)(lut, tables, w, rows, band, depth, bpp, form);
        } else if (matrixOn) {
            (bgr ? ColorStageMatrixBgrUshort : ColorStageMatrixRgbUshort)(tables, w, rows, band, depth, bpp, form);
        } else if (tableOn) {
            ColorStageLutUshort(lut, w, rows, band, depth, bpp);
        }
    }
}

#define ZEDRA_INSTANTIATE(T)                                                   \
    template void PL_UpdateWbGain<T>(PlEngineT<T>*);                           \
    template void CalcHsbMatrix<T>(PlEngineT<T>*);                             \
    template void ColorStageSelect<T>(PlEngineT<T>*, T*, int, int, bool);      \
    template int32_t PL_SetHSB<T>(PlEngineT<T>*, int32_t, int32_t, int32_t);
// The raw and channel templates need no entry here, as the plain functions above instantiate them.
ZEDRA_INSTANTIATE(uint8_t)
ZEDRA_INSTANTIATE(uint16_t)
#undef ZEDRA_INSTANTIATE

} // namespace zedra
