/*
 * Drives the trace layer from outside and checks its level bits, its line formats, its log files
 * and its behaviour under several threads. The level bits and the open log are process-wide state,
 * so the fixture resets both around each test and catches debug output in a vector. Lines go to
 * that debug output until a log is opened, either by explicit path or by searching beside the
 * library; after that they go to the file, which the tests read back from disk.
 */
#include "sdk/runtime/Trace.h"
#include "sdk/runtime/TraceLog.h"

#include "platform/debugout/DebugOutput.h"
#include "platform/sysinfo/SystemInfo.h"
#include "platform/text/TextCodec.h"
#include "platform/time/Clock.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

using namespace zedra;

namespace {

// The failure codes lie above INT32_MAX, so the casts make them negative (0x80070057 becomes
// -2147024809), matching the signed results they are compared with.
constexpr int32_t S_OK_ = 0, S_FALSE_ = 1, E_INVALIDARG_ = int32_t(0x80070057), E_UNEXPECTED_ = int32_t(0x8000FFFF),
                  E_ACCESSDENIED_ = int32_t(0x80070005), E_FAIL_ = int32_t(0x80004005);

// A file that is missing or unreadable yields an empty string, so callers notice it through their
// line counts.
std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The newline ending the last line adds no empty entry: "a\nb\n" gives two lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

class TraceTest : public ::testing::Test {
protected:
    // Holds one entry per sink call, not per newline, so the size checks also prove that each
    // trace line arrives in a single piece.
    std::vector<std::string> caught;
    void SetUp() override {
        traceResetForTests();
        g_traceFlags = 0;
        plat::setDebugOutputSink([this](std::string_view s) { caught.emplace_back(s); });
    }
    void TearDown() override {
        // The installed lambda holds a pointer to this fixture and would dangle if it outlived the
        // test.
        plat::setDebugOutputSink({});
        traceResetForTests();
        g_traceFlags = 0;
    }
};

} // namespace

// A level replaces the bits in 0x8300 and keeps the others: 0x4400 at level 2 keeps 0x4400 and
// gains 0x200, giving 0x4600. S_FALSE means the flags already had the resulting value, and a level
// outside 0 to 4 leaves them untouched.
TEST_F(TraceTest, LevelControlFollowsTheLevelRules) {
    struct Step {
        uint32_t before;
        int level;
        int32_t hr;
        uint32_t after;
    } steps[] = {
        {0x0, 0, S_FALSE_, 0x0},
        {0x8300, 0, S_OK_, 0x0},
        {0x0, 1, S_OK_, 0x100},
        {0x100, 1, S_FALSE_, 0x100},
        {0x8100, 1, S_OK_, 0x100},
        {0x4400, 2, S_OK_, 0x4600}, // other bits are left alone
        {0x200, 2, S_FALSE_, 0x200},
        {0x300, 3, S_OK_, 0x8000},
        {0x8000, 4, S_FALSE_, 0x8000},
        {0x100, 5, E_INVALIDARG_, 0x100},
        {0x100, -1, E_INVALIDARG_, 0x100},
    };
    for (const auto& s : steps) {
        g_traceFlags = s.before;
        EXPECT_EQ(traceSetLevel(s.level), s.hr) << "level " << s.level << " from " << std::hex << s.before;
        EXPECT_EQ(traceGetPrivateFlag(), s.after) << "level " << s.level << " from " << std::hex << s.before;
    }
    // Here the second call sees what the first one stored, not a value planted by the table.
    g_traceFlags = 0;
    EXPECT_EQ(traceSetLevel(2), S_OK_);
    EXPECT_EQ(traceSetLevel(2), S_FALSE_);
}

TEST_F(TraceTest, PrivateFlagClearsThenSets) {
    g_traceFlags = 0x8300 | 0x4000;
    tracePutPrivateFlag(0, 0x8300);
    EXPECT_EQ(traceGetPrivateFlag(), 0x4000u);
    EXPECT_FALSE(traceErrorOn());
    g_traceFlags = 0x8100;
    // The second argument is the mask to clear, the first the bits to set. Since 0x200 lies inside
    // the mask, setting before clearing would lose it.
    tracePutPrivateFlag(0x200, 0x8300);
    EXPECT_EQ(traceGetPrivateFlag(), 0x200u);
    EXPECT_TRUE(traceErrorOn());
    EXPECT_TRUE(traceDebugOn());
    EXPECT_FALSE(traceVerboseOn());
}

