// Packed frames reach the defect repair once unpacked: whole, as 16-bit
// samples, before the region is cut and the samples are scaled.
#include "sdk/core/RawPrepare.h"
#include "sdk/pipeline/RawUnpack.h"

#include <gtest/gtest.h>

#include <vector>

namespace zedra::test {
namespace {

struct Seen {
    int calls = 0;
    uint8_t format = 0;
    uint32_t w = 0, h = 0;
    std::vector<uint16_t> samples;
};

TEST(PackedRepair, RunsOnTheUnpackedWholeFrame)
{
    const uint32_t w = 16, h = 8;
    for (uint8_t packed : {uint8_t(12), uint8_t(19)}) {
        SCOPED_TRACE(int(packed));
        std::vector<uint8_t> f(size_t(w) * h * 2 + 64, 0);
        for (size_t i = 0; i < size_t(w) * h; ++i) f[i] = uint8_t(i * 13);
        std::vector<uint16_t> plain(size_t(w) * h);
        ASSERT_TRUE(ReadRawSamples(f.data(), packed, w, h, plain.data()));

        Seen seen;
        RawPrepSettings s;
        s.roiX = 4, s.roiY = 2, s.roiW = 8, s.roiH = 4;
        s.scale16 = true;
        s.afterUnpackCtx = &seen;
        s.afterUnpack = [](void* ctx, uint8_t* data, uint32_t fw, uint32_t fh, uint8_t format) {
            auto* out = static_cast<Seen*>(ctx);
            ++out->calls;
            out->format = format;
            out->w = fw, out->h = fh;
            const auto* p = reinterpret_cast<const uint16_t*>(data);
            out->samples.assign(p, p + size_t(fw) * fh);
        };
        const RawPrepResult r = prepareRawFrame(f.data(), w, h, packed, s);
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(seen.format, r.pixelFormat);
        EXPECT_EQ(seen.w, w);
        EXPECT_EQ(seen.h, h);
        EXPECT_EQ(seen.samples, plain) << "unpacked, not yet cut or scaled";
        EXPECT_TRUE(r.cropped);

        // Frames that come unpacked had their repair on the grab thread.
        seen = Seen{};
        prepareRawFrame(f.data(), w, h, 2, s);
        EXPECT_EQ(seen.calls, 0);
    }
}

} // namespace
} // namespace zedra::test
