/*
 * Simulates a camera in memory: it fills in the device record, keeps the parameter values and
 * paints frames as padded, bottom-up BGR rows. One value array, indexed by descriptor and not by
 * parameter number, joins the parts. Parameter writes are checked against the table and stored
 * there, and rendering reads the values afresh for each frame. The two automatic steps write their
 * results back, so these show in the next frame rendered. No lock is taken here, so calls on one
 * camera must be serialised by the caller.
 */
#include "zedranam/SimCamera.h"

#include "zedranam/VideoWriter.h"

#include "sim/SimEnv.h"
#include "sim/isp/SimIspPicture.h"
#include "sim/scene/SceneKnobs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <string_view>

namespace zedra::nam {

namespace {

// Descriptor k of the record and the parameter number it describes.
struct DescriptorDef {
    // Indexes both the record's descriptors and the value array, so it must stay below
    // ZN_MAX_PARAMS.
    int k;
    uint32_t id;
    int32_t minimum, maximum, def;
};

// Numbers left out, such as 11 and 18, stay marked as not supported. The second flip numbers have
// no row of their own; descriptorOf maps them to rows 12 and 15.
constexpr DescriptorDef kDescriptors[] = {
    {0, ZN_PARA_EXPOTIME, 100, 2000000, 50000},
    {1, ZN_PARA_GAIN, 100, 1600, 100},
    {2, ZN_PARA_AETARGET, 16, 235, 120},
    {3, ZN_PARA_TEMP, 2000, 15000, 6503},
    {4, ZN_PARA_TINT, 200, 2500, 1000},
    {5, ZN_PARA_SATURATION, 0, 255, 128},
    {6, ZN_PARA_GAMMA, 20, 180, 100},
    {7, ZN_PARA_SHARPNESS, 0, 500, 0},
    {8, ZN_PARA_CONTRAST, -100, 100, 0},
    {9, ZN_PARA_DENOISE, 0, 100, 0},
    {10, ZN_PARA_AUTOEXPO, 0, 1, 1},
    {12, ZN_PARA_VFLIP, 0, 1, 0},
    {13, ZN_PARA_HUE, -180, 180, 0},
    {14, ZN_PARA_BRIGHTNESS, -64, 64, 0},
    {15, ZN_PARA_HFLIP, 0, 1, 0},
    {16, ZN_PARA_LOWLIGHT, 0, 1, 0},
    {17, ZN_PARA_GGAIN, -127, 127, 0},
    {19, ZN_PARA_AWB, 0, 1, 0},
    {20, ZN_PARA_RGAIN, -127, 127, 0},
    {21, ZN_PARA_BGAIN, -127, 127, 0},
    {22, ZN_PARA_HZ, 0, 2, 2},
    {23, ZN_PARA_BINSKIP, 0, 1, 0},
    {24, ZN_PARA_MONO, 0, 1, 0},
    {25, ZN_PARA_WBRECT_LEFT, 0, 16383, 0},
    {26, ZN_PARA_WBRECT_TOP, 0, 16383, 0},
    {27, ZN_PARA_WBRECT_WIDTH, 0, 16384, 0},
    {28, ZN_PARA_WBRECT_HEIGHT, 0, 16384, 0},
    {29, ZN_PARA_RESOLUTION, 0, 2, 0},
};

constexpr Resolution kResolutions[] = {{640, 480}, {320, 240}, {160, 120}};

// Null when the table has no row k. The automatic steps use the result for rows 0 and 3 unchecked,
// so those rows must stay.
const DescriptorDef* findDef(int k)
{
    for (const auto& d : kDescriptors)
        if (d.k == k)
            return &d;
    return nullptr;
}

uint8_t clampByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

} // namespace

SimCamera::SimCamera(int index) : m_index(index), m_resolutions(std::begin(kResolutions), std::end(kResolutions))
{
    std::snprintf(m_record.id, sizeof m_record.id, "zn-sim-%d", index);
    std::snprintf(m_record.name, sizeof m_record.name, "ZN Sim %d", index + 1);
    m_record.flags = ZN_FLAG_RGB_GAIN | ZN_FLAG_WB_RECT | ZN_FLAG_HZ_AUTOEXPO;
    m_record.resolutionCount = static_cast<int32_t>(m_resolutions.size());
    // Everything starts as unsupported; the loop below clears the mark only for descriptors in the
    // table.
    for (auto& d : m_record.desc)
        d.notSupported = 1;
    for (const auto& d : kDescriptors) {
        m_record.desc[d.k] = {0, d.minimum, d.maximum, d.def};
        m_values[d.k] = d.def;
    }
    // Every second camera reports its flips under the other numbers.
    m_record.vflipAlt = index % 2;
    m_record.hflipAlt = index % 2;
    // The white-balance rectangle starts centred in the first resolution.
    m_values[25] = (kResolutions[0].width - 320) / 2;
    // For 640 x 480 this gives left 160 and top 120. It must follow the loop above, which would
    // otherwise put back the table's zeros.
    m_values[26] = (kResolutions[0].height - 240) / 2;
    m_values[27] = 320;
    m_values[28] = 240;
}

Resolution SimCamera::currentResolution() const
{
    // Row 29 allows 0 to 2, matching the three resolutions; the clamp keeps the index valid if the
    // two ever differ.
    const int i = std::clamp(m_values[29], 0, static_cast<int>(m_resolutions.size()) - 1);
    return m_resolutions[static_cast<size_t>(i)];
}

int SimCamera::descriptorOf(uint32_t id) const
{
    // A camera answers to just one number of each flip pair. With vflipAlt 1, ZN_PARA_VFLIP2 gives
    // 12 and ZN_PARA_VFLIP gives -1; with vflipAlt 0 it is the reverse.
    if (id == ZN_PARA_VFLIP2 || id == ZN_PARA_VFLIP)
        return (id == ZN_PARA_VFLIP2) == (m_record.vflipAlt != 0) ? 12 : -1;
    if (id == ZN_PARA_HFLIP2 || id == ZN_PARA_HFLIP)
        return (id == ZN_PARA_HFLIP2) == (m_record.hflipAlt != 0) ? 15 : -1;
    for (const auto& d : kDescriptors)
        if (d.id == id)
            return d.k;
    return -1;
}

int32_t SimCamera::getPara(uint32_t id, int32_t* value) const
{
    const int k = descriptorOf(id);
    if (k < 0 || !value)
        return -1;
    *value = m_values[static_cast<size_t>(k)];
    return 0;
}

int32_t SimCamera::putPara(uint32_t id, int32_t value)
{
    const int k = descriptorOf(id);
    if (k < 0)
        return -1;
    const DescriptorDef* d = findDef(k);
    // An out-of-range value is refused, not clamped, and the old value stays.
    if (!d || value < d->minimum || value > d->maximum)
        return -2;
    // Exposure time or temperature set here can be replaced by the next automatic step while its
    // switch is on.
    m_values[static_cast<size_t>(k)] = value;
    return 0;
}

void SimCamera::render(uint8_t* out, int w, int h, uint32_t n) const
{
    sim::applySceneKnobsFromEnvironment();
    sim::syncKnobsFromControlFile();
    if (sim::scene::sceneKnobs().stripes)
        renderTestPicture(out, w, h, n);
    else
        renderScene(out, w, h, n);
}

sim::IspPicture SimCamera::picture() const
{
    // The camera's own processing, from its parameters (descriptor k holds parameter kDescriptors[k]).
    sim::IspPicture p;
    p.exposureUs = m_values[0];
    p.gain = m_values[1] / 100.0;
    p.wb = sim::balanceFor(m_values[3]);
    // Only green is scaled: tint 2500 multiplies it by about 0.63, tint 200 by about 2.24.
    p.wb[1] *= std::sqrt(1000.0 / std::max(m_values[4], 1)); // tint: 1000 is neutral
    // Red, green, blue order, which is not the order of the descriptor numbers. A setting of 127
    // doubles its channel and -127 halves it.
    const int rgbGain[3] = {m_values[20], m_values[17], m_values[21]};
    for (int c = 0; c < 3; ++c)
        p.wb[size_t(c)] *= std::exp2(rgbGain[c] / 127.0);
    p.gamma = 2.2 * m_values[6] / 100.0;
    p.contrast = 1 + m_values[8] / 100.0;
    p.hueDeg = m_values[13];
    p.saturation = m_values[5] / 128.0;
    p.brightness = m_values[14];
    p.mono = m_values[24] != 0;
    p.vflip = m_values[12] != 0;
    p.hflip = m_values[15] != 0;
    return p;
}

void SimCamera::renderScene(uint8_t* out, int w, int h, uint32_t n) const
{
    std::vector<uint8_t> rgb;
    // Stays the width of the first resolution, 640, even when a smaller size is rendered.
    const int full = m_resolutions.empty() ? w : m_resolutions.front().width;
    // The flips travel inside picture(), so the copy below must not apply them again; it only
    // reverses the row order and swaps red with blue.
    sim::renderIspPicture(picture(), w, h, full, n, 0x6E616D00u + uint64_t(m_index), false, rgb);
    const uint32_t stride = paddedRowBytes(static_cast<uint32_t>(w));
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = &rgb[size_t(y) * size_t(w) * 3];
        uint8_t* row = out + static_cast<size_t>(h - 1 - y) * stride; // bottom-up
        for (int x = 0; x < w; ++x) {
            row[3 * x + 0] = s[3 * x + 2];
            row[3 * x + 1] = s[3 * x + 1];
            row[3 * x + 2] = s[3 * x + 0];
        }
        // Clears the padding so no stale bytes remain: a width of 5 has 15 colour bytes and 1 of
        // padding.
        std::memset(row + 3 * w, 0, stride - 3u * static_cast<uint32_t>(w));
    }
}

