#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "platform/ipp/IppGauss.h"

using namespace zedra::plat::ipp;

TEST(IppGauss, RefusesWhatItCannotFilter) {
    std::unique_ptr<GaussianSpec> spec;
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
            const int32_t rows = first == 11 ? h - 11 : (first == 0 ? 5 : 6);
            ASSERT_EQ(spec16->apply16u(img.data(), step16, bands.data() + size_t(first) * step, step16, first, rows,
                                       b16.data()),
                      kOk);
        }
        EXPECT_EQ(bands, whole) << channels << " channels";
    }
}

// The vector bodies give the plain loops' values at every level the
// processor has, for row lengths that leave tails and every kernel size the
// sharpening uses.
TEST(IppGauss, VectorBodiesMatchThePlainLoops) {
    const int32_t saved = cpuLevel();
    std::mt19937 rng(11);
    for (int32_t channels : {1, 3, 4})
        for (int32_t k : {3, 5, 9, 21})
            for (int32_t bits : {8, 16}) {
                const int32_t w = 53, h = 23, n = w * channels;
                const float sigma = (float(k - 1) * 0.5f - 1) * 0.3f + 0.8f;
                std::unique_ptr<GaussianSpec> spec;
                ASSERT_EQ(GaussianSpec::create(k, sigma, bits, channels, {w, h}, spec), kOk);
                std::vector<uint8_t> buffer(spec->bufferSize());
                std::vector<uint16_t> img(size_t(n) * h);
                for (auto& v : img) v = uint16_t(bits == 8 ? rng() & 0xFF : rng() & 0xFFFF);
                const std::vector<uint8_t> img8(img.begin(), img.end());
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
                for (int32_t level = 1; level <= saved; ++level)
                    EXPECT_EQ(run(level), plain) << "level " << level << " channels " << channels << " k " << k
                                                 << " bits " << bits;
            }
    setCpuLevel(saved);
}
