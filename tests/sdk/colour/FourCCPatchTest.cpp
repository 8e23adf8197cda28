// Pattern codes and their FourCC labels: every code's label, read off the
// simulator's own mosaic, must be the label the library gives the code, and a
// flat patch mosaicked in that code and demosaiced under that label through
// the flat interface must keep its colour at every site of a cell.
#include "sdk/pipeline/BayerPattern.h"
#include "sim/usb/SimColourPatch.h"
#include <gtest/gtest.h>
#include <vector>
#include <zedracam.h>

namespace zedra::test {
namespace {

using sim::SimColour;

// The FourCC the simulator's mosaic of a code spells: the colours of the
// top-left cell, row by row, found by which site each colour lights.
uint32_t labelOf(int pattern)
{
    char cell[4] = {'?', '?', '?', '?'};
    for (auto [c, letter] : {std::pair{SimColour::Red, 'R'}, {SimColour::Green, 'G'}, {SimColour::Blue, 'B'}}) {
        const auto src = sim::colourPatchSource(pattern, 2, 2, {c, c, c, c});
        for (uint32_t i = 0; i < 4; ++i)
            if (src(0, i) == sim::kPatchLit) cell[i] = letter;
    }
    return fourCC(cell[0], cell[1], cell[2], cell[3]);
}

TEST(FourCCPatch, LabelsAndDemosaicAgreeWithTheMosaicOfEveryCode)
{
    constexpr int32_t w = 16, h = 12;
    const size_t pitch = (w * 3 + 3) & ~3;
    for (int pattern = 0; pattern < 4; ++pattern) {
        const uint32_t label = labelOf(pattern);
        SCOPED_TRACE(::testing::Message() << "pattern " << pattern << " label "
                                          << std::string(reinterpret_cast<const char*>(&label), 4));
        EXPECT_EQ(bayerFourCC(uint32_t(pattern)), label);
        EXPECT_EQ(bayerPatternOf(label), uint32_t(pattern));
        for (SimColour c : {SimColour::Red, SimColour::Green, SimColour::Blue}) {
            const auto src = sim::colourPatchSource(pattern, w, h, {c, c, c, c});
            std::vector<uint8_t> raw(size_t(w) * h), out(pitch * h);
            for (uint32_t i = 0; i < raw.size(); ++i) raw[i] = src(0, i);
            ASSERT_EQ(Zedracam_deBayer(label, w, h, raw.data(), out.data(), 8), ZC_S_OK);
            const int want = c == SimColour::Blue ? 0 : c == SimColour::Green ? 1 : 2; // b g r in memory
            for (uint32_t y = 4; y < 6; ++y)
                for (uint32_t x = 6; x < 8; ++x) {
                    const uint8_t* p = out.data() + y * pitch + x * 3;
                    for (int ch = 0; ch < 3; ++ch)
                        EXPECT_EQ(p[ch], ch == want ? sim::kPatchLit : sim::kPatchDark)
                            << "colour " << int(c) << " at (" << x << ", " << y << ") channel " << ch;
                }
        }
    }
}

} // namespace
} // namespace zedra::test
