// Defect pixels of a raw frame take the mean of the neighbours their entry
// names; neighbours and pixels outside the frame are left out.
#include "sdk/core/DefectRepair.h"
#include "sdk/core/DefectTable.h"
#include <gtest/gtest.h>
#include <vector>

namespace zedra::test {
namespace {

DefectEntry entry(int16_t x, int16_t y, std::initializer_list<std::pair<int8_t, int8_t>> around)
{
    DefectEntry e;
    e.x = x;
    e.y = y;
    for (const auto& [dx, dy] : around) {
        e.dx[e.kind] = dx;
        e.dy[e.kind] = dy;
        ++e.kind;
    }
    return e;
}

TEST(DefectRepair, ListedPixelsTakeTheirNeighboursMean)
{
    constexpr uint32_t w = 8, h = 6;
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        std::vector<uint16_t> px(w * h);
        for (uint32_t i = 0; i < w * h; ++i) px[i] = uint16_t(wide ? 1000 + i * 10 : i * 3);
        std::vector<uint8_t> frame(w * h * (wide ? 2 : 1));
        for (uint32_t i = 0; i < w * h; ++i) {
            if (wide) reinterpret_cast<uint16_t*>(frame.data())[i] = px[i];
            else frame[i] = uint8_t(px[i]);
        }
        DefectList list;
        list.entries = {
            entry(3, 2, {{-2, 0}, {2, 0}}),                  // two neighbours on the row
            entry(0, 0, {{-2, 0}, {2, 0}, {0, 2}, {0, -2}}), // corner: the two inside count
            entry(9, 1, {{-2, 0}}),                          // outside the frame: ignored
            entry(5, 5, {}),                                 // no neighbours: unchanged
        };
        repairDefects(frame.data(), w, h, wide, list);
        auto at = [&](uint32_t x, uint32_t y) -> uint32_t {
            const size_t i = size_t(y) * w + x;
            return wide ? reinterpret_cast<const uint16_t*>(frame.data())[i] : frame[i];
        };
        auto orig = [&](uint32_t x, uint32_t y) { return uint32_t(px[size_t(y) * w + x]); };
        EXPECT_EQ(at(3, 2), (orig(1, 2) + orig(5, 2) + 1) / 2);
        EXPECT_EQ(at(0, 0), (orig(2, 0) + orig(0, 2) + 1) / 2);
        EXPECT_EQ(at(5, 5), orig(5, 5));
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                if (!((x == 3 && y == 2) || (x == 0 && y == 0))) {
                    ASSERT_EQ(at(x, y), orig(x, y)) << x << "," << y;
                }
    }
}

} // namespace
} // namespace zedra::test
