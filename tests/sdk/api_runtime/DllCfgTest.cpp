/*
 * Checks how settings from an .ini file and from the registry end up in the process configuration
 * and the trace flags. Numbers are clamped to their range, switches and log levels have their own
 * text rules, and a malformed file applies nothing. Both readers write to the same process-wide
 * state, so a value read later replaces an earlier one. The tests preset that state, feed one
 * source or both, and compare the fields, the flags or the caught trace lines.
 */
#include "sdk/runtime/DllCfg.h"
#include "platform/registry/Registry.h"
#include "RuntimeFixture.h"

using namespace zedra;
using plat::Hive;

namespace {

class DllCfgTest : public RuntimeFixture {
protected:
    // Bound once per test, so the loops that call resetProcessConfig() count on it resetting this
    // same object in place.
    ProcessConfig& cfg = processConfig();
    // Each call replaces the file of the call before, so a loop can feed one text after another.
    void readText(const std::string& ini) { readDllCfgFile(writeFile("libzedracam.ini", ini)); }
};

} // namespace

TEST_F(DllCfgTest, NothingToReadKeepsTheValuesAtLoad) {
    readDllCfgFile(dir.str() + "/absent.ini");
    readDllCfgRegistry();
    EXPECT_EQ(cfg.cpuPolicy, 1u);
    EXPECT_EQ(cfg.frontEnd, 4);
    EXPECT_EQ(cfg.backEnd, 3);
    EXPECT_TRUE(cfg.enableDefect);
    EXPECT_FALSE(cfg.zeroPadding);
    // All bits set is the value at load, which a file cannot bring about with a negative number:
    // the next test shows -3 ending at 0.
    EXPECT_EQ(cfg.slowUsbGrab, 0xFFFFFFFFu);
    EXPECT_EQ(cfg.flushTriggerSync, 1u);
    EXPECT_EQ(cfg.gvcpResendTrigger, 5);
    EXPECT_EQ(cfg.gvspForwardLost, 50);
    EXPECT_EQ(g_traceFlags.load(), 0u);
    EXPECT_TRUE(lines.empty());
}

TEST_F(DllCfgTest, NumbersAreClampedToTheirRange) {
    // Values outside the range go to the nearer end: FrontEnd 1 becomes 2, BackEnd 5000 becomes
    // 1024. The GvcpRetry text is too long for 64 bits and still ends at the top, 8, instead of
    // wrapping. Blanks around a number are accepted.
    readText("CpuPolicy=7\nFrontEnd=1\nBackEnd=5000\nGvspLost=20000\nIspEnable=-9\nSlowUsbGrab=-3\n"
             "GvcpRetry=99999999999999999999\nGvspForwardLostNum=-2147483648\nRealTime= 2 \n");
    EXPECT_EQ(cfg.cpuPolicy, 2u);
    EXPECT_EQ(cfg.frontEnd, 2);
    EXPECT_EQ(cfg.backEnd, 1024);
    EXPECT_EQ(cfg.gvspLost.load(), 10000);
    EXPECT_EQ(cfg.ispEnable, -1);
    EXPECT_EQ(cfg.slowUsbGrab, 0u);
    EXPECT_EQ(cfg.gvcpRetry.load(), 8);
    EXPECT_EQ(cfg.gvspForwardLostNum, INT32_MIN);
    EXPECT_EQ(cfg.realTime, 2);
}

TEST_F(DllCfgTest, TextThatIsNoNumberLeavesTheValue) {
    // The whole text must be a decimal number: "12abc" is not read as 12, nor "0x10" as 16. An
    // empty CpuPolicy stays 1 and does not become 0.
    readText("FrontEnd=12abc\nBackEnd=0x10\nCpuPolicy=\nGvcpTimeout=1e3\nRealTime=--1\n");
    EXPECT_EQ(cfg.frontEnd, 4);
    EXPECT_EQ(cfg.backEnd, 3);
    EXPECT_EQ(cfg.cpuPolicy, 1u);
    EXPECT_EQ(cfg.gvcpTimeout, 0);
    EXPECT_EQ(cfg.realTime, 0);
}

TEST_F(DllCfgTest, OnlyKeysBeforeTheFirstSectionAreRead) {
    // FrontEnd=7 under [Other] neither replaces the 9 nor counts as a duplicate key, which would
    // make the whole file malformed.
    readText("FrontEnd=9\nUnknownKey=5\n[DllCfg]\nBackEnd=8\nCpuPolicy=0\n[Other]\nFrontEnd=7\n");
    EXPECT_EQ(cfg.frontEnd, 9);
    EXPECT_EQ(cfg.backEnd, 3);
    EXPECT_EQ(cfg.cpuPolicy, 1u);
}

