// Defect-pixel correction in the engine: the list built for a frame
// rectangle from the camera's table, and the repairs it drives.
#include "sdk/runtime/ProcessConfig.h"
#include "sdk/pipeline/PlDefect.h"
#include "sdk/pipeline/PlEngine.h"
#include "sdk/pipeline/PlGrabSteps.h"
#include "sdk/pipeline/PlStages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

namespace zedra::test {
namespace {

// With no kind given, the entry is 0, for which CalDefect works out the neighbours itself. Kinds
// 1, 3 and 4 in these tests carry their own offsets, passed here as (dx, dy) pairs.
DefectEntry px(int16_t x, int16_t y, uint8_t kind = 0, std::initializer_list<std::pair<int8_t, int8_t>> n = {})
{
    DefectEntry e;
    e.x = x;
    e.y = y;
    e.kind = kind;
    int i = 0;
    for (auto [dx, dy] : n) {
        e.dx[i] = dx;
        e.dy[i] = dy;
        ++i;
    }
    return e;
}

// A segment reuses the coordinate fields: x and y hold its first and last position, both included,
// and the line is stored apart. Kind 6 runs along a row, so the line is a row number; kind 7 runs
// down a column.
DefectEntry segment(uint8_t kind, int16_t first, int16_t last, int16_t line)
{
    DefectEntry e;
    e.x = first;
    e.y = last;
    e.kind = kind;
    setSegmentLine(e, line);
    return e;
}

// The defaults select slot defects[0][0] of the engine; raw is the first index there and idx the
// second.
DefectList table(std::vector<DefectEntry> entries, uint16_t idx = 0, uint8_t raw = 0)
{
    DefectList t;
    t.idx = idx;
    t.raw = raw;
    // Taken before the move below, which gives the vector's contents away.
    t.count = int32_t(entries.size());
    t.entries = std::move(entries);
    return t;
}

// Only the first count entries belong to the list, so the vector's own size is not consulted.
std::vector<DefectEntry> built(const DefectList& l) { return {l.entries.begin(), l.entries.begin() + l.count}; }

// Neighbours are compared by position, so their order matters. An empty n leaves them unchecked,
// as for kind 5, the interior pixel with all four.
void expectEntry(const DefectEntry& e, int x, int y, int kind, std::vector<std::pair<int, int>> n = {})
{
    EXPECT_EQ(e.x, x);
    EXPECT_EQ(e.y, y);
    EXPECT_EQ(e.kind, kind);
    for (size_t i = 0; i < n.size(); ++i) {
        EXPECT_EQ(e.dx[i], n[i].first) << "neighbour " << i;
        EXPECT_EQ(e.dy[i], n[i].second) << "neighbour " << i;
    }
}

TEST(CalDefect, SinglePixelsGetNeighboursThatStayInTheFrame)
{
    DefectList bayer;
    // The last argument is the neighbour distance: 2 reaches the same colour in a Bayer frame. For
    // (1, 1) left and up would be -1, so two neighbours remain; (5, 5) keeps all four and becomes
    // kind 5.
    CalDefect(bayer, table({px(0, 0), px(1, 1), px(5, 5)}), 20, 10, nullptr, 2);
    auto b = built(bayer);
    ASSERT_EQ(b.size(), 3u);
    expectEntry(b[0], 0, 0, 2, {{2, 0}, {0, 2}});
    expectEntry(b[1], 1, 1, 2, {{2, 0}, {0, 2}});
    expectEntry(b[2], 5, 5, 5);

    DefectList mono;
    // An entry that brings its own offsets is filtered too: at (0, 0) left and up fall outside, so
    // kind 4 shrinks to kind 2.
    const DefectEntry four = px(0, 0, 4, {{-1, 0}, {1, 0}, {0, -1}, {0, 1}});
    CalDefect(mono, table({px(18, 0), px(1, 1), four, px(19, 9), px(0, 9), px(20, 3), px(-1, 0)}), 20, 10, nullptr, 1);
    auto m = built(mono);
    ASSERT_EQ(m.size(), 5u) << "pixels outside the frame are dropped";
    expectEntry(m[0], 18, 0, 3, {{-1, 0}, {1, 0}, {0, 1}});
    expectEntry(m[1], 1, 1, 5);
    expectEntry(m[2], 0, 0, 2, {{1, 0}, {0, 1}});
    expectEntry(m[3], 19, 9, 2, {{-1, 0}, {0, -1}});
    expectEntry(m[4], 0, 9, 2, {{0, -1}, {1, 0}});
}

TEST(CalDefect, SegmentsAreClampedAndOtherKindsDropped)
{
    DefectList l;
    // Rows 3 to 15 end at 9 in a frame 10 high, and columns -4 to 30 become 0 to 19. The segment
    // from 5 to 5 is dropped, as is the one on row 10, just below the frame. Kind 5 is a result of
    // CalDefect and is not accepted as input.
    CalDefect(l,
              table({segment(7, 3, 15, 4), segment(7, 5, 5, 4), segment(6, -4, 30, 2), segment(6, 0, 5, 10),
                     px(2, 2, 5), px(3, 3, 8)}),
              20, 10, nullptr, 1);
    auto e = built(l);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].kind, 7);
    EXPECT_EQ(e[0].x, 3);
    EXPECT_EQ(e[0].y, 9) << "rows clamped to the frame";
    EXPECT_EQ(segmentLine(e[0]), 4);
    EXPECT_EQ(e[1].kind, 6);
    EXPECT_EQ(e[1].x, 0);
    EXPECT_EQ(e[1].y, 19);
    EXPECT_EQ(segmentLine(e[1]), 2);
}

