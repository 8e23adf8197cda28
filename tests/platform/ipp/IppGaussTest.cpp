/*
 * Checks the Gaussian filter in three ways: against properties any such filter must have, against
 * a slow reference computed here, and against itself at different CPU levels. A spec is created
 * for one kernel, depth, channel count and region, then applied with a caller's buffer of the size
 * it reports. Row steps are in bytes, while the test vectors are indexed in samples, so 16-bit
 * calls double the step. The tests that change the CPU level put the saved one back at their end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "platform/ipp/IppGauss.h"

using namespace zedra::plat::ipp;

TEST(IppGauss, RefusesWhatItCannotFilter) {
    std::unique_ptr<GaussianSpec> spec;
    // One argument is wrong in each call: a region 4 wide is narrower than the 5 taps, a kernel of
    // 4 has no centre tap, and 12 is not an accepted depth.
    EXPECT_EQ(GaussianSpec::create(5, 1.1f, 8, 3, {4, 10}, spec), kSizeErr);
    EXPECT_EQ(GaussianSpec::create(4, 1.1f, 8, 3, {40, 10}, spec), kBadArg);
    EXPECT_EQ(GaussianSpec::create(5, 1.1f, 12, 3, {40, 10}, spec), kBadArg);
    EXPECT_FALSE(spec);
}

// A flat image stays flat up to the edges, and bands filtered apart (each
// with its own buffer) give the bytes of the whole image in one call.
TEST(IppGauss, FlatStaysFlatAndBandsMatchTheWhole) {
    for (int32_t channels : {1, 3, 4}) {
        const int32_t w = 29, h = 17, k = 7;
        const int32_t step = w * channels;
        std::unique_ptr<GaussianSpec> spec;
        ASSERT_EQ(GaussianSpec::create(k, 1.4f, 8, channels, {w, h}, spec), kOk);
        std::vector<uint8_t> buffer(spec->bufferSize()), buffer2(spec->bufferSize());
        std::vector<uint8_t> flat(size_t(step) * h, 201), out(flat.size(), 0);
        ASSERT_EQ(spec->apply8u(flat.data(), step, out.data(), step, 0, h, buffer.data()), kOk);
        EXPECT_EQ(out, flat);

        // A fixed seed per channel count makes a failing image come back on the next run.
        std::mt19937 rng(static_cast<uint32_t>(channels));
        std::vector<uint16_t> img(size_t(step) * h);
        for (auto& v : img) v = uint16_t(rng() & 0xFFFF);
        std::unique_ptr<GaussianSpec> spec16;
        ASSERT_EQ(GaussianSpec::create(k, 1.4f, 16, channels, {w, h}, spec16), kOk);
        std::vector<uint8_t> b16(spec16->bufferSize());
        std::vector<uint16_t> whole(img.size()), bands(img.size());
        const int32_t step16 = step * 2;
        ASSERT_EQ(spec16->apply16u(img.data(), step16, whole.data(), step16, 0, h, b16.data()), kOk);
        for (int32_t first : {0, 5, 11}) {
            // The bands are rows 0 to 4, 5 to 10 and 11 to 16: 5 + 6 + 6 = 17, so each row is
            // written once.
            const int32_t rows = first == 11 ? h - 11 : (first == 0 ? 5 : 6);
            // The source stays at the top of the image while the destination moves to the band's
            // first row. The filter can then read the rows beyond a band's edges, which the match
            // with the whole image depends on.
            ASSERT_EQ(spec16->apply16u(img.data(), step16, bands.data() + size_t(first) * step, step16, first, rows,
                                       b16.data()),
                      kOk);
        }
        EXPECT_EQ(bands, whole) << channels << " channels";
    }
}

// The documented arithmetic, sample by sample, with the edges clamped: the
// filter gives it at every level, at the row ends (where the taps reach
// beyond the row) too, down to the narrowest region.
TEST(IppGauss, GivesTheDocumentedSumsUpToTheEdges) {
    // The level is set outside the spec, so the one found here serves both as the highest to try
    // and as the one to restore.
    const int32_t saved = cpuLevel();
    std::mt19937 rng(5);
    for (int32_t channels : {1, 3, 4})
        for (int32_t k : {3, 5, 9})
            for (int32_t w : {k, k + 1, 40}) {
                // With h = k + 2, just three rows have all their vertical taps inside the image;
                // the others exercise the clamping.
                const int32_t h = k + 2, r = k / 2, n = w * channels;
                // The width follows from the kernel size: k = 3 gives 0.8, k = 5 gives 1.1 and k =
                // 9 gives 1.7.
                const float sigma = (float(k - 1) * 0.5f - 1) * 0.3f + 0.8f;
                std::vector<float> f(size_t(k), 0.f);
                float sum = 0;
                for (int32_t t = 0; t < k; ++t) sum += f[size_t(t)] = std::exp(-float((t - r) * (t - r)) / (2 * sigma * sigma));
                std::vector<uint32_t> q(static_cast<size_t>(k));
                uint32_t total = 0;
                for (int32_t t = 0; t < k; ++t) total += q[size_t(t)] = uint32_t(std::lround(f[size_t(t)] / sum * 256));
                // The weights must sum to 256 or a flat image would change, so the centre takes
                // the rounding error. For k = 5 they round to 18, 63, 95, 63, 18, in all 257, and
                // the centre becomes 94. The unsigned difference wraps, and the addition wraps it
                // back.
                q[size_t(r)] += 256 - total;
                std::vector<uint8_t> img(size_t(n) * h);
                for (auto& v : img) v = uint8_t(rng());
                auto at = [&](int32_t x, int32_t y, int32_t c) {
                    return uint32_t(img[size_t(std::clamp(y, 0, h - 1)) * n + size_t(std::clamp(x, 0, w - 1)) * channels + c]);
                };
                std::vector<uint8_t> want(img.size());
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x)
                        for (int32_t c = 0; c < channels; ++c) {
                            uint32_t v = 0;
                            for (int32_t ty = 0; ty < k; ++ty) {
                                uint32_t hs = 0;
                                for (int32_t tx = 0; tx < k; ++tx) hs += q[size_t(tx)] * at(x + tx - r, y + ty - r, c);
                                // The row sum keeps full precision, and each vertical product
                                // drops its low 8 bits before it is added; shifting once after the
                                // loop could give other bytes. A flat 201 has hs = 51456, adds 201
                                // * q per tap and ends at 201 * 256, which rounds back to 201.
                                v += (hs * q[size_t(ty)]) >> 8;
                            }
                            want[size_t(y) * n + size_t(x) * channels + c] = uint8_t((v + 128) >> 8);
                        }
                std::unique_ptr<GaussianSpec> spec;
                ASSERT_EQ(GaussianSpec::create(k, sigma, 8, channels, {w, h}, spec), kOk);
                std::vector<uint8_t> buffer(spec->bufferSize());
                // The same spec and buffer serve every level, so neither may depend on the level
                // in force when they were made.
                for (int32_t level = 0; level <= saved; ++level) {
                    setCpuLevel(level);
                    std::vector<uint8_t> out(img.size());
                    ASSERT_EQ(spec->apply8u(img.data(), n, out.data(), n, 0, h, buffer.data()), kOk);
                    EXPECT_EQ(out, want) << "level " << level << " channels " << channels << " k " << k << " w " << w;
                }
            }
    setCpuLevel(saved);
}

// The vector bodies give the plain loops' values at every level the
// processor has, for row lengths that leave tails and every kernel size the
// sharpening uses.
TEST(IppGauss, VectorBodiesMatchThePlainLoops) {
    const int32_t saved = cpuLevel();
    std::mt19937 rng(11);
    for (int32_t channels : {1, 3, 4})
        for (int32_t k : {3, 5, 7, 9, 21})
            for (int32_t bits : {8, 16}) {
                // Rows of 53, 159 and 212 samples are multiples of neither 8 nor 16.
                const int32_t w = 53, h = 23, n = w * channels;
                const float sigma = (float(k - 1) * 0.5f - 1) * 0.3f + 0.8f;
                std::unique_ptr<GaussianSpec> spec;
                ASSERT_EQ(GaussianSpec::create(k, sigma, bits, channels, {w, h}, spec), kOk);
                std::vector<uint8_t> buffer(spec->bufferSize());
                std::vector<uint16_t> img(size_t(n) * h);
                // For 8 bits the values are masked first, so the narrowing copy into img8 loses
                // nothing.
                for (auto& v : img) v = uint16_t(bits == 8 ? rng() & 0xFF : rng() & 0xFFFF);
                const std::vector<uint8_t> img8(img.begin(), img.end());
                // Filters the whole image at one level and returns the samples widened to 16 bits,
                // so both depths share one comparison.
                auto run = [&](int32_t level) {
                    setCpuLevel(level);
                    std::vector<uint16_t> out(img.size());
                    if (bits == 8) {
                        std::vector<uint8_t> out8(img.size());
                        EXPECT_EQ(spec->apply8u(img8.data(), n, out8.data(), n, 0, h, buffer.data()), kOk);
                        out.assign(out8.begin(), out8.end());
                    } else {
                        EXPECT_EQ(spec->apply16u(img.data(), 2 * n, out.data(), 2 * n, 0, h, buffer.data()), kOk);
                    }
                    return out;
                };
                const auto plain = run(0);
                // Where the saved level is 0 there is nothing to compare, and the loop does not
                // run.
                for (int32_t level = 1; level <= saved; ++level)
                    EXPECT_EQ(run(level), plain) << "level " << level << " channels " << channels << " k " << k
                                                 << " bits " << bits;
            }
    setCpuLevel(saved);
}
