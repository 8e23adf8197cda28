/*
 * Checks the library's start-up, first by calling runStartup() in this process, then by loading
 * the built library in a child process. The first group reads the caught trace lines and the
 * process configuration. The second copies the library into a temporary directory, places .ini and
 * log files beside it, and reads what the load left there.
 */
#include "sdk/runtime/Startup.h"
#include "platform/registry/Registry.h"
#include "RuntimeFixture.h"

#include <dlfcn.h>
#include <filesystem>
#include <cstdio>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace zedra;
namespace fs = std::filesystem;

namespace {

class StartupTest : public RuntimeFixture {
protected:
    // Index of the first caught line that starts with `prefix`, or -1.
    int indexOf(const std::string& prefix) const {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
        return -1;
    }
};

// A file that cannot be opened gives an empty list, the same as an empty file, so callers first
// assert that there are lines.
std::vector<std::string> fileLines(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

} // namespace

TEST_F(StartupTest, WritesItsLinesInOrderWhateverTheLevel) {
    writeFile("libzedracam.ini", "FrontEnd=6\n");
    // The trace flags are 0 at this point, yet the lines below are expected: they do not depend on
    // the level.
    runStartup(dir.str() + "/libzedracam.so.59", "/usr/bin/ZvCapture");
    const char* order[] = {"sdk: libzedracam.so.59, 59.28598.20250529", "exe: ZvCapture", "cpu: cores = ", "mem: ",
                           "arch: x64", "simd: true", "raw2: true", "log: none"};
    int last = -1;
    for (const char* prefix : order) {
        // A missing line gives -1 and fails the comparison. Keeping the maximum in last then lets
        // the remaining prefixes still be checked against the last good position.
        int at = indexOf(prefix);
        EXPECT_GT(at, last) << prefix;
        last = std::max(last, at);
    }
    EXPECT_EQ(processConfig().frontEnd, 6) << "the .ini of a versioned library name is read";
    EXPECT_TRUE(processConfig().raw2);
    EXPECT_EQ(traceFlags() & (kTraceSimdAllowed | kTraceIppAllowed), kTraceSimdAllowed | kTraceIppAllowed);
    EXPECT_GE(processConfig().numberOfProcessors, 1u);
}

// The directory and the extension do not count, but letter case does, and a longer name such as
// ZvCapture2 is no match.
TEST_F(StartupTest, Raw2HostMatchesNameExactly) {
    struct Case {
        const char* exe;
        bool raw2;
    } cases[] = {{"/x/ZvCapture", true}, {"/x/ZvCaptureRaw.bin", true}, {"/x/zvcapture", false},
                 {"/x/ZVCAPTURE", false}, {"/x/ZvCapture2", false},     {"", false}};
    for (const auto& c : cases) EXPECT_EQ(isRaw2Host(c.exe), c.raw2) << c.exe;

    runStartup(dir.str() + "/libzedracam.so", "/x/zvcapture");
    EXPECT_TRUE(caught("raw2: false")) << "the line is written either way";
    EXPECT_FALSE(processConfig().raw2);
}

TEST_F(StartupTest, ConfigurationSetsTheLevelLine) {
    // The number is written in decimal because the reader takes no hex for plain numbers.
    writeFile("libzedracam.ini", "LogLevel=debug\nDisableSIMD=" + std::to_string(0x0D15AB1E) + "\n");
    ASSERT_TRUE(plat::regWriteDword(plat::Hive::LocalMachine, "SYSTEM", "CpuPolicy", 0));
    runStartup(dir.str() + "/libzedracam.so", "/x/host");
    // The line still says true although the switch ends up off; the cleared flag is checked below.
    EXPECT_TRUE(caught("simd: true")) << "written before the configuration is read";
    EXPECT_TRUE(caught("DllCfg: DisableSIMD"));
    EXPECT_TRUE(caught("log: debug"));
    EXPECT_EQ(traceFlags() & kTraceSimdAllowed, 0u);
    EXPECT_EQ(processConfig().cpuPolicy, 0u);
}

TEST_F(StartupTest, ExecutableNameOutsideAsciiIsLeftOut) {
    // The two bytes at the end are a UTF-8 letter outside ASCII. The exe line is dropped as a
    // whole, and the closing log line shows that start-up still ran through.
    runStartup("", "/x/caf\xC3\xA9");
    EXPECT_EQ(indexOf("sdk: "), -1) << "no library path, no sdk line";
    EXPECT_EQ(indexOf("exe: "), -1);
    EXPECT_NE(indexOf("log: none"), -1);
}

TEST(StartupText, MemoryAndComputer) {
    // Sizes are in KiB. 16 << 20 is exactly 16 GiB and prints as "16G"; 4 KiB more is no whole
    // number of GiB, so it falls back to MiB, rounded down to 16384. In the same way 1048575 /
    // 1024 gives 1023.
    EXPECT_EQ(memoryText(16ull << 20), "16G");
    EXPECT_EQ(memoryText((16ull << 20) + 4), "16384M");
    EXPECT_EQ(memoryText(1048575), "1023M");
    EXPECT_EQ(memoryText(512 * 1024), "512M");
    // The third text is added only when the second does not contain it already: "Box" is part of
    // "Box 9", "Tower" is not. Without the second text the result is empty, even if the others are
    // given.
    EXPECT_EQ(computerText("Acme", "Box 9", "Box"), "Acme Box 9");
    EXPECT_EQ(computerText("Acme", "Box 9", "Tower"), "Acme Box 9, Tower");
    EXPECT_EQ(computerText("", "Box 9", ""), "Box 9");
    EXPECT_EQ(computerText("Acme", "", "Tower"), "");
}

// Loading the built library in a child process runs its start-up afresh; the
// automatic log file beside the copy shows what it did.
class LoadedLibraryTest : public ::testing::Test {
protected:
    TempDir dir;
    fs::path lib;
    void SetUp() override {
        lib = dir.path / "libzedracam.so";
        // The library looks for its .ini and log files beside itself, so each test loads a private
        // copy and the build directory stays untouched.
        fs::copy_file(fs::path(ZEDRA_BIN_DIR) / "libzedracam.so", lib);
    }
    // dlopen and dlclose in a fresh process; true when both worked.
    bool loadInChild() {
        // A fork keeps the registry variable and the redirected stderr out of the test process,
        // and gives every call a library that has not been loaded before.
        pid_t pid = fork();
        if (pid == 0) {
            setenv("ZEDRA_REGISTRY_DIR", (dir.path / "registry").c_str(), 1);
            if (!std::freopen("/dev/null", "w", stderr)) _exit(2); // the banner when no log file takes it
            void* h = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
            // Leaves with _exit so that the child runs neither the exit handlers nor the
            // destructors it shares with the test, such as the one of the temporary directory.
            _exit(h && dlclose(h) == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A child killed by a signal has no exit status, so a crash during load or unload counts
        // as a failure too.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

TEST_F(LoadedLibraryTest, LogFileBesideTheLibraryTakesTheTraceTruncated) {
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the child starts. Its presence is what turns logging on.
    std::ofstream(dir.path / "libzedracam.log") << "stale\n";
    std::ofstream(dir.path / "libzedracam.ini") << "FrontEnd=9\n";
    ASSERT_TRUE(loadInChild());
    const auto lines = fileLines(dir.path / "libzedracam.log");
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0], "stale");
    const std::regex relative(R"(\[00:00:\d\d\.\d{3}\]\[\d+\]sdk: libzedracam\.so, 59\.28598\.20250529)");
    EXPECT_TRUE(std::regex_match(lines[0], relative)) << lines[0];
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    EXPECT_NE(all.find("]DllCfg: frontend = 9\n"), std::string::npos) << all;
    // No LogLevel is set in the .ini, so the verbose level comes from the log file being there.
    EXPECT_NE(all.find("]log: verbose\n"), std::string::npos) << all;
}

TEST_F(LoadedLibraryTest, GalogIsAppendedWithRelativeStamps) {
    std::ofstream(dir.path / "libzedracam.galog") << "earlier run\n";
    std::ofstream(dir.path / "libzedracam.ini") << "LogLevel=error\n";
    ASSERT_TRUE(loadInChild());
    ASSERT_TRUE(loadInChild());
    const auto lines = fileLines(dir.path / "libzedracam.galog");
    ASSERT_GT(lines.size(), 2u);
    EXPECT_EQ(lines[0], "earlier run");
    int banners = 0, levels = 0;
    for (const auto& l : lines) {
        // Adds 1 for each line that contains the text, so the totals tell how many loads wrote to
        // the file.
        banners += l.find("]sdk: libzedracam.so, ") != std::string::npos;
        levels += l.find("]log: error") != std::string::npos;
    }
    EXPECT_EQ(banners, 2) << "two loads appended";
    EXPECT_EQ(levels, 2) << "the configuration can lower the level the log file raised";
    // The first line after the old content has a stamp that starts near zero, counted from the
    // load and not from the time of day.
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\[00:00:\d\d\.\d{3}\]\[\d+\]sdk: .*)"))) << lines[1];
}

TEST_F(LoadedLibraryTest, WithoutALogFileNothingIsCreated) {
    ASSERT_TRUE(loadInChild());
    // The child's registry directory would lie here as well, so this also shows that a load does
    // not create it.
    for (auto& e : fs::directory_iterator(dir.path))
        EXPECT_TRUE(e.path().filename() == "libzedracam.so") << e.path();
}