TEST(CalDefect, SegmentsReachingOnePixelIntoTheFrameKeepThatPixel)
{
    DefectList l;
    // Columns 19 to 40 clamp to 19 to 19 and survive, although a segment stored with equal ends is
    // dropped: length is judged on the table's values, not on the clamped ones.
    CalDefect(l,
              table({segment(6, 19, 40, 3), segment(7, -5, 0, 6), segment(6, 20, 40, 5), segment(7, -9, -1, 2)}),
              20, 10, nullptr, 1);
    auto e = built(l);
    ASSERT_EQ(e.size(), 2u) << "segments that miss the frame are dropped";
    EXPECT_EQ(e[0].x, 19);
    EXPECT_EQ(e[0].y, 19);
    EXPECT_EQ(segmentLine(e[0]), 3);
    EXPECT_EQ(e[1].x, 0);
    EXPECT_EQ(e[1].y, 0);
    EXPECT_EQ(segmentLine(e[1]), 6);
}

TEST(CalDefect, RegionShiftsTheListAndIsRebuiltOnlyWhenItMoves)
{
    const DefectList t = table({px(100, 50), px(99, 50), px(110, 60), segment(6, 90, 130, 55)});
    const PlRect roi{100, 50, 140, 80}, other{96, 48, 140, 80};
    DefectList l;
    // Coordinates become relative to the region: columns 90 to 130 less 100 give -10 to 30,
    // clamped to 0 to 30, and row 55 becomes 5. Neighbours are limited by the region as well, so
    // (100, 50) has only two despite lying deep inside the 400 x 300 frame.
    CalDefect(l, t, 400, 300, &roi, 2);
    auto first = built(l);
    ASSERT_EQ(first.size(), 3u);
    expectEntry(first[0], 0, 0, 2, {{2, 0}, {0, 2}});
    expectEntry(first[1], 10, 10, 5);
    EXPECT_EQ(first[2].x, 0);
    EXPECT_EQ(first[2].y, 30);
    EXPECT_EQ(segmentLine(first[2]), 5);
    EXPECT_EQ(t.entries[0].x, 100) << "the camera's table is not changed";

    CalDefect(l, t, 400, 300, &other, 2);
    EXPECT_EQ(l.count, 4) << "(99, 50) lies inside the moved region";
    EXPECT_EQ(l.entries[0].x, 4);

    // Going back must leave nothing of the four-entry list behind; the byte comparison below
    // covers unused neighbour slots too.
    CalDefect(l, t, 400, 300, &roi, 2);
    auto again = built(l);
    ASSERT_EQ(again.size(), first.size());
    for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(std::memcmp(&again[i], &first[i], sizeof(DefectEntry)), 0);

    // The same rectangle reuses the list as it stands.
    l.entries[0].x = 7;
    CalDefect(l, t, 400, 300, &roi, 2);
    // A rebuild would have put 0 back here.
    EXPECT_EQ(l.entries[0].x, 7);
}

