// Colour frames end to end: a simulated colour camera sends its filter mosaic
// of flat colour patches, and the 24-bit image pulled through the flat
// interface must show those colours where the scene has them. The mosaic comes
// from the simulator's own pattern of the row, so a pattern code, label or
// colour table that disagrees anywhere in the library turns a patch the wrong
// colour here.
#include "../stream/StreamTestSupport.h"
#include "sim/usb/SimColourPatch.h"
#include <array>
#include <zedracam.h>

namespace zedra::test {
namespace {

using sim::SimColour;

// Channel of a colour in the 24-bit output (blue, green, red in memory).
int bgrChannel(SimColour c) { return c == SimColour::Blue ? 0 : c == SimColour::Green ? 1 : 2; }

const char* name(SimColour c) { return c == SimColour::Red ? "red" : c == SimColour::Green ? "green" : "blue"; }

class ColourFrameTest : public StreamTest {
protected:
    void TearDown() override
    {
        if (h_) Zedracam_Close(h_);
        h_ = nullptr;
        StreamTest::TearDown();
    }

    // Plugs a camera of the row and opens it through the flat interface at its
    // smallest resolution.
    void plugAndOpen(int row)
    {
        sim::SimUsbCamera::Options o;
        o.folderBase = dir_.string();
        sim_ = std::make_shared<sim::SimUsbCamera>(row, o);
        sim::plugUsb(sim_);
        h_ = Zedracam_Open(nullptr);
        ASSERT_NE(h_, nullptr);
        const int32_t n = Zedracam_get_ResolutionNumber(h_);
        ASSERT_GT(n, 0);
        ASSERT_GE(Zedracam_put_eSize(h_, uint32_t(n - 1)), 0);
        int32_t w = 0, h = 0;
        ASSERT_GE(Zedracam_get_Size(h_, &w, &h), 0);
        w_ = uint32_t(w);
        h_px_ = uint32_t(h);
        if (!sim_->sensor()) sim_->stream().setGeometry(w_, h_px_, 1);
    }

    // One frame of the scene, pulled as 24 bits with the row pitch given.
    void grab(int pattern, std::array<SimColour, 4> scene, int32_t rowPitch, std::vector<uint8_t>& out)
    {
        sim_->stream().setPixelSource(sim::colourPatchSource(pattern, w_, h_px_, scene));
        EventLog log;
        ASSERT_EQ(Zedracam_StartPullModeWithCallback(h_, &EventLog::fn, &log), ZC_S_OK);
        FrameInfoV4 info{};
        const HRESULT hr = Zedracam_WaitImageV4(h_, 5000, out.data(), 0, 24, rowPitch, &info);
        EXPECT_EQ(Zedracam_Stop(h_), ZC_S_OK);
        ASSERT_EQ(hr, ZC_S_OK);
        ASSERT_EQ(info.width, w_);
        ASSERT_EQ(info.height, h_px_);
    }

    // The pixel at (x, memory row y) shows colour c: its channel well above both others.
    static ::testing::AssertionResult shows(const std::vector<uint8_t>& img, size_t pitch, uint32_t x, uint32_t y,
                                            SimColour c)
    {
        const uint8_t* p = img.data() + size_t(y) * pitch + size_t(x) * 3;
        const int want = bgrChannel(c);
        for (int ch = 0; ch < 3; ++ch)
            if (ch != want && int(p[want]) < int(p[ch]) + 60)
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is not " << name(c)
                                                     << ": b g r = " << int(p[0]) << " " << int(p[1]) << " "
                                                     << int(p[2]);
        return ::testing::AssertionSuccess();
    }

    HZedracam h_ = nullptr;
    uint32_t h_px_ = 0;
};

// Every pattern the model table uses, on generic rows and on rows whose
// drivers program a simulated sensor.
const int kRows[] = {22, 9, 5, 7};

TEST_F(ColourFrameTest, FlatPatchKeepsItsColourForEveryPattern)
{
    std::array<bool, 4> seen{};
    for (int row : kRows) {
        SCOPED_TRACE(::testing::Message() << "row " << row);
        const int pattern = sim::simBayerPattern(row);
        ASSERT_GE(pattern, 0);
        seen[size_t(pattern)] = true;
        plugAndOpen(row);
        const size_t pitch = (size_t(w_) * 3 + 3) & ~size_t(3);
        std::vector<uint8_t> img(pitch * h_px_);
        for (SimColour c : {SimColour::Red, SimColour::Green, SimColour::Blue}) {
            SCOPED_TRACE(name(c));
            grab(pattern, {c, c, c, c}, 0, img);
            // All four sites of a 2 x 2 cell, away from the frame's borders.
            const uint32_t cx = w_ / 2 & ~1u, cy = h_px_ / 2 & ~1u;
            for (uint32_t dy = 0; dy < 2; ++dy)
                for (uint32_t dx = 0; dx < 2; ++dx) EXPECT_TRUE(shows(img, pitch, cx + dx, cy + dy, c));
        }
        Zedracam_Close(h_);
        h_ = nullptr;
        sim::unplugAll();
        sim_.reset();
    }
    EXPECT_TRUE(seen[0] && seen[1]) << "both patterns of the model table were exercised";
}

TEST_F(ColourFrameTest, QuadrantsLandInPlaceWithTheRowPitch)
{
    plugAndOpen(9);
    const int pattern = sim::simBayerPattern(9);
    const std::array<SimColour, 4> scene{SimColour::Red, SimColour::Green, SimColour::Blue, SimColour::Red};
    // A pitch with room to spare: the spare bytes of each row stay untouched.
    const size_t row = size_t(w_) * 3, pitch = row + 12;
    std::vector<uint8_t> img(pitch * h_px_, 0xEE);
    grab(pattern, scene, int32_t(pitch), img);
    // Upside-down row order is the library's default: memory row 0 is the scene's top.
    const uint32_t xs[2] = {w_ / 4, 3 * w_ / 4}, ys[2] = {h_px_ / 4, 3 * h_px_ / 4};
    for (int q = 0; q < 4; ++q) EXPECT_TRUE(shows(img, pitch, xs[q & 1], ys[q >> 1], scene[size_t(q)])) << q;
    for (uint32_t y = 0; y < h_px_; ++y)
        for (size_t i = row; i < pitch; ++i) ASSERT_EQ(img[y * pitch + i], 0xEE) << "row " << y << " byte " << i;

    // Upside down switched off before the start: memory row 0 is the scene's bottom.
    ASSERT_EQ(Zedracam_put_Option(h_, 35, 0), ZC_S_OK);
    std::vector<uint8_t> flipped(pitch * h_px_, 0xEE);
    grab(pattern, scene, int32_t(pitch), flipped);
    for (int q = 0; q < 4; ++q)
        EXPECT_TRUE(shows(flipped, pitch, xs[q & 1], h_px_ - 1 - ys[q >> 1], scene[size_t(q)])) << q;
    ASSERT_EQ(Zedracam_put_Option(h_, 35, 1), ZC_S_OK);

    // The default pitch is the row rounded up to 4 bytes, with the same image.
    const size_t def = (row + 3) & ~size_t(3);
    std::vector<uint8_t> packed(def * h_px_);
    grab(pattern, scene, 0, packed);
    for (uint32_t y = 0; y < h_px_; y += 7)
        ASSERT_TRUE(std::equal(packed.begin() + ptrdiff_t(y * def), packed.begin() + ptrdiff_t(y * def + row),
                               img.begin() + ptrdiff_t(y * pitch)))
            << "row " << y;
}

} // namespace
} // namespace zedra::test
