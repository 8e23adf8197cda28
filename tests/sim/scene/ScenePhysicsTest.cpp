// The simulated scene's physics, checked as a camera tester would: signal
// against exposure and gain, the photon-transfer (shot-noise) law, defocus
// against a sharpness figure, the calibration target's known values, the
// dark frame, and that seed and position fix every byte.
#include "sim/scene/Scene.h"
#include "sim/scene/SensorRender.h"
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace zedra::sim::scene;

namespace {

// A sensor without vignetting, column offsets, dark current or hot pixels.
SensorModel quiet()
{
    SensorModel m;
    m.vignetting = 0;
    m.fpnSigma8 = 0;
    m.darkEPerS = 0;
    m.hotFraction = 0;
    return m;
}

SensorFrame frame16(uint32_t w, uint32_t h, int cfa = -1)
{
    SensorFrame f;
    f.width = f.sensorWidth = w;
    f.height = f.sensorHeight = h;
    f.cfa = cfa;
    f.bitDepth = 16;
    f.format = PixelFormat::Raw16;
    return f;
}

std::vector<uint16_t> render(const View& v, const SensorFrame& f, const SensorModel& m = SensorModel{})
{
    std::vector<uint8_t> bytes(frameBytes(f));
    EXPECT_TRUE(renderFrame(*Scene::shared(1), v, f, m, bytes.data()));
    std::vector<uint16_t> s(size_t(f.width) * f.height);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = f.format == PixelFormat::Raw16 ? uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8) : bytes[i];
    return s;
}

const CalibrationTarget& target() { return Scene::shared(1)->specimen().target(); }

// The view centred on a patch of the calibration target, in focus there.
View onPatch(size_t i)
{
    const CalibrationPatch& p = target().patches[i];
    View v;
    v.stageX = (p.x0 + p.x1) / 2;
    v.stageY = (p.y0 + p.y1) / 2;
    v.focusUm = Scene::shared(1)->specimen().depthUm(v.stageX, v.stageY);
    return v;
}

struct Stats {
    double mean = 0, variance = 0;
};

// Mean and variance of the samples of one filter colour (or all) in a frame.
Stats stats(const std::vector<uint16_t>& s, const SensorFrame& f, int channel = -1)
{
    double sum = 0, sum2 = 0;
    size_t n = 0;
    for (uint32_t y = 0; y < f.height; ++y)
        for (uint32_t x = 0; x < f.width; ++x) {
            if (channel >= 0 && cfaChannel(f.cfa, x, y) != channel) continue;
            const double v = s[size_t(y) * f.width + x];
            sum += v;
            sum2 += v * v;
            ++n;
        }
    Stats r;
    r.mean = sum / double(n);
    r.variance = sum2 / double(n) - r.mean * r.mean;
    return r;
}

TEST(ScenePhysics, SignalIsProportionalToExposureTimesGainBelowSaturation)
{
    const View v = onPatch(6); // a mid-grey wedge step
    SensorFrame f = frame16(64, 64);
    f.noise = false;
    const SensorModel m = quiet();
    const double black = m.black8 * 256;
    f.exposureUs = 1000;
    const double reference = stats(render(v, f, m), f).mean - black;
    ASSERT_GT(reference, 500);
    const struct {
        double exposureUs, gain;
    } cases[] = {{2000, 1}, {4000, 1}, {1000, 2}, {1000, 3.5}, {3000, 2}, {500, 1}};
    for (const auto& c : cases) {
        f.exposureUs = c.exposureUs;
        f.gain = c.gain;
        const double signal = stats(render(v, f, m), f).mean - black;
        const double want = reference * c.exposureUs * c.gain / 1000;
        EXPECT_NEAR(signal, want, want * 0.002 + 1) << c.exposureUs << " us, gain " << c.gain;
    }
    // Far past the well: every sample at the top of the range.
    f.exposureUs = 1e6;
    f.gain = 1;
    const Stats full = stats(render(v, f, m), f);
    EXPECT_EQ(full.mean, 65535);
    EXPECT_EQ(full.variance, 0);
}

TEST(ScenePhysics, NoiseFollowsTheShotNoiseLaw)
{
    // Photon transfer: variance = k (mean - black) + (k read)^2, with k the
    // DN per electron; averaging bins of b x b divides the variance by b^2.
    const View v = onPatch(8);
    const SensorModel m = quiet();
    const struct {
        double exposureUs, gain;
        uint32_t bin;
    } cases[] = {{300, 1, 1}, {1500, 1, 1}, {4000, 1, 1}, {800, 4, 1}, {1500, 1, 2}};
    for (const auto& c : cases) {
        SensorFrame f = frame16(96 / c.bin, 96 / c.bin);
        f.sensorWidth = f.sensorHeight = 96;
        f.bin = c.bin;
        f.exposureUs = c.exposureUs;
        f.gain = c.gain;
        const double k = c.gain * 65535 / m.fullWellE;
        const Stats s = stats(render(v, f, m), f);
        const double want = (k * (s.mean - m.black8 * 256) + k * k * m.readNoiseE * m.readNoiseE) / (c.bin * c.bin);
        EXPECT_NEAR(s.variance, want, want * 0.08) << c.exposureUs << " us, gain " << c.gain << ", bin " << c.bin;
    }
}