TEST(CalDefect, TinyFramesNeverGetNeighboursOutsideThem)
{
    // 2 x 2 Bayer: a corner's neighbours at distance 2 all lie outside.
    DefectList l;
    CalDefect(l, table({px(0, 0), segment(6, 0, 1, 0), segment(7, 0, 1, 1)}), 2, 2, nullptr, 2);
    ASSERT_EQ(l.count, 2);
    std::vector<uint8_t> frame{10, 20, 30, 40};
    // The segments stay listed, but row 0 would need row -2 or 2 and column 1 would need column -1
    // or 3, so the repair has nothing to read.
    DefectRepairBayerByte(l, 2, 2, frame.data(), nullptr);
    EXPECT_EQ(frame, (std::vector<uint8_t>{10, 20, 30, 40})) << "no neighbour of the same colour: left alone";
}

template <typename T> struct Engine {
    PlModelInfo model;
    std::unique_ptr<PlEngineT<T>> e = std::make_unique<PlEngineT<T>>();
    explicit Engine(uint8_t format, bool mono = false)
    {
        model.flags = mono ? uint64_t(kModelMono) : 0;
        // The engine points at the model inside this object, so an Engine has to stay where it was
        // built for as long as its engine is used.
        e->model = &model;
        e->pixelFormat = format;
        e->setting.flags = kFlagDefect;
    }
};

template <typename T> std::vector<T> ramp(int w, int h)
{
    std::vector<T> v(size_t(w) * h);
    // The squared term bends the ramp. On a straight one the mean of two opposite neighbours
    // equals the pixel between them, and a repair would not show. Sample 10 is 370 + 100 = 470, or
    // 219 in 8 bits; 16-bit samples stay below 4096.
    for (size_t i = 0; i < v.size(); ++i) v[i] = T((i * 37 + i * i % 101) % (sizeof(T) == 1 ? 251 : 4001));
    return v;
}

template <typename T> class DefectCorrect : public ::testing::Test {
protected:
    // The configuration is shared by the whole process, so a switch turned off by one test must
    // not reach the next, even when an assertion ends that test early.
    void TearDown() override { resetProcessConfig(); }
};
using SampleTypes = ::testing::Types<uint8_t, uint16_t>;
TYPED_TEST_SUITE(DefectCorrect, SampleTypes);

TYPED_TEST(DefectCorrect, EachKindIsRepairedFromItsNeighbours)
{
    using T = TypeParam;
    const uint8_t raw = sizeof(T) == 1 ? 0 : 2; // RAW8 / RAW12
    constexpr int w = 12, h = 10;
    // In the Bayer pass (9, 1) reads (7, 1), which the last segment also repairs; the expected
    // value uses the original (7, 1). The entry at (3, 4) keeps its recorded distance of 1 in both
    // passes.
    const DefectList t = table({px(5, 5), px(0, 0), px(3, 4, 3, {{-1, 0}, {1, 0}, {0, 1}}), segment(6, 2, 4, 7),
                                segment(7, 1, 3, 9), segment(6, 6, 7, 1)});
    for (bool mono : {false, true}) {
        SCOPED_TRACE(mono ? "mono" : "bayer");
        const int d = mono ? 1 : 2;
        // A new engine for each pass: table slot and rectangle are the same, so a kept list would
        // still have the other pass's neighbour distance.
        Engine<T> eng(raw, mono);
        auto f = ramp<T>(w, h);
        const auto o = f;
        auto v = [&](const std::vector<T>& s, int x, int y) { return uint32_t(s[size_t(y) * w + x]); };
        PL_DefectCorrect(eng.e.get(), &t, w, h, f.data(), nullptr);
        EXPECT_EQ(v(f, 5, 5), (v(o, 5, 5 - d) + v(o, 5, 5 + d) + v(o, 5 - d, 5) + v(o, 5 + d, 5)) >> 2);
        EXPECT_EQ(v(f, 0, 0), (v(o, d, 0) + v(o, 0, d)) / 2);
        EXPECT_EQ(v(f, 3, 4), (v(o, 2, 4) + v(o, 4, 4) + v(o, 3, 5)) / 3);
        for (int c = 2; c <= 4; ++c) EXPECT_EQ(v(f, c, 7), (v(o, c, 7 - d) + v(o, c, 7 + d)) >> 1) << c;
        for (int r = 1; r <= 3; ++r) EXPECT_EQ(v(f, 9, r), (v(o, 9 - d, r) + v(o, 9 + d, r)) >> 1) << r;
        // A row segment on row 1 of a Bayer frame has only the row below.
        for (int c = 6; c <= 7; ++c)
            EXPECT_EQ(v(f, c, 1), mono ? (v(o, c, 0) + v(o, c, 2)) >> 1 : v(o, c, 3)) << c;
        // An upper limit rather than an exact count, because a mean can equal the value it
        // replaces.
        int changed = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) changed += v(f, x, y) != v(o, x, y) ? 1 : 0;
        EXPECT_LE(changed, 14) << "only listed pixels change";
    }
}

