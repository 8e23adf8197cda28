// The simulated camera's sensor and image processor.
#include "sim/isp/SimIspPicture.h"
#include "platform/time/Clock.h"
#include "sim/SimEnv.h"
#include "sim/scene/Scene.h"
#include "sim/scene/SceneKnobs.h"
#include "sim/scene/SensorRender.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zedra::sim {

namespace {

// Rounds before it clamps: 254.6 becomes 255 and -3 becomes 0.
uint8_t clamp8(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

void drawTestPicture(int w, int h, uint32_t frame, std::vector<uint8_t>& rgb)
{
    // The bar moves 4 pixels a frame and wraps at the right edge: at width 640, frame 160 is back
    // at 0. The max keeps the modulo from dividing by zero.
    const int bar = int(frame * 4u % uint32_t(std::max(w, 1)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* px = &rgb[(size_t(y) * w + x) * 3];
            const bool white = x >= bar && x < bar + 8;
            px[0] = white ? 255 : uint8_t(x * 255 / std::max(w - 1, 1));
            px[1] = white ? 255 : uint8_t(y * 255 / std::max(h - 1, 1));
            px[2] = white ? 255 : 64;
        }
}

// The sensor frame: linear 8-bit RGB from the scene.
void renderScene(const IspPicture& p, int w, int h, int fullWidth, uint32_t frame, uint64_t salt,
                 std::vector<uint8_t>& rgb)
{
    syncKnobsFromControlFile();
    uint64_t since = 0;
    const scene::SceneKnobs k = scene::sceneKnobs(&since);
    // The view is taken at the seconds passed since the time sceneKnobs gave. Its zoom is then
    // scaled by the format's share of the full width, so 960 of 1920 halves it.
    scene::View view = k.viewAt(double(plat::nowMs() - since) / 1000);
    // A smaller format is the same field, scaled down by the camera.
    view.zoom *= double(w) / double(std::max(fullWidth, w));
    scene::SensorFrame f;
    // The sensor is given the picture's own size, so a small format is not a window cut out of a
    // larger sensor.
    f.sensorWidth = uint32_t(w);
    f.sensorHeight = uint32_t(h);
    f.width = uint32_t(w);
    f.height = uint32_t(h);
    f.format = scene::PixelFormat::Rgb24;
    f.bitDepth = 8;
    f.exposureUs = p.exposureUs;
    f.gain = p.gain;
    f.channelGain = {float(p.wb[0]), float(p.wb[1]), float(p.wb[2])};
    f.temperatureC = k.temperatureC;
    f.noise = k.noise;
    // salt enters only the frame's seed. The scene is still picked by k.seed, so cameras with
    // different salts look at the same one.
    f.seed = k.seed ^ salt;
    f.frame = frame;
    // A failed render gives black, because the resized vector may still hold an earlier picture.
    if (!scene::renderFrame(*scene::Scene::shared(k.seed), view, f, scene::SensorModel{}, rgb.data()))
        std::fill(rgb.begin(), rgb.end(), 0);
}

// The camera's processor: tone curve with brightness and contrast as one
// table, then saturation and hue on the colour difference.
void process(const IspPicture& p, std::vector<uint8_t>& rgb)
{
    uint8_t tone[256];
    // The floor keeps 1 / g finite for a gamma of zero or below.
    const double g = p.gamma > 0.05 ? p.gamma : 0.05;
    for (int i = 0; i < 256; ++i)
        tone[i] = clamp8((255.0 * std::pow(i / 255.0, 1.0 / g) - 128.0) * p.contrast + 128.0 + p.brightness);
    const bool colourWork = p.saturation != 1 || p.hueDeg != 0;
    // Hue turns the (cb, cr) pair by its angle and saturation scales it, so both fit in one
    // rotation matrix. Saturation 0 makes both factors 0 and leaves grey.
    const double c = std::cos(p.hueDeg * M_PI / 180) * p.saturation, s = std::sin(p.hueDeg * M_PI / 180) * p.saturation;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        double r = tone[rgb[i]], gg = tone[rgb[i + 1]], b = tone[rgb[i + 2]];
        if (colourWork) {
            const double y = 0.299 * r + 0.587 * gg + 0.114 * b;
            const double cb = b - y, cr = r - y;
            const double cb2 = cb * c - cr * s, cr2 = cb * s + cr * c;
            r = y + cr2;
            b = y + cb2;
            // Green is solved from the luma equation with the new red and blue, so y stays the
            // same until the values are clamped.
            gg = (y - 0.299 * r - 0.114 * b) / 0.587;
        }
        rgb[i] = clamp8(r);
        rgb[i + 1] = clamp8(gg);
        rgb[i + 2] = clamp8(b);
    }
}

void monoAndFlips(const IspPicture& p, int w, int h, std::vector<uint8_t>& rgb)
{
    if (p.mono)
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
            // The weights add up to 256, so the shift by 8 keeps white at 255.
            const uint8_t y = uint8_t((rgb[i] * 77 + rgb[i + 1] * 150 + rgb[i + 2] * 29) >> 8);
            rgb[i] = rgb[i + 1] = rgb[i + 2] = y;
        }
    const size_t row = size_t(w) * 3;
    // Rows swap with their mirror image up to the middle; with an odd height the middle row stays
    // in place.
    if (p.vflip)
        for (int y = 0; y < h / 2; ++y)
            std::swap_ranges(rgb.begin() + ptrdiff_t(y * row), rgb.begin() + ptrdiff_t((y + 1) * row),
                             rgb.begin() + ptrdiff_t((h - 1 - y) * row));
    if (p.hflip)
        for (int y = 0; y < h; ++y) {
            uint8_t* r = &rgb[y * row];
            // Whole pixels trade places, byte by byte within each, so the order of red, green and
            // blue is kept.
            for (int a = 0, b = w - 1; a < b; ++a, --b)
                for (int k = 0; k < 3; ++k)
                    std::swap(r[3 * a + k], r[3 * b + k]);
        }
}

} // namespace