// Mean squared difference of neighbours: falls as the image blurs.
double sharpness(const std::vector<uint16_t>& s, uint32_t w, uint32_t h)
{
    double sum = 0;
    for (uint32_t y = 0; y + 1 < h; ++y)
        for (uint32_t x = 0; x + 1 < w; ++x) {
            const double dx = double(s[y * w + x + 1]) - s[y * w + x], dy = double(s[(y + 1) * w + x]) - s[y * w + x];
            sum += dx * dx + dy * dy;
        }
    return sum / double((w - 1) * (h - 1));
}

TEST(ScenePhysics, DefocusLowersSharpness)
{
    View v;
    v.stageX = 8000;
    v.stageY = 8400;
    const double depth = Scene::shared(1)->specimen().depthUm(v.stageX, v.stageY);
    SensorFrame f = frame16(256, 256);
    f.noise = false;
    f.exposureUs = 3000;
    const SensorModel m = quiet();
    double last = 0;
    for (double off : {0.0, 1.5, 3.0, 6.0, 12.0}) {
        v.focusUm = depth - off;
        const double s = sharpness(render(v, f, m), f.width, f.height);
        v.focusUm = depth + off;
        const double above = sharpness(render(v, f, m), f.width, f.height);
        if (off > 0) {
            EXPECT_LT(s, last * 0.8) << off << " um below";
            EXPECT_NEAR(above, s, s * 0.15) << "defocus is symmetric, " << off << " um";
        }
        last = s;
    }
}

TEST(ScenePhysics, CalibrationPatchesComeOutAtTheirKnownValues)
{
    // Noise off, no vignetting: each patch's filter colours stand to those of
    // the clear wedge step as its transmittance says, whatever the light.
    const CalibrationTarget& t = target();
    const size_t clear = t.wedgeSteps - 1;
    ASSERT_EQ(t.patches[clear].rgb[1], 1.0f);
    const SensorModel m = quiet();
    SensorFrame f = frame16(96, 96, 1);
    f.noise = false;
    f.exposureUs = 6000;
    auto colours = [&](size_t patch, double kelvin) {
        View v = onPatch(patch);
        v.colourTempK = kelvin;
        const auto s = render(v, f, m);
        std::array<double, 3> c;
        for (int ch = 0; ch < 3; ++ch) c[size_t(ch)] = stats(s, f, ch).mean - m.black8 * 256;
        return c;
    };
    for (double kelvin : {3200.0, 6500.0}) {
        const auto white = colours(clear, kelvin);
        for (size_t i = 0; i < t.patches.size(); ++i) {
            const auto c = colours(i, kelvin);
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(c[size_t(ch)] / white[size_t(ch)], t.patches[i].rgb[size_t(ch)], 0.002)
                    << "patch " << i << " channel " << ch << " at " << kelvin << " K";
        }
    }
    // The light's colour casts the raw colours: warm light is red, cool light bluer.
    const auto warm = colours(clear, 3200), cool = colours(clear, 6500);
    EXPECT_GT(warm[0] / warm[2], 2.0);
    EXPECT_LT(cool[0] / cool[2], 1.3);
}