TYPED_TEST(DefectCorrect, RegionFramesAreRepairedInTheirOwnCoordinates)
{
    using T = TypeParam;
    Engine<T> eng(sizeof(T) == 1 ? 0 : 4);
    const PlRect roi{20, 10, 30, 18}; // the frame holds 10 x 8 samples
    // (24, 14) less the region's corner (20, 10) is (4, 4). If (5, 5) were taken as a region
    // coordinate, the whole-frame comparison below would show it.
    const DefectList t = table({px(24, 14), px(5, 5)});
    auto f = ramp<T>(10, 8);
    const auto o = f;
    PL_DefectCorrect(eng.e.get(), &t, 64, 48, f.data(), &roi);
    auto v = [&](const std::vector<T>& s, int x, int y) { return uint32_t(s[size_t(y) * 10 + x]); };
    EXPECT_EQ(v(f, 4, 4), (v(o, 4, 2) + v(o, 4, 6) + v(o, 2, 4) + v(o, 6, 4)) >> 2);
    // Undoes the one expected repair so that the rest can be compared in one go.
    f[4 * 10 + 4] = o[4 * 10 + 4];
    EXPECT_EQ(f, o) << "(5, 5) lies outside the region";
    const DefectList& list = eng.e->defects[0][0];
    EXPECT_EQ(list.rect.left, 20);
    EXPECT_EQ(list.count, 1);
}

// Two switches must both be on: the engine's flag and the process-wide enableDefect. Each is
// turned off in turn, then both are on.
TYPED_TEST(DefectCorrect, SwitchesLeaveFramesAndListsAlone)
{
    using T = TypeParam;
    Engine<T> eng(sizeof(T) == 1 ? 0 : 2);
    const DefectList t = table({px(5, 5)}, 3, 1);
    auto f = ramp<T>(12, 10);
    f[5 * 12 + 5] = 0; // a dark pixel among brighter ones
    const auto o = f;

    PL_SetDefectEnable(eng.e.get(), 0);
    EXPECT_FALSE(eng.e->setting.flags & kFlagDefect);
    PL_DefectCorrect(eng.e.get(), &t, 12, 10, f.data(), nullptr);
    EXPECT_EQ(f, o);
    EXPECT_TRUE(eng.e->defects[1][3].entries.empty()) << "no list is built while off";

    PL_SetDefectEnable(eng.e.get(), 1);
    processConfig().enableDefect = false;
    PL_DefectCorrect(eng.e.get(), &t, 12, 10, f.data(), nullptr);
    EXPECT_EQ(f, o);
    EXPECT_TRUE(eng.e->defects[1][3].entries.empty());

    processConfig().enableDefect = true;
    PL_DefectCorrect(eng.e.get(), &t, 12, 10, f.data(), nullptr);
    // In the 8-bit case the neighbour at (5, 3) alone is 76, so the mean is at least 19 and cannot
    // equal the 0 planted above.
    EXPECT_NE(f, o);
    EXPECT_EQ(eng.e->defects[1][3].count, 1) << "the list of table 3 with raw 1";

    PL_SetDefectEnable(eng.e.get(), 0);
    EXPECT_EQ(eng.e->defects[1][3].count, 1) << "toggling keeps the lists";
    PL_DefectClear(eng.e.get());
    EXPECT_TRUE(eng.e->defects[1][3].entries.empty());
    // The count has to go with the entries, since it tells readers how many there are.
    EXPECT_EQ(eng.e->defects[1][3].count, 0);
}