void SimCamera::renderTestPicture(uint8_t* out, int w, int h, uint32_t n) const
{
    // A picture whose orientation shows: red grows to the right, green
    // downwards, a bright bar runs across with the frame number.
    const bool vflip = m_values[12] != 0;
    const bool hflip = m_values[15] != 0;
    const bool mono = m_values[24] != 0;
    const int gain = m_values[1];
    // The bar moves 4 pixels a frame and wraps at the width: at 640 wide, frame 10 puts it at 40
    // and frame 160 back at 0.
    const int bar = static_cast<int>(n * 4u % static_cast<uint32_t>(std::max(w, 1)));
    const uint32_t stride = paddedRowBytes(static_cast<uint32_t>(w));
    for (int y = 0; y < h; ++y) {
        const int sy = vflip ? h - 1 - y : y;
        // Bottom-up: top row y of the picture is row h - 1 - y of the buffer.
        uint8_t* row = out + static_cast<size_t>(h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            const int sx = hflip ? w - 1 - x : x;
            // The lower bound of 1 avoids dividing by zero in a picture one pixel wide.
            int r = sx * 255 / std::max(w - 1, 1);
            int g = sy * 255 / std::max(h - 1, 1);
            int b = 64;
            if (sx >= bar && sx < bar + 8)
                r = g = b = 255;
            // Gain may push a channel past 255 (255 at gain 200 is 510); clampByte cuts it only
            // when stored, after the mono mix, whose weights add up to 256.
            r = r * gain / 100;
            g = g * gain / 100;
            b = b * gain / 100;
            if (mono)
                r = g = b = (r * 77 + g * 150 + b * 29) >> 8;
            row[3 * x + 0] = clampByte(b);
            row[3 * x + 1] = clampByte(g);
            row[3 * x + 2] = clampByte(r);
        }
        std::memset(row + 3 * w, 0, stride - 3u * static_cast<uint32_t>(w));
    }
}