TEST_F(TraceTest, DebugOutputLineCarriesClockAndThread) {
    plat::ManualClock clock(3723004); // 1 h 2 min 3.004 s since boot
    // The flags are zero here and the line still comes out: filtering by level happens in the
    // ZTRACE macros, not in this function.
    trace_printf("%s: h = %d", "OpenUsb", 7);
    ASSERT_EQ(caught.size(), 1u);
    EXPECT_EQ(caught[0], "#:[1:02:03.004][" + std::to_string(plat::currentThreadId()) + "]OpenUsb: h = 7\n");
}

TEST_F(TraceTest, ApiLinesUseTheExportName) {
    trace_api("Orvocam_put_ExpoTime", "%p, %u", static_cast<void*>(nullptr), 1000u);
    trace_api("DllRwcFlash", "%d", 3);
    ASSERT_EQ(caught.size(), 2u);
    // "(nil)" is how glibc prints a null pointer for %p, so this expectation depends on that C
    // library.
    EXPECT_NE(caught[0].find("]Zedracam_put_ExpoTime: arg = ((nil), 1000)\n"), std::string::npos) << caught[0];
    EXPECT_NE(caught[1].find("]DllRwcFlash: arg = (3)\n"), std::string::npos) << caught[1];
}

TEST_F(TraceTest, OverlongTextIsCutAndStillEndsItsLine) {
    const std::string big(5000, 'x');
    trace_printf("%s", big.c_str());
    trace_api("Orvocam_Snap", "%s", big.c_str());
    ASSERT_EQ(caught.size(), 2u);
    for (const auto& line : caught) {
        // The limit covers the whole line, including stamp, name and newline, so the text must be
        // cut early enough to leave room for them.
        EXPECT_LT(line.size(), 2048u);
        EXPECT_EQ(line.back(), '\n');
    }
}

TEST_F(TraceTest, LogFileOpensOnceWithWallClockStamps) {
    TempDir dir;
    EXPECT_EQ(traceOpenFile(nullptr), E_INVALIDARG_);
    EXPECT_EQ(traceOpenFile(u""), E_INVALIDARG_);
    const std::u16string missing = u"/nonexistent-folder-zedra/trace.txt";
    EXPECT_EQ(traceOpenFile(missing.c_str()), E_INVALIDARG_);
    EXPECT_EQ(traceGetPrivateFlag(), 0u) << "failed opens change nothing";

    const auto path = dir.path / "trace.txt";
    // The temporary stream closes at the end of this statement, so the old content is on disk
    // before the trace opens the file.
    std::ofstream(path) << "old content\n";
    const std::u16string wide = plat::utf8ToUtf16(path.string());
    g_traceFlags = 0x200;
    ASSERT_EQ(traceOpenFile(wide.c_str()), S_OK_);
    EXPECT_EQ(traceGetPrivateFlag(), 0x200u | kTraceWallClock) << "levels unchanged";
    EXPECT_EQ(traceOpenFile(wide.c_str()), E_UNEXPECTED_);

    ZTRACE_DEBUG("%s: value = %u", "putThing", 5u);
    ZTRACE_VERBOSE("%s: hidden", "putThing");
    // The log is still open at this point, so the read only succeeds if the line has already been
    // flushed.
    const auto lines = linesOf(readAll(path));
    ASSERT_EQ(lines.size(), 1u) << "truncated, one line written";
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\[\d{4} \d\d:\d\d:\d\d\.\d{3}\]\[\d+\]putThing: value = 5)")))
        << lines[0];
    EXPECT_TRUE(caught.empty());
}

TEST_F(TraceTest, OpenErrorsMapToResults) {
    EXPECT_EQ(traceHresultFromErrno(ENOENT), E_INVALIDARG_);
    EXPECT_EQ(traceHresultFromErrno(EEXIST), E_INVALIDARG_);
    EXPECT_EQ(traceHresultFromErrno(EINVAL), E_INVALIDARG_);
    EXPECT_EQ(traceHresultFromErrno(EACCES), E_ACCESSDENIED_);
    EXPECT_EQ(traceHresultFromErrno(EISDIR), E_FAIL_);
}

TEST_F(TraceTest, AutoLogLetterSetsInSearchOrder) {
    const auto& sets = autoLogLetterSets();
    // Ordered picks without repetition from four letters: 1 + 4 + 12 + 24 + 24 = 65, shorter sets
    // first.
    ASSERT_EQ(sets.size(), 65u);
    EXPECT_EQ(std::vector<std::string>(sets.begin(), sets.begin() + 12),
              (std::vector<std::string>{"", "a", "g", "l", "x", "ag", "al", "ax", "ga", "gl", "gx", "la"}));
    EXPECT_EQ(sets.back(), "xlga");
    EXPECT_EQ(std::set<std::string>(sets.begin(), sets.end()).size(), 65u);
}

