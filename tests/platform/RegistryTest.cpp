/*
 * Checks a registry kept as files: typed values under keys in two separate trees, with reads that
 * come back empty when a value is absent, of another type or damaged. The fixture points
 * ZEDRA_REGISTRY_DIR at a temporary directory, which lets tests walk the files or overwrite them
 * behind the registry's back. The library follows the environment as it is at the time of the
 * call, so the variable has to be set before a test touches the registry. The last test works
 * without the fixture because it checks how the root directory is chosen.
 */
#include "platform/registry/Registry.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace zedra::plat;
namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so each has its own TempDir and sees no
// values from another.
class RegistryTest : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override { setenv("ZEDRA_REGISTRY_DIR", dir.str().c_str(), 1); }
    void TearDown() override { unsetenv("ZEDRA_REGISTRY_DIR"); }

    // The single value file of a key (there is only one in these tests).
    fs::path onlyValueFile() {
        // Takes the first .v file met. Directory order is unspecified, so with two values the pick
        // would be arbitrary; with none the path is empty.
        for (auto& e : fs::recursive_directory_iterator(dir.path))
            if (e.path().extension() == ".v") return e.path();
        return {};
    }
};

TEST_F(RegistryTest, TypedValuesRoundTripAndAnswerOnlyForTheirType) {
    const std::string key = "Software\\Zedra\\capi\\Model";
    ASSERT_TRUE(regWriteDword(Hive::CurrentUser, key, "Expo", 0xDEADBEEF));
    ASSERT_TRUE(regWriteString(Hive::CurrentUser, key, "Name", "caf\xC3\xA9"));
    // The zero in the middle shows that the length is stored and data does not end at the first
    // zero byte.
    ASSERT_TRUE(regWriteBinary(Hive::CurrentUser, key, "Blob", {0, 1, 2, 0, 255}));

    EXPECT_EQ(regReadDword(Hive::CurrentUser, key, "Expo"), 0xDEADBEEFu);
    EXPECT_EQ(regReadString(Hive::CurrentUser, key, "Name"), "caf\xC3\xA9");
    EXPECT_EQ(regReadBinary(Hive::CurrentUser, key, "Blob"), (std::vector<uint8_t>{0, 1, 2, 0, 255}));

    EXPECT_FALSE(regReadString(Hive::CurrentUser, key, "Expo"));
    EXPECT_FALSE(regReadDword(Hive::CurrentUser, key, "Name"));
    EXPECT_FALSE(regReadDword(Hive::CurrentUser, key, "Missing"));
    EXPECT_FALSE(regReadDword(Hive::LocalMachine, key, "Expo")) << "the two trees are separate";

    // A DWORD-typed value that is not 4 bytes long is no DWORD.
    ASSERT_TRUE(regWriteValue(Hive::CurrentUser, key, "Short", RegValue{RegType::Dword, {1, 2}}));
    EXPECT_FALSE(regReadDword(Hive::CurrentUser, key, "Short"));

    // Overwriting replaces value and type.
    ASSERT_TRUE(regWriteString(Hive::CurrentUser, key, "Expo", "now text"));
    EXPECT_EQ(regReadString(Hive::CurrentUser, key, "Expo"), "now text");
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirSpelling) {
    ASSERT_TRUE(regWriteDword(Hive::LocalMachine, "SYSTEM", "CpuPolicy", 2));
    EXPECT_EQ(regReadDword(Hive::LocalMachine, "system", "CPUPOLICY"), 2u);
    ASSERT_TRUE(regWriteDword(Hive::LocalMachine, "System", "cpupolicy", 1));
    // The second write replaced the value and its spelling, while the key below keeps the spelling
    // it was created with, SYSTEM and not System.
    EXPECT_EQ(regValueNames(Hive::LocalMachine, "SYSTEM"), std::vector<std::string>{"cpupolicy"});
    EXPECT_EQ(regSubKeys(Hive::LocalMachine, ""), std::vector<std::string>{"SYSTEM"});
    EXPECT_EQ(regReadDword(Hive::LocalMachine, "\\SYSTEM\\", "CpuPolicy"), 1u) << "empty parts of a path are ignored";
}

