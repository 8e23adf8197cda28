// Open options parsed from the text after the camera id.
#include "platform/debugout/DebugOutput.h"
#include "sdk/runtime/ProcessConfig.h"
#include "sdk/runtime/Trace.h"
#include "sdk/core/Implcfg.h"

#include <gtest/gtest.h>

using namespace zedra;

namespace {

// Constructs stores from option text and compares what the getters report with the expected
// values. The table test takes one string per row and checks mode, location, tint, exposure and
// block size; the plain tests cover flags, numbers, null and overlong text, and defaults. Two
// tests also change process-wide state, the process configuration in one and the trace flags and
// debug sink in the other. Both put it back before their expectations run, so a failing check does
// not carry over into later tests.
struct OptionCase {
    const char16_t* text;
    char mode;
    const char* location;
    bool tempTint;
    bool ae;
    uint32_t blockSize;
};

class ImplcfgOptions : public ::testing::TestWithParam<OptionCase> {};

TEST_P(ImplcfgOptions, ParsesTheOptionText)
{
    const OptionCase& c = GetParam();
    ImplcfgDefaults d; // temperature and tint on by default
    Implcfg cfg(u"Model", c.text, d);
    EXPECT_EQ(cfg.mode(), c.mode);
    EXPECT_EQ(cfg.location(), c.location);
    EXPECT_EQ(cfg.tempTint(), c.tempTint);
    EXPECT_EQ(cfg.aeDefault(), c.ae);
    EXPECT_EQ(cfg.usbBlockSize(), c.blockSize);
}

// In the first row the bare eeprom key changes the mode to e but brings no value, so the location
// stays a.ini. Block size 5 ends as 100 while 1000 is taken, and 250.9 loses its fraction to give
// 250. For ae, the number 2 counts as true and the word yes as false.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImplcfgOptions,
    ::testing::Values(
        // The last medium key sets the mode; the location is the last value given to any.
        OptionCase{u"ini=a.ini;eeprom", 'e', "a.ini", true, true, 100},
        OptionCase{u"eeprom=256", 'e', "256", true, true, 100},
        OptionCase{u"json=/x/y.json;registry", 'r', "/x/y.json", true, true, 100},
        OptionCase{u"registry=Software\\Lab\\Cam", 'r', "Software\\Lab\\Cam", true, true, 100},
        OptionCase{u"usbblocksize=5", 0, "", true, true, 100},
        OptionCase{u"usbblocksize=1000", 0, "", true, true, 1000},
        OptionCase{u"usbblocksize=250.9", 0, "", true, true, 250},
        OptionCase{u"usbblocksize=1e300;usbblocksize=junk", 0, "", true, true, 100},
        OptionCase{u"wb=rgb", 0, "", false, true, 100},
        OptionCase{u"wb=rgb;wb=temptint", 0, "", true, true, 100},
        OptionCase{u"wb=RGB", 0, "", true, true, 100}, // keys and values are case-sensitive
        OptionCase{u"WB=rgb;Ini=a", 0, "", true, true, 100},
        OptionCase{u"ae=false", 0, "", true, false, 100},
        OptionCase{u"ae=false;ae=2", 0, "", true, true, 100},
        OptionCase{u"ae=yes", 0, "", true, false, 100},
        OptionCase{u"ae=0;ae", 0, "", true, false, 100},        // a bare ae is ignored
        OptionCase{u"ae=0;ae=1=2;;", 0, "", true, false, 100},  // two "=" and empty items are ignored
        OptionCase{u"ini=a=b", 0, "", true, true, 100},
        OptionCase{u"", 0, "", true, true, 100}));