// The letters before "log" choose the behaviour: a appends, g adds detail, l uses wall-clock
// stamps and x adds the GenTL dump bit. With both glog and alog present, alog wins because "a" is
// searched before "g".
TEST_F(TraceTest, AutoLogPicksTheFirstExistingFileAndSetsItsBits) {
    struct Case {
        std::vector<std::string> present;
        std::string taken;
        uint32_t flags;
        bool appended;
        bool wallClock;
    } cases[] = {
        {{"log"}, "log", kTraceVerbose, false, false},
        {{"galog"}, "galog", kTraceVerbose | kTraceDetail, true, false},
        {{"allog"}, "allog", kTraceVerbose | kTraceWallClock, true, true},
        {{"glog", "alog"}, "alog", kTraceVerbose, true, false},
        {{"xlog"}, "xlog", kTraceVerbose | kTraceGenTLDump, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.taken);
        TempDir dir;
        // SetUp runs once per test, not per case, so the log opened by the previous case has to be
        // dropped here.
        traceResetForTests();
        g_traceFlags = kTraceError | kTraceDebug | kTraceSimdAllowed; // levels are replaced, other bits stay
        for (const auto& ext : c.present) std::ofstream(dir.path / ("libzedracam." + ext)) << "earlier\n";
        // Only the path matters, as no library file exists there; everything from ".so" on is
        // replaced by the log extension.
        const std::string lib = (dir.path / "libzedracam.so.59").string();
        EXPECT_EQ(traceOpenAutoLog(lib), (dir.path / ("libzedracam." + c.taken)).string());
        EXPECT_EQ(traceGetPrivateFlag(), c.flags | kTraceSimdAllowed);
        trace_printf("%s: hello", "InitDll");
        const auto lines = linesOf(readAll(dir.path / ("libzedracam." + c.taken)));
        ASSERT_EQ(lines.size(), c.appended ? 2u : 1u);
        EXPECT_EQ(lines[0] == "earlier", c.appended);
        // Without wall clock the stamp must start with 00:00, so a case has to finish within the
        // first minute of the count.
        const std::regex stamp(c.wallClock ? R"(\[\d{4} \d\d:\d\d:\d\d\.\d{3}\]\[\d+\]InitDll: hello)"
                                           : R"(\[00:00:\d\d\.\d{3}\]\[\d+\]InitDll: hello)");
        EXPECT_TRUE(std::regex_match(lines.back(), stamp)) << lines.back();
    }
}

TEST_F(TraceTest, AutoLogNeverCreatesAFile) {
    TempDir dir;
    EXPECT_EQ(traceOpenAutoLog((dir.path / "libzedracam.so").string()), "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
    EXPECT_EQ(traceGetPrivateFlag(), 0u);
    // A candidate that exists but cannot be opened is passed over.
    std::filesystem::create_directory(dir.path / "libzedracam.log");
    // Writing nothing still creates the file, and its existence is enough for the search to take
    // it.
    std::ofstream(dir.path / "libzedracam.xlog") << "";
    EXPECT_EQ(traceOpenAutoLog((dir.path / "libzedracam.so").string()), (dir.path / "libzedracam.xlog").string());
}

TEST_F(TraceTest, LinesOfManyThreadsStayWhole) {
    TempDir dir;
    const auto path = dir.path / "mt.txt";
    const std::u16string wide = plat::utf8ToUtf16(path.string());
    ASSERT_EQ(traceOpenFile(wide.c_str()), S_OK_);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) trace_printf("%s: t = %d, i = %d, %s", "worker", t, i, "payload-payload-payload");
        });
    // Joining first guarantees that all 4 × 200 lines are written before the file is read.
    for (auto& th : threads) th.join();
    const auto lines = linesOf(readAll(path));
    ASSERT_EQ(lines.size(), 800u);
    // Any stamp is accepted, since only torn or interleaved lines matter here; those would break
    // the match or the count.
    const std::regex whole(R"(\[[^\]]+\]\[\d+\]worker: t = \d, i = \d+, payload-payload-payload)");
    for (const auto& l : lines) ASSERT_TRUE(std::regex_match(l, whole)) << l;
}
