/*
 * Checks CalcLut, which fills a table of 2^depth entries from contrast, brightness, gamma and an
 * optional curve. One test compares single entries with hand-worked values at 8 and 12 bits; the
 * other captures debug output through a sink and counts the lines a table prints. The second test
 * drives the global trace flags and the global sink, and resets both at its end.
 */
#include "platform/debugout/DebugOutput.h"
#include "sdk/pipeline/PlStages.h"
#include "sdk/runtime/Trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zedra::test {
namespace {

TEST(PlToneLut, ContrastBrightnessGammaCompose) {
    const struct {
        int32_t contrast, brightness, gamma;
        int index, expected;
    } cases[] = {
        {0, 0, 100, 77, 77},     // neutral: identity
        {0, 0, 200, 128, 64},    // 255 × (128/255)^2 = 64.25
        {0, -255, 100, 200, 0},  // i + i × -255 / 255
        {0, -100, 100, 200, 122}, // 200 - 78 (quotient truncated)
        {0, 128, 100, 100, 200}, // factor 255 / 127 = 2.0079
        {255, 0, 100, 200, 255}, // 2i - 128, capped
        {255, 0, 100, 50, 0},    // below zero
        {255, 0, 100, 100, 72},
        {0, 255, 100, 1, 255},   // infinite factor
        {0, 255, 100, 0, 0},
    };
    for (auto c : cases) {
        uint8_t t[256];
        CalcLut(t, 8, false, c.contrast, c.brightness, c.gamma, nullptr);
        EXPECT_EQ(t[c.index], c.expected) << c.contrast << "/" << c.brightness << "/" << c.gamma;
    }
    uint16_t t16[4096];
    CalcLut(t16, 12, false, 0, 0, 50, nullptr);
    EXPECT_EQ(t16[1024], 2047); // 4095 × 0.25^0.5 = 2047.5
    EXPECT_EQ(t16[4095], 4095);
    uint8_t curve[256];
    for (int i = 0; i < 256; ++i) curve[i] = uint8_t(255 - i);
    uint8_t t[256];
    // With neutral settings entry 10 would hold 10, so 245 can come only from the inverted curve:
    // 255 - 10.
    CalcLut(t, 8, false, 0, 0, 100, curve);
    EXPECT_EQ(t[10], 245);
}

// The log-tables bit dumps the finished table, sixteen values a line, each
// line only while the verbose level is on.
TEST(PlToneLut, LogTablesDumpTheFinishedTable) {
    std::vector<std::string> lines;
    // Other debug messages are dropped, and both the text before the marker and the closing
    // newline are cut off, so the lines compare exactly.
    plat::setDebugOutputSink([&](std::string_view s) {
        if (s.find("CalcLut: ") == std::string_view::npos) return;
        std::string line(s.substr(s.find("CalcLut: ")));
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    });
    uint8_t t[256];
    const struct {
        uint32_t flags;
        size_t lines;
    } cases[] = {{kTraceLut | kTraceVerbose, 16}, {kTraceLut, 0}, {kTraceVerbose, 0}};
    for (auto c : cases) {
        lines.clear();
        g_traceFlags = c.flags;
        CalcLut(t, 8, false, 0, 0, 100, nullptr);
        EXPECT_EQ(lines.size(), c.lines) << std::hex << c.flags;
    }
    g_traceFlags = kTraceLut | kTraceVerbose;
    lines.clear();
    uint16_t t12[4096];
    CalcLut(t12, 12, false, 0, 0, 100, nullptr);
    // Flags and sink are reset before the ASSERT, which leaves the test on failure: the sink
    // refers to the local lines and must not outlive it.
    g_traceFlags = 0;
    plat::setDebugOutputSink({});
    ASSERT_EQ(lines.size(), 256u);
    EXPECT_EQ(lines[0], "CalcLut: 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15");
    EXPECT_EQ(lines[255], "CalcLut: 4080, 4081, 4082, 4083, 4084, 4085, 4086, 4087, 4088, 4089, 4090, 4091, 4092, 4093, 4094, 4095");
}

} // namespace
} // namespace zedra::test