TEST(ImplcfgOptions, FlagsAndNumbers)
{
    ImplcfgDefaults d;
    d.gigeBusy = true;
    d.cpuLatency = 7;
    d.ispEnable = 1;
    // The defaults are chosen to differ from the text: latency 7 must become -20 and the busy flag
    // must go from true to false. The flags turn on even for 0, no or an empty value.
    Implcfg a(u"M", u"god=0;disableaf=x;vflip=;hflip=no;cpulatency=-20;gigebusy=false", d);
    EXPECT_TRUE(a.god()); // the value is not read
    EXPECT_TRUE(a.afDisabled());
    EXPECT_TRUE(a.vflip());
    EXPECT_TRUE(a.hflip());
    EXPECT_EQ(a.cpuLatency(), -20);
    EXPECT_FALSE(a.gigeBusy());
    // No option in the text names this setting, so the 1 from the defaults has to come through.
    EXPECT_EQ(a.ispEnable(), 1);

    Implcfg b(u"M", u"god;cpulatency=abc;gigebusy=3", d);
    EXPECT_FALSE(b.god()); // only the key=value form counts
    // Unreadable number text gives 0 here, not the default of 7.
    EXPECT_EQ(b.cpuLatency(), 0);
    EXPECT_TRUE(b.gigeBusy());

    // Null option text is accepted and leaves the passed defaults in force, with no medium and so
    // no tree.
    Implcfg c(u"M", nullptr, d);
    EXPECT_EQ(c.cpuLatency(), 7);
    EXPECT_TRUE(c.gigeBusy());
    EXPECT_EQ(c.mode(), 0);
    EXPECT_FALSE(c.hasTree());
}

TEST(ImplcfgOptions, OverlongTextIsRefusedWhole)
{
    // The 17 leading characters are valid options, followed by 4100 more. Had the parser cut the
    // text short instead of refusing it, the mode would be set and tint would be off.
    std::u16string text = u"wb=rgb;ini=a.ini;";
    text.append(4100, u'x');
    Implcfg cfg(u"M", text.c_str(), ImplcfgDefaults{});
    EXPECT_EQ(cfg.mode(), 0);
    EXPECT_TRUE(cfg.tempTint());
}

TEST(ImplcfgOptions, DefaultsComeFromTheProcessConfiguration)
{
    ProcessConfig& p = processConfig();
    p.tempTint = false;
    p.gigeBusy = true;
    p.hFlip = true;
    p.cpuLatency = -1;
    p.ispEnable = -1;
    Implcfg cfg(u"M", u"ae=0", ImplcfgDefaults::fromProcess());
    // Without a defaults argument the constructor takes the process configuration itself, so both
    // objects must agree.
    Implcfg viaCtor(u"M", nullptr);
    // The reset comes after both constructions and before the checks, which also shows that the
    // stores hold their own copies of the values.
    resetProcessConfig();
    for (const Implcfg* c : {&cfg, &viaCtor}) {
        EXPECT_FALSE(c->tempTint());
        EXPECT_TRUE(c->gigeBusy());
        EXPECT_TRUE(c->hflip());
        EXPECT_FALSE(c->vflip());
        EXPECT_EQ(c->cpuLatency(), -1);
        EXPECT_EQ(c->ispEnable(), -1);
    }
    EXPECT_FALSE(cfg.aeDefault());
}

TEST(ImplcfgOptions, MaintenanceBitParsesButKeepsNoTree)
{
    std::vector<std::string> lines;
    // The sink captures a local vector by reference, so it has to be removed before the test
    // returns.
    plat::setDebugOutputSink([&](std::string_view l) { lines.emplace_back(l); });
    const uint32_t saved = g_traceFlags.exchange(kTraceMaintenance | kTraceDebug);
    Implcfg cfg(u"M", u"json=/nonexistent/x.json;wb=rgb;usbblocksize=5;cpulatency=3;gigebusy=true",
                ImplcfgDefaults{});
    g_traceFlags = saved;
    plat::setDebugOutputSink({});
    std::string all;
    for (auto& l : lines)
        all += l + "\n";
    // The block size line shows the resulting value first and the requested one second: 5 was
    // asked for and 100 is in use.
    for (const char* want : {"parse: j, /nonexistent/x.json", "parse: temptint = false",
                             "parse: usbblocksize = 100, 5", "parse: cpulatency = 3", "parse: gigebusy = true"})
        EXPECT_NE(all.find(want), std::string::npos) << want << "\n" << all;
    EXPECT_EQ(all.find("Implcfg:"), std::string::npos); // creation stops before the medium
    EXPECT_EQ(cfg.mode(), 'j');
    EXPECT_FALSE(cfg.tempTint());
    EXPECT_FALSE(cfg.hasTree());
    // With no tree, typed reads return the caller's default, blobs come back empty and a dump is
    // refused.
    EXPECT_EQ(cfg.getUInt("a", 9), 9u);
    EXPECT_TRUE(cfg.getBlob("a").empty());
    EXPECT_EQ(cfg.dump(nullptr), int32_t(0x80070057));
}

} // namespace