TEST_F(RegistryTest, KeyAndValueWithLookalikeNamesStayApart) {
    ASSERT_TRUE(regWriteDword(Hive::CurrentUser, "K", "Foo", 1));
    // Value files end in .v, so a plain mapping of names to paths would put this key where the
    // value Foo is stored.
    ASSERT_TRUE(regWriteDword(Hive::CurrentUser, "K\\Foo.v", "inner", 2));
    ASSERT_TRUE(regWriteDword(Hive::CurrentUser, "K", ".name", 3));
    EXPECT_EQ(regReadDword(Hive::CurrentUser, "K", "Foo"), 1u);
    EXPECT_EQ(regReadDword(Hive::CurrentUser, "K\\Foo.v", "inner"), 2u);
    EXPECT_EQ(regReadDword(Hive::CurrentUser, "K", ".name"), 3u);
    EXPECT_EQ(regSubKeys(Hive::CurrentUser, "K"), std::vector<std::string>{"Foo.v"});
    // Foo and .name; the value inner belongs to the key below and is not counted.
    EXPECT_EQ(regValueNames(Hive::CurrentUser, "K").size(), 2u);
}

TEST_F(RegistryTest, KeysListAndDeleteWithEverythingBelow) {
    // Writing the value also creates the keys on the way, so A\B exists without a value of its
    // own.
    ASSERT_TRUE(regWriteDword(Hive::CurrentUser, "A\\B\\C", "x", 1));
    ASSERT_TRUE(regWriteDword(Hive::CurrentUser, "A\\D", "y", 2));
    ASSERT_TRUE(regWriteString(Hive::CurrentUser, "A", "", "default value"));
    auto subs = regSubKeys(Hive::CurrentUser, "A");
    // Sorted so that the test does not depend on the order in which keys are listed.
    std::sort(subs.begin(), subs.end());
    EXPECT_EQ(subs, (std::vector<std::string>{"B", "D"}));
    EXPECT_EQ(regReadString(Hive::CurrentUser, "A", ""), "default value");

    EXPECT_TRUE(regDeleteValue(Hive::CurrentUser, "A\\D", "y"));
    EXPECT_FALSE(regDeleteValue(Hive::CurrentUser, "A\\D", "y"));
    // Removing its last value leaves the key itself in place.
    EXPECT_TRUE(regKeyExists(Hive::CurrentUser, "A\\D"));

    EXPECT_TRUE(regDeleteKey(Hive::CurrentUser, "A\\B"));
    EXPECT_FALSE(regKeyExists(Hive::CurrentUser, "A\\B\\C"));
    EXPECT_FALSE(regReadDword(Hive::CurrentUser, "A\\B\\C", "x"));
    EXPECT_FALSE(regDeleteKey(Hive::CurrentUser, "A\\B"));
    EXPECT_FALSE(regDeleteKey(Hive::CurrentUser, "")) << "a whole tree is never deleted";
    EXPECT_TRUE(regSubKeys(Hive::CurrentUser, "Nowhere").empty());
}

TEST_F(RegistryTest, NamesCannotLeaveTheTree) {
    // The explicit length 5 keeps the zero byte and the x after it; without it the string would
    // end at "nul".
    const std::vector<std::string> hostile = {"..", ".", "../../escape", "a/b", "/etc/passwd", std::string("nul\0x", 5)};
    for (const auto& name : hostile) {
        // Each name serves both as a key part and as a value name, since both end up in paths on
        // disk.
        ASSERT_TRUE(regWriteDword(Hive::CurrentUser, "K\\" + name, name, 7)) << name;
        EXPECT_EQ(regReadDword(Hive::CurrentUser, "K\\" + name, name), 7u) << name;
    }
    for (auto& e : fs::recursive_directory_iterator(dir.path)) {
        for (const auto& part : fs::relative(e.path(), dir.path))
            EXPECT_TRUE(part != ".." && part != ".") << e.path();
    }
    EXPECT_FALSE(fs::exists(dir.path.parent_path() / "escape"));
    // Six names must give six keys directly under K: none may merge with another, and a slash must
    // not split a name into two levels.
    EXPECT_EQ(regSubKeys(Hive::CurrentUser, "K").size(), hostile.size());
}