uint32_t SimCamera::autoWhiteBalanceStep()
{
    if (m_values[19] == 0)
        return 0;
    // The camera measures the lamp.
    const DescriptorDef* temp = findDef(3);
    const int32_t k = std::clamp(static_cast<int32_t>(std::lround(sim::lampKelvin())), temp->minimum, temp->maximum);
    // Returning 0 for an unchanged value keeps a steady lamp from being reported as a change on
    // every call.
    if (k == m_values[3])
        return 0;
    m_values[3] = k;
    return ZN_PARA_TEMP;
}

uint32_t SimCamera::autoExposureStep(const uint8_t* frame, int w, int h)
{
    // The test picture does not follow the exposure: nothing to measure.
    if (m_values[10] == 0 || !frame || w <= 0 || h <= 0 || sim::scene::sceneKnobs().stripes)
        return 0;
    // The mean luminance of every fourth pixel both ways.
    const uint32_t stride = paddedRowBytes(static_cast<uint32_t>(w));
    double sum = 0;
    uint64_t n = 0;
    for (int y = 0; y < h; y += 4) {
        const uint8_t* row = frame + static_cast<size_t>(y) * stride;
        // Weights follow the blue, green, red byte order. Bottom-up rows need no reversal, as a
        // mean ignores order.
        for (int x = 0; x < w; x += 4, ++n)
            sum += 0.114 * row[3 * x] + 0.587 * row[3 * x + 1] + 0.299 * row[3 * x + 2];
    }
    const double level = sum / double(std::max<uint64_t>(n, 1));
    const double target = m_values[2];
    // At target 120 the tolerance is 3.6 levels; for dark targets such as 16 it is the fixed 2.
    if (std::abs(level - target) <= std::max(2.0, target * 0.03))
        return 0; // close enough: a camera does not hunt around its target
    // The level follows the exposure through the tone curve (about its
    // square root): move by the ratio squared, at most 4x a step.
    const double ratio = std::clamp(target / std::max(level, 1.0), 0.5, 2.0);
    // A level of 60 against target 120 gives ratio 2, so 50000 becomes 200000. The largest
    // product, 4 x 2000000, still fits in 32 bits.
    const DescriptorDef* time = findDef(0);
    const int32_t next = std::clamp(static_cast<int32_t>(std::lround(m_values[0] * ratio * ratio)), time->minimum,
                                    time->maximum);
    // Also reached when the time already sits at its limit and the picture is still too dark or
    // too bright.
    if (next == m_values[0])
        return 0;
    m_values[0] = next;
    return ZN_PARA_EXPOTIME;
}

// Adds up all matching words of the comma-separated list: "nam:2, nam:3" gives 5. An unset
// variable gives 0.
int simCameraCount()
{
    const char* env = std::getenv("ZEDRA_SIM");
    if (!env)
        return 0;
    int total = 0;
    std::string_view rest(env);
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        std::string_view word = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        while (!word.empty() && word.front() == ' ')
            word.remove_prefix(1);
        while (!word.empty() && word.back() == ' ')
            word.remove_suffix(1);
        if (word.substr(0, 4) != "nam:")
            continue;
        int n = 0;
        // A bare "nam:" has no digits and counts for nothing.
        bool digits = word.size() > 4;
        for (char c : word.substr(4)) {
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
            // Capping after each digit keeps a long number from overflowing: "999" goes 9, 64, 64.
            n = std::min(n * 10 + (c - '0'), ZN_MAX_DEVICES);
        }
        // One wrong character drops the whole word, so "nam:2x" adds nothing.
        if (digits)
            total = std::min(total + n, ZN_MAX_DEVICES);
    }
    return total;
}

} // namespace zedra::nam