void renderIspPicture(const IspPicture& p, int width, int height, int fullWidth, uint32_t frame, uint64_t salt,
                      bool testPicture, std::vector<uint8_t>& rgb)
{
    rgb.resize(size_t(width) * size_t(height) * 3);
    if (testPicture) {
        drawTestPicture(width, height, frame, rgb);
    } else {
        renderScene(p, width, height, fullWidth, frame, salt, rgb);
        // The sensor sees the slide through the microscope turned over, as
        // the raw sensors of the camera library's cameras do (their hosts turn
        // what they read the same way), so every camera shows the slide alike.
        const size_t row = size_t(width) * 3;
        // This comes before monoAndFlips, so a vflip there turns the scene back.
        for (int y = 0; y < height / 2; ++y)
            std::swap_ranges(rgb.begin() + ptrdiff_t(y * row), rgb.begin() + ptrdiff_t((y + 1) * row),
                             rgb.begin() + ptrdiff_t((height - 1 - y) * row));
        process(p, rgb);
    }
    monoAndFlips(p, width, height, rgb);
}

// Each gain is green's response to the lamp divided by the channel's own, so green gets 1, and a
// channel responding half as strongly as green gets 2.
std::array<double, 3> balanceFor(double kelvin)
{
    const auto light = scene::illuminantRgb(kelvin);
    const scene::SensorModel m;
    std::array<double, 3> g{};
    for (int c = 0; c < 3; ++c)
        g[size_t(c)] = (m.qe[1] * light[1]) / (m.qe[size_t(c)] * light[size_t(c)]);
    return g;
}

double lampKelvin()
{
    syncKnobsFromControlFile();
    return scene::sceneKnobs().colourTempK;
}

std::array<double, 3> channelMeans(const std::vector<uint8_t>& rgb, int width, int height, Rect a)
{
    // An empty or reversed rectangle means the whole picture, and this is tested before clamping.
    // One that lies wholly outside becomes empty only afterwards, takes no samples and yields
    // zeros.
    if (a.right <= a.left || a.bottom <= a.top)
        a = {0, 0, width, height};
    a.left = std::clamp(a.left, 0, width);
    // The left edge is clamped first because it is the lower limit here; clamp needs its limits in
    // order.
    a.right = std::clamp(a.right, a.left, width);
    a.top = std::clamp(a.top, 0, height);
    a.bottom = std::clamp(a.bottom, a.top, height);
    std::array<double, 3> sum{};
    uint64_t n = 0;
    // Every fourth pixel both ways is plenty for a camera's statistics.
    for (int y = a.top; y < a.bottom; y += 4)
        for (int x = a.left; x < a.right; x += 4, ++n)
            for (int c = 0; c < 3; ++c)
                sum[size_t(c)] += rgb[(size_t(y) * width + x) * 3 + c];
    if (n)
        for (double& s : sum)
            s /= double(n);
    return sum;
}

} // namespace zedra::sim
