// The API lines the exports write: the export's own name, its argument format,
// written before any argument check, and only at the debug or verbose level.
#include <zedracam.h>
#include "platform/debugout/DebugOutput.h"
#include "sdk/runtime/Trace.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Captures the trace output of the library and compares it with the lines expected of each export
// call. The fixture installs a sink that strips the stamps and appends to `lines`, then switches
// debug tracing on; the tests clear `lines`, make a call and look at what arrived. The sink and
// g_traceFlags outlive a single test, so TearDown resets both.
class TraceLines : public ::testing::Test {
protected:
    std::vector<std::string> lines;

    void SetUp() override {
        // The text starts after the second ']'. With fewer than two brackets the search ends at
        // npos, and npos + 1 wraps to 0, so the line is kept whole and the comparison shows it.
        zedra::plat::setDebugOutputSink([this](std::string_view s) {
            // Drop the clock and thread stamps in front of the text.
            std::string line(s.substr(s.find(']', s.find(']') + 1) + 1));
            // One trailing newline is dropped, so the expected strings can be written without it.
            if (!line.empty() && line.back() == '\n') line.pop_back();
            lines.push_back(line);
        });
        zedra::g_traceFlags = zedra::kTraceDebug;
    }
    void TearDown() override {
        zedra::g_traceFlags = 0;
        // Replaces the lambda, whose captured `this` would dangle once the fixture is destroyed.
        zedra::plat::setDebugOutputSink({});
    }
};

TEST_F(TraceLines, ExportLinesByFormat) {
    // Each call is paired with its complete output in order; an empty list means it must stay
    // silent. The name in the text can differ from the export called: AwbOnePush reports AwbOnce.
    // Temperature -5 appears as 65531, which is 65536 - 5, its unsigned 16-bit form.
    const std::vector<std::pair<std::function<void()>, std::vector<std::string>>> cases = {
        {[] { Zedracam_put_ExpoTime(nullptr, 5); }, {"Zedracam_put_ExpoTime: arg = ((nil), 5)"}},
        {[] { Zedracam_put_AutoExpoEnable(nullptr, 3); }, {"Zedracam_put_AutoExpoEnable: arg = ((nil), 3)"}},
        {[] { Zedracam_put_AutoExpoRange(nullptr, 1, 2, 3, 4); }, {"Zedracam_put_AutoExpoRange: arg = ((nil), 1 2, 3, 4)"}},
        {[] { Zedracam_AwbOnePush(nullptr, nullptr, nullptr); }, {"Zedracam_AwbOnce: arg = ((nil), (nil), (nil))"}},
        {[] { Zedracam_DfcOnePush(nullptr); }, {"Zedracam_DfcOnce: arg = ((nil))"}},
        {[] { DllStartPullModeWithCallback(nullptr, nullptr, nullptr); },
         {"Zedracam_StartPullModeWithCallback: arg = ((nil), (nil), (nil))"}},
        {[] { DllStartPullModeWithCallbackExt(nullptr, nullptr, nullptr); },
         {"DllStartPullModeWithCallbackExt: arg = ((nil), (nil), (nil))"}},
        {[] { DllRwcFlash(nullptr, 0x10, 0x20, 5, nullptr); },
         {"DllRwcFlash: arg = ((nil), 0x00000010, 0x00000020, 5, (nil))"}},
        {[] { Zedracam_put_Temperature(nullptr, -5); }, {"Zedracam_put_Temperature: arg = ((nil), 65531)"}},
        {[] { Zedracam_put_Option(nullptr, 0x1007, 3); },
         {"Zedracam_put_Option: arg = ((nil), 0x1007, 3)", "GlobalOpton: GvspLost = 3"}},
        {[] { Zedracam_put_Option(nullptr, 0x1008, 0); },
         {"Zedracam_put_Option: arg = ((nil), 0x1008, 0)", "GlobalOpton: GvcpLost = 0"}},
        {[] { Zedracam_put_Option(nullptr, 0x1007, 0); },
         {"Zedracam_put_Option: arg = ((nil), 0x1007, 0)", "GlobalOpton: GvspLost = 0"}},
        {[] { Zedracam_LFC(nullptr, 2, 1, nullptr); }, {}},
        {[] { Zedracam_LFC(nullptr, 3, 1, nullptr); }, {"Zedracam_LFC: arg = ((nil), 3, 1)"}},
        {[] { Zedracam_Open(u"ab;ae=1"); },
         {"Zedracam_Open: arg = (ab;ae=1)", "OpenInternal: ab;ae=1", "OpenInternal: camId = ab, param = ;ae=1",
          "OpenInternal: h = nullptr"}},
        {[] { DllOpen(nullptr); }, {"Zedracam_Open: arg = ()", "OpenHelper: no device found"}},
        {[] { Zedracam_OpenByIndex(3); }, {"Zedracam_OpenByIndex: arg = (3)"}},
        {[] { Zedracam_FfcImport(nullptr, u"x.ffc"); }, {"Zedracam_FfcImport: arg = ((nil), x.ffc)"}},
        {[] { Zedracam_put_SelfTrigger(nullptr, nullptr); }, {"Zedracam_put_SelfTrigger: arg = ((nil))"}},
        {[] { Zedracam_put_LEDState(nullptr, 1, 2, 100); }, {"Zedracam_put_LEDState: arg = ((nil), 1, 2, 100)"}},
        {[] { Zedracam_Update(u"1-0a1b", u"fw.pkg", nullptr, nullptr); },
         {"Zedracam_Update: arg = (1-0a1b, fw.pkg, (nil), (nil))"}},
        {[] { DllGigeWriteId(u"ip:1.2.3.4", "mac", 6, nullptr); }, {"DllGigeWriteId: arg = (ip:1.2.3.4, mac, 6, (nil))"}},
        {[] { DllGigeWriteId(u"", "mac", 6, nullptr); }, {}},
        {[] {
             // Only the silence of the getter is checked; t merely gives it somewhere to write.
             uint32_t t;
             Zedracam_get_ExpoTime(nullptr, &t);
         },
         {}},
        {[] { Zedracam_FfcExport(nullptr, u"x.ffc"); }, {}},
        {[] {
             char s[32];
             Zedracam_get_SerialNumber(nullptr, s);
         },
         {}},
    };
    for (const auto& [call, expected] : cases) {
        lines.clear();
        call();
        // Compares whole vectors, so an extra, missing or reordered line fails as well as a wrong
        // text.
        EXPECT_EQ(lines, expected);
    }
}

TEST_F(TraceLines, WrittenOnlyAtDebugOrVerboseLevel) {
    const struct { uint32_t flags; bool written; } levels[] = {
        {0, false}, {zedra::kTraceError, false}, {zedra::kTraceDebug, true}, {zedra::kTraceVerbose, true}};
    for (auto level : levels) {
        // Overrides the level SetUp chose; TearDown still sets it back to 0.
        zedra::g_traceFlags = level.flags;
        lines.clear();
        // A null handle is enough here, because the line is written before the handle is checked.
        Zedracam_Stop(nullptr);
        EXPECT_EQ(lines.size(), level.written ? 1u : 0u) << std::hex << level.flags;
    }
}

} // namespace