TEST_F(RegistryTest, CorruptValueFilesReadAsAbsentAndCanBeRewritten) {
    ASSERT_TRUE(regWriteString(Hive::CurrentUser, "K", "v", "a reasonably long text value"));
    const fs::path file = onlyValueFile();
    std::ifstream in(file, std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    auto flipped = good;
    // Changes one bit and keeps the length, so a check of the size alone would not notice it.
    flipped[good.size() / 2] ^= 0x40;
    // In order: an empty file, four bytes only, one byte short, one byte too many, the flipped
    // bit, and 4096 bytes of 0xFF.
    const std::vector<std::string> corrupt = {"", "ZRV1", good.substr(0, good.size() - 1), good + "x", flipped,
                                              std::string(4096, '\xFF')};
    for (const auto& bytes : corrupt) {
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before the read below.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        // Reads without asking for a type, so an empty result cannot come from a type mismatch.
        EXPECT_FALSE(regReadValue(Hive::CurrentUser, "K", "v")) << "size " << bytes.size();
        EXPECT_TRUE(regValueNames(Hive::CurrentUser, "K").empty());
    }
    ASSERT_TRUE(regWriteString(Hive::CurrentUser, "K", "v", "fresh"));
    EXPECT_EQ(regReadString(Hive::CurrentUser, "K", "v"), "fresh");
}

TEST_F(RegistryTest, ConcurrentWritersInOtherProcessesNeverLeaveAHalfValue) {
    // Each writer stores values whose bytes are all its own number; a reader
    // must only ever see whole values of one writer.
    constexpr int kWriters = 4, kRounds = 200;
    // Gives the reader a value from the start, so an absent one counts as bad. The 9 is no
    // writer's number; those run from 0 to 3.
    ASSERT_TRUE(regWriteBinary(Hive::CurrentUser, "Shared", "v", std::vector<uint8_t>(1000, 9)));
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        if (pid == 0) {
            bool ok = true;
            for (int r = 0; r < kRounds; ++r)
                ok &= regWriteBinary(Hive::CurrentUser, "Shared", "v",
                                     std::vector<uint8_t>(1000 + static_cast<size_t>(r), static_cast<uint8_t>(w)));
            // _exit ends the child without running destructors or exit handlers, so it cannot
            // clean up the fixture or report test results that belong to the parent. Its status
            // carries the outcome back.
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    int bad = 0;
    for (int r = 0; r < 2000; ++r) {
        auto v = regReadBinary(Hive::CurrentUser, "Shared", "v");
        // The test for absence comes first, as the later parts dereference v. Lengths run from
        // 1000 to 1199, so anything shorter is a cut value.
        if (!v || v->size() < 1000 || std::any_of(v->begin(), v->end(), [&](uint8_t b) { return b != (*v)[0]; })) ++bad;
    }
    // All writers must have ended before the directory is searched, or a temporary file still in
    // use would count as left over.
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(bad, 0);
    EXPECT_TRUE(regReadBinary(Hive::CurrentUser, "Shared", "v"));
    // rfind with position 0 matches only at the start, so a result of 0 means that the name begins
    // with .tmp.
    for (auto& e : fs::recursive_directory_iterator(dir.path))
        EXPECT_NE(e.path().filename().string().rfind(".tmp", 0), 0u) << "left over: " << e.path();
}

TEST(RegistryRoot, FollowsTheEnvironment) {
    // Copied into a string because the setenv below may invalidate the pointer from getenv; the
    // last line puts it back.
    const std::string home = getenv("HOME") ? getenv("HOME") : "";
    unsetenv("ZEDRA_REGISTRY_DIR");
    setenv("XDG_CONFIG_HOME", "/x/cfg", 1);
    EXPECT_EQ(regRootDir(), "/x/cfg/zedra/registry");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(regRootDir(), "/home/u/.config/zedra/registry");
    // HOME is still set here, so this shows that ZEDRA_REGISTRY_DIR goes before it and is used as
    // it stands, with nothing appended.
    setenv("ZEDRA_REGISTRY_DIR", "/r", 1);
    EXPECT_EQ(regRootDir(), "/r");
    unsetenv("ZEDRA_REGISTRY_DIR");
    setenv("HOME", home.c_str(), 1);
}