TEST(DefectCorrectFormats, YuvAndRgbFramesAndUnknownFormats)
{
    constexpr int w = 6, h = 5;
    const DefectList t = table({px(2, 2), px(3, 2), px(1, 1, 1, {{1, 0}})});

    Engine<uint16_t> yuv(11); // UYVY: the 8-bit repair even in the 16-bit engine
    std::vector<uint8_t> y(size_t(w) * h * 2);
    std::iota(y.begin(), y.end(), uint8_t(0));
    auto oy = y;
    PL_DefectCorrect(yuv.e.get(), &t, w, h, reinterpret_cast<uint16_t*>(y.data()), nullptr);
    auto first = [&](const std::vector<uint8_t>& s, int x, int r) { return uint32_t(s[(size_t(r) * w + x) * 2]); };
    EXPECT_EQ(first(y, 2, 2), (first(oy, 2, 1) + first(oy, 2, 3) + first(oy, 1, 2) + first(oy, 3, 2)) >> 2);
    EXPECT_EQ(first(y, 3, 2), (first(oy, 3, 1) + first(oy, 3, 3)) >> 1);
    EXPECT_EQ(y[(2 * w + 2) * 2 + 1], oy[(2 * w + 2) * 2 + 1]) << "second byte untouched";
    // Its recorded neighbour would have turned 14 into 16.
    EXPECT_EQ(first(y, 1, 1), first(oy, 1, 1)) << "only interior entries in YUV frames";

    Engine<uint8_t> rgb(8);
    std::vector<uint8_t> c(size_t(w) * h * 3);
    for (size_t i = 0; i < c.size(); ++i) c[i] = uint8_t(i * 5);
    auto oc = c;
    PL_DefectCorrect(rgb.e.get(), &t, w, h, c.data(), nullptr);
    auto at = [&](const std::vector<uint8_t>& s, int x, int r, int ch) { return uint32_t(s[(size_t(r) * w + x) * 3 + ch]); };
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_EQ(at(c, 2, 2, ch), (at(oc, 2, 1, ch) + at(oc, 2, 3, ch) + at(oc, 1, 2, ch) + at(oc, 3, 2, ch)) >> 2);
        // The single recorded neighbour is copied: in channel 0, 105 becomes 120.
        EXPECT_EQ(at(c, 1, 1, ch), at(oc, 2, 1, ch));
    }

    // Segments in RGB888 frames: each channel from the lines beside them,
    // the one line there is at the frame's edge.
    const DefectList segments = table({segment(6, 1, 3, 3), segment(7, 1, 2, 5)});
    // Both tables use slot [0][0] with the same rectangle, so the earlier engine would reuse its
    // list of single pixels.
    Engine<uint8_t> rgbSeg(8);
    for (size_t i = 0; i < c.size(); ++i) c[i] = uint8_t(i * 5);
    oc = c;
    PL_DefectCorrect(rgbSeg.e.get(), &segments, w, h, c.data(), nullptr);
    for (int ch = 0; ch < 3; ++ch) {
        for (int x = 1; x <= 3; ++x) EXPECT_EQ(at(c, x, 3, ch), (at(oc, x, 2, ch) + at(oc, x, 4, ch)) >> 1);
        for (int r = 1; r <= 2; ++r) EXPECT_EQ(at(c, 5, r, ch), at(oc, 4, r, ch)) << "right edge";
        EXPECT_EQ(at(c, 0, 3, ch), at(oc, 0, 3, ch));
    }

    Engine<uint8_t> other(20);
    std::vector<uint8_t> u(size_t(w) * h, 9);
    // Any mean of the surrounding samples would be 9, so a repair could not go unnoticed.
    u[2 * w + 2] = 200;
    PL_DefectCorrect(other.e.get(), &t, w, h, u.data(), nullptr);
    EXPECT_EQ(u[2 * w + 2], 200) << "a format without a repair passes untouched";
}

} // namespace
} // namespace zedra::test