TEST(ScenePhysics, DarkFrameShowsDarkCurrentColumnsAndHotPixels)
{
    View v;
    v.light = 0;
    SensorModel m;
    m.readNoiseE = 0;
    m.fpnSigma8 = 0;
    SensorFrame f = frame16(512, 256);
    f.noise = false;
    const double black = m.black8 * 256, k = 65535 / m.fullWellE;
    // Dark current grows with exposure and doubles every darkDoublingC degrees.
    const struct {
        double exposureUs, celsius;
    } cases[] = {{1e6, 25}, {2e6, 25}, {1e6, 25 + 6.5}, {1e6, 25 - 13}};
    for (const auto& c : cases) {
        f.exposureUs = c.exposureUs;
        f.temperatureC = c.celsius;
        const auto s = render(v, f, m);
        std::vector<double> sorted(s.begin(), s.end());
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const double want = m.darkEPerS * c.exposureUs * 1e-6 * std::exp2((c.celsius - 25) / m.darkDoublingC) * k;
        EXPECT_NEAR(sorted[sorted.size() / 2] - black, want, want * 0.05 + 2) << c.exposureUs << " us at " << c.celsius;
    }
    // Columns carry offsets of their own; rows do not.
    m.fpnSigma8 = 0.35;
    f.exposureUs = 1000;
    f.temperatureC = 25;
    const auto s = render(v, f, m);
    auto spread = [](const std::vector<double>& v) {
        double mean = 0, var = 0;
        for (double x : v) mean += x / double(v.size());
        for (double x : v) var += (x - mean) * (x - mean) / double(v.size());
        return std::sqrt(var);
    };
    std::vector<double> cols(f.width, 0), rows(f.height, 0);
    for (uint32_t y = 0; y < f.height; ++y)
        for (uint32_t x = 0; x < f.width; ++x) {
            cols[x] += s[y * f.width + x] / double(f.height);
            rows[y] += s[y * f.width + x] / double(f.width);
        }
    const double sigma = m.fpnSigma8 * 256;
    EXPECT_NEAR(spread(cols), sigma, sigma * 0.15);
    EXPECT_LT(spread(rows), sigma * 0.1);
    // Hot pixels: few, far above the rest after a long exposure, and always the same ones.
    m.hotFraction = 1e-3;
    f.exposureUs = 1e5;
    auto hot = [&] {
        std::vector<size_t> at;
        const auto d = render(v, f, m);
        for (size_t i = 0; i < d.size(); ++i)
            if (d[i] > black + 1000) at.push_back(i);
        return at;
    };
    const auto first = hot();
    EXPECT_NEAR(double(first.size()), 1e-3 * f.width * f.height, 40);
    f.frame = 7;
    EXPECT_EQ(hot(), first);
}

TEST(ScenePhysics, VignettingDimsTheCorners)
{
    // Small regions at the centre and in a corner of a large sensor, both
    // looking at clear glass: the corner gets 1 - a r^2 of the light.
    View v;
    v.stageX = 3000;
    v.stageY = 15000;
    SensorModel m = quiet();
    m.vignetting = 0.3;
    SensorFrame f = frame16(32, 32);
    f.sensorWidth = 4000;
    f.sensorHeight = 3000;
    f.noise = false;
    f.exposureUs = 3000;
    auto signal = [&](uint32_t x, uint32_t y) {
        f.x = x;
        f.y = y;
        return stats(render(v, f, m), f).mean - m.black8 * 256;
    };
    double want = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const double dx = x + 0.5 - 2000, dy = y + 0.5 - 1500;
            want += (1 - 0.3 * (dx * dx + dy * dy) / (2000.0 * 2000 + 1500.0 * 1500)) / 1024;
        }
    EXPECT_NEAR(signal(0, 0) / signal(2000 - 16, 1500 - 16), want, 0.002);
}

TEST(ScenePhysics, SeedAndPositionFixEveryByte)
{
    View v;
    v.stageX = 6000.5;
    v.stageY = 9000.25;
    SensorFrame f;
    f.width = f.sensorWidth = 300;
    f.height = f.sensorHeight = 200;
    f.cfa = 2;
    f.frame = 3;
    std::vector<uint8_t> a(frameBytes(f)), b(a.size());
    ASSERT_TRUE(renderFrame(*Scene::shared(1), v, f, SensorModel{}, a.data()));
    // A scene of its own, with nothing cached yet, gives the same bytes, and
    // so does one whose cache keeps a single tile.
    Scene fresh(1);
    ASSERT_TRUE(renderFrame(fresh, v, f, SensorModel{}, b.data()));
    EXPECT_EQ(a, b);
    Scene forgetful(1, 1);
    v.focusUm = 4;
    ASSERT_TRUE(renderFrame(forgetful, v, f, SensorModel{}, b.data()));
    ASSERT_TRUE(renderFrame(fresh, v, f, SensorModel{}, a.data()));
    EXPECT_EQ(a, b);
    EXPECT_EQ(forgetful.cachedTiles(), 2u); // one of each kind
    // Another frame differs by its noise only; another seed is another slide.
    f.frame = 4;
    ASSERT_TRUE(renderFrame(fresh, v, f, SensorModel{}, b.data()));
    EXPECT_NE(a, b);
    f.frame = 3;
    Scene other(2);
    ASSERT_TRUE(renderFrame(other, v, f, SensorModel{}, b.data()));
    EXPECT_NE(a, b);
}