TEST_F(DllCfgTest, SwitchesFollowTheSwitchRule) {
    struct Case {
        const char* text;
        bool want;
    } cases[] = {{"1", true}, {"-4", true}, {"0", false}, {"true", true}, {"TRUE", false}, {"yes", false},
                 {"on", false}, {"", true /* absent: stays at load (on) */}};
    for (const auto& c : cases) {
        // The switch is on at load, and the case before the empty one turns it off; without this
        // reset the empty case would see that leftover false.
        resetProcessConfig();
        readText(std::string("EnableDefect=") + c.text + "\n");
        EXPECT_EQ(cfg.enableDefect, c.want) << '"' << c.text << '"';
    }
}

// Words match in any letter case, and a level replaces the old one: "1" turns 0x300 into 0x100.
// Numbers outside 1 to 4 change nothing, except 65536, which also adds kTraceDetail. Its hex
// spelling works too, but "0x1" is not taken as 1.
TEST_F(DllCfgTest, LogLevelWordsNumbersAndTheExtraValue) {
    struct Case {
        const char* text;
        uint32_t want;
    } cases[] = {
        {"VeRbOsE", 0x8000}, {"verbose", 0x8000}, {"3", 0x8000}, {"4", 0x8000}, {"Debug", 0x200}, {"2", 0x200},
        {"ERROR", 0x100},    {"1", 0x100},        {"0", 0x300},  {"5", 0x300},  {"chatty", 0x300},
        {"0x10000", 0x8000 | kTraceDetail},       {"0X10000", 0x8000 | kTraceDetail},
        {"65536", 0x8000 | kTraceDetail},         {"0x1", 0x300},
    };
    for (const auto& c : cases) {
        g_traceFlags = 0x300; // unchanged by a value that means nothing
        readText(std::string("LogLevel=") + c.text + "\n");
        EXPECT_EQ(g_traceFlags.load(), c.want) << c.text;
    }
}

TEST_F(DllCfgTest, MalformedFilesApplyNothingAndSayWhy) {
    // Each text starts with a valid FrontEnd=8, so a value still at 4 shows that the file is
    // parsed to its end before anything is applied. The last one shows that a bad line counts even
    // inside a section whose keys are not read.
    const char* bad[] = {"FrontEnd=8\nno equals sign here\n", "FrontEnd=8\n[unclosed\n", "FrontEnd=8\nFrontEnd=9\n",
                         "FrontEnd=8\n[s]\nline\n"};
    for (const char* text : bad) {
        lines.clear();
        g_traceFlags = kTraceError;
        readText(text);
        EXPECT_EQ(cfg.frontEnd, 4) << text;
        ASSERT_EQ(lines.size(), 1u) << text;
        EXPECT_EQ(lines[0].rfind("InitDll: err = ", 0), 0u) << lines[0];
    }
    // Without the error level the failure is silent but still harmless.
    lines.clear();
    g_traceFlags = 0;
    readText(bad[0]);
    EXPECT_TRUE(lines.empty());
}

TEST_F(DllCfgTest, HugeAndBinaryFilesAreReadWithoutHarm) {
    // Three million digits for one number, then 100,000 distinct keys in a section, so that no
    // duplicate makes the file malformed.
    std::string big = "BackEnd=16\nFrontEnd=" + std::string(3000000, '7') + "\n[bulk]\n";
    for (int i = 0; i < 100000; ++i) big += "k" + std::to_string(i) + "=v\n";
    readText(big);
    EXPECT_EQ(cfg.backEnd, 16);
    EXPECT_EQ(cfg.frontEnd, 1024) << "a very long number clamps";

    resetProcessConfig();
    std::string binary;
    // As 37 is odd, the low byte of i * 37 runs through all 256 values, 16 times over, line ends
    // and zero bytes included. No field is checked afterwards, because such content may count as
    // malformed.
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>(i * 37);
    readText("BackEnd=5\n" + binary);
    SUCCEED() << "no crash on binary content";
}

TEST_F(DllCfgTest, TracesEachValueAtTheDebugLevel) {
    g_traceFlags = kTraceDebug | kTraceSimdAllowed | kTraceIppAllowed;
    readText("FrontEnd=8\nLogDefect=0\nLogLut=3\nDisableSIMD=1\nDisableIPP=" + std::to_string(kDisableGuard) +
             "\nRaw2=1\nEnableDefect=0\nGvcpLost=7\nGigeDebug=1\nDumpGenTL=0\nCpuLatency=-5\n");
    // The lines come in the reader's own order, not the file's: LogLut is first here but third in
    // the text. DisableSIMD=1 and CpuLatency leave no line.
    EXPECT_EQ(lines, (std::vector<std::string>{"DllCfg: LogLut = 3", "DllCfg: DisableIPP", "DllCfg: Defect = 0",
                                               "DllCfg: frontend = 8", "DllCfg: raw2 = true", "DllCfg: DumpGenTL = 0",
                                               "DllCfg: GvcpLost = 7", "DllCfg: GigeDebug = 1"}));
    // DisableIPP holds kDisableGuard and clears its flag, while the plain 1 for DisableSIMD leaves
    // that flag set.
    EXPECT_EQ(g_traceFlags.load(), kTraceDebug | kTraceSimdAllowed | kTraceLut | kTraceGigeDebug);
    EXPECT_EQ(cfg.cpuLatency, -5);
    EXPECT_TRUE(cfg.raw2);
}