TEST(ScenePhysics, RegionsAndStageMovesShowTheSamePixels)
{
    // A region is the same pixels as the full frame there, noise included,
    // and moving the stage by whole pixels moves the picture by as many.
    View v;
    SensorFrame full;
    full.width = full.sensorWidth = 400;
    full.height = full.sensorHeight = 300;
    full.cfa = 0;
    const SensorModel m;
    std::vector<uint8_t> whole(frameBytes(full));
    ASSERT_TRUE(renderFrame(*Scene::shared(1), v, full, m, whole.data()));
    SensorFrame roi = full;
    roi.x = 100;
    roi.y = 60;
    roi.width = 120;
    roi.height = 80;
    std::vector<uint8_t> part(frameBytes(roi));
    ASSERT_TRUE(renderFrame(*Scene::shared(1), v, roi, m, part.data()));
    for (uint32_t y = 0; y < roi.height; ++y)
        for (uint32_t x = 0; x < roi.width; ++x)
            ASSERT_EQ(part[y * roi.width + x], whole[(y + roi.y) * full.width + x + roi.x]) << x << "," << y;

    SensorModel flat = quiet();
    SensorFrame f = full;
    f.noise = false;
    f.cfa = -1;
    std::vector<uint8_t> before(frameBytes(f)), after(before.size());
    ASSERT_TRUE(renderFrame(*Scene::shared(1), v, f, flat, before.data()));
    v.stageX += 37;
    v.stageY -= 12;
    ASSERT_TRUE(renderFrame(*Scene::shared(1), v, f, flat, after.data()));
    for (uint32_t y = 12; y < f.height; ++y)
        for (uint32_t x = 0; x + 37 < f.width; ++x)
            ASSERT_EQ(after[y * f.width + x], before[(y - 12) * f.width + x + 37]) << x << "," << y;
}

TEST(ScenePhysics, PackedAndColourFormatsCarryTheSameSamples)
{
    View v;
    SensorFrame f;
    f.width = f.sensorWidth = 64;
    f.height = f.sensorHeight = 8;
    f.cfa = 3;
    f.format = PixelFormat::Raw16;
    for (uint8_t depth : {10, 12}) {
        f.bitDepth = depth;
        f.format = PixelFormat::Raw16;
        std::vector<uint8_t> plain(frameBytes(f));
        ASSERT_TRUE(renderFrame(*Scene::shared(1), v, f, SensorModel{}, plain.data()));
        f.format = depth == 10 ? PixelFormat::Raw10Packed : PixelFormat::Raw12Packed;
        std::vector<uint8_t> packed(frameBytes(f));
        EXPECT_EQ(packed.size() % 16, 0u);
        ASSERT_TRUE(renderFrame(*Scene::shared(1), v, f, SensorModel{}, packed.data()));
        for (size_t i = 0; i < size_t(f.width) * f.height; ++i) {
            uint16_t s;
            if (depth == 10) {
                const uint8_t* g = &packed[i / 4 * 5];
                const uint64_t bits = uint64_t(g[0]) << 32 | uint64_t(g[1]) << 24 | uint64_t(g[2]) << 16 | uint64_t(g[3]) << 8 | g[4];
                s = uint16_t(bits >> (10 * (i % 4)) & 0x3FF);
            } else {
                const uint8_t* g = &packed[i / 2 * 3];
                s = i % 2 ? uint16_t(g[2] << 4 | g[1] >> 4) : uint16_t((g[1] & 0x0F) << 8 | g[0]);
            }
            ASSERT_EQ(s, plain[2 * i] | plain[2 * i + 1] << 8) << "depth " << int(depth) << " sample " << i;
        }
    }
    f.cfa = -1;
    f.bitDepth = 8;
    f.format = PixelFormat::Rgb24;
    std::vector<uint8_t> rgb(frameBytes(f)), bgr(rgb.size());
    ASSERT_TRUE(renderFrame(*Scene::shared(1), v, f, SensorModel{}, rgb.data()));
    f.format = PixelFormat::Bgr24;
    ASSERT_TRUE(renderFrame(*Scene::shared(1), v, f, SensorModel{}, bgr.data()));
    for (size_t i = 0; i < rgb.size(); i += 3) ASSERT_EQ(rgb[i], bgr[i + 2]);

    // Frames that cannot be rendered: nothing is written.
    const struct {
        uint8_t depth;
        PixelFormat format;
        int cfa;
        uint32_t width;
    } bad[] = {{12, PixelFormat::Raw8, -1, 8}, {17, PixelFormat::Raw16, -1, 8}, {8, PixelFormat::Rgb24, 1, 8},
               {10, PixelFormat::Raw12Packed, -1, 8}, {8, PixelFormat::Raw8, -1, 0}};
    for (const auto& c : bad) {
        f.bitDepth = c.depth;
        f.format = c.format;
        f.cfa = c.cfa;
        f.width = c.width;
        std::vector<uint8_t> out(64 * 8 * 3, 0xAB);
        EXPECT_FALSE(renderFrame(*Scene::shared(1), v, f, SensorModel{}, out.data())) << int(c.depth);
        EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0xAB));
    }
}

} // namespace