TEST_F(DllCfgTest, RegistryValuesAreClampedAndWin) {
    readText("LogLevel=debug\nCpuPolicy=0\nFrontEnd=8\nVFlip=1\n");
    ASSERT_TRUE(plat::regWriteDword(Hive::LocalMachine, "SYSTEM", "LogLevel", 1));
    ASSERT_TRUE(plat::regWriteDword(Hive::LocalMachine, "SYSTEM", "CpuPolicy", 7));
    ASSERT_TRUE(plat::regWriteDword(Hive::LocalMachine, "SYSTEM", "GvspLost", 0xFFFFFFFF)); // unsigned: top of range
    ASSERT_TRUE(plat::regWriteDword(Hive::LocalMachine, "SYSTEM", "IspEnable", 0xFFFFFFFF)); // signed: -1
    // Text that is not a true value turns a switch off rather than being skipped, so this
    // overrides the file's VFlip=1.
    ASSERT_TRUE(plat::regWriteString(Hive::LocalMachine, "SYSTEM", "VFlip", "nope"));
    ASSERT_TRUE(plat::regWriteString(Hive::LocalMachine, "SYSTEM", "HFlip", "true"));
    ASSERT_TRUE(plat::regWriteBinary(Hive::LocalMachine, "SYSTEM", "BackEnd", {9, 0, 0, 0})); // no DWORD: ignored
    ASSERT_TRUE(plat::regWriteString(Hive::LocalMachine, "SYSTEM", "RealTime", "2")); // numbers need a DWORD
    readDllCfgRegistry();
    EXPECT_EQ(g_traceFlags.load(), 0x100u) << "the registry's error level wins over the file's debug";
    EXPECT_EQ(cfg.cpuPolicy, 2u);
    EXPECT_EQ(cfg.gvspLost.load(), 10000);
    EXPECT_EQ(cfg.frontEnd, 8) << "the file's value where the registry has none";
    EXPECT_EQ(cfg.ispEnable, -1);
    EXPECT_FALSE(cfg.vFlip);
    EXPECT_TRUE(cfg.hFlip);
    EXPECT_EQ(cfg.backEnd, 3);
    EXPECT_EQ(cfg.realTime, 0);
}

TEST_F(DllCfgTest, RegistryLogLevelText) {
    ASSERT_TRUE(plat::regWriteString(Hive::LocalMachine, "SYSTEM", "LogLevel", "DEBUG"));
    readDllCfgRegistry();
    EXPECT_EQ(g_traceFlags.load(), 0x200u);
    // The new level replaces the one from the first read: 0x200 is gone from the flags expected
    // below.
    ASSERT_TRUE(plat::regWriteString(Hive::LocalMachine, "SYSTEM", "LogLevel", "0x10000"));
    readDllCfgRegistry();
    EXPECT_EQ(g_traceFlags.load(), 0x8000u | kTraceDetail);
}

TEST(UsbBlockSize, ScaledToTheNextWholeUnit) {
    struct Case {
        uint32_t size;
        bool usb3;
        uint32_t percent, want;
    } cases[] = {
        {4096, false, 50, 2048}, {1100, false, 50, 1024}, {600, false, 50, 512}, {0, false, 50, 0},
        {1, false, 10, 1},       {4096, true, 30, 2048},  {65536, true, 1000, 655360},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scaledBlockSize(c.size, c.usb3, c.percent), c.want) << c.size << " @" << c.percent << "%";
}

// The text follows the switch rule, so "yes" and "TRUE" count as off and give one line. When on, a
// second line reports the actual value, which depends on the system, hence the comparison by
// prefix.
TEST_F(DllCfgTest, PreciseTimerIsRequestedOnlyWhenSwitchedOn) {
    struct Case {
        const char* text;
        std::vector<std::string> want;
    } cases[] = {
        {"yes", {"DllCfg: SetPreciseTimer = 0"}},
        {"TRUE", {"DllCfg: SetPreciseTimer = 0"}},
        {"1", {"DllCfg: SetPreciseTimer = 1", "SetPreciseTimer: actual = "}},
    };
    for (const auto& c : cases) {
        lines.clear();
        g_traceFlags = kTraceDebug;
        readText(std::string("SetPreciseTimer=") + c.text + "\n");
        ASSERT_EQ(lines.size(), c.want.size()) << c.text;
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(c.want[i], 0), 0u) << lines[i];
    }
}
