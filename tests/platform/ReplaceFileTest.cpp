// Files replaced whole: the new content or, on any failure, the old file as
// it was with the failure reported; permissions and links are kept.
#include "platform/file/ReplaceFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zedra::plat;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as stored. A file that cannot be opened reads as an empty string, so
// a vanished target fails the comparison with "old".
std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Counts direct children only, a link as one entry, so a temporary file left beside the target
// raises the number.
size_t entries(const fs::path& dir) { return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }

} // namespace

TEST(ReplaceFile, TheNewContentTakesTheOldFilesPlaceWithItsPermissions) {
    TempDir dir;
    const fs::path target = dir.path / "settings.ini";
    ASSERT_TRUE(replaceFile(target.string(), "first"));
    EXPECT_EQ(contents(target), "first");
    // Mode 0640 differs from both 0600 and 0644, so a replacement that merely took a common
    // creation mode would show.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(target, dir.path / "link.ini");
    ASSERT_TRUE(replaceFile((dir.path / "link.ini").string(), "second"));
    EXPECT_EQ(contents(target), "second");
    EXPECT_TRUE(fs::is_symlink(dir.path / "link.ini")) << "the link stays, the file it names is replaced";
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entries(dir.path), 2u) << "no temporary file left";
}

TEST(ReplaceFile, AFailureLeavesTheOldFileWholeAndSaysWhy) {
    TempDir dir;
    const fs::path target = dir.path / "dark.dat";
    ASSERT_TRUE(replaceFile(target.string(), "old"));
    {
        // The inner block ends this object's life before the checks, so they see what its
        // destructor leaves after an uncommitted write.
        FileReplacement file(target.string());
        ASSERT_TRUE(file.write("new", 3));
    } // never committed
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(entries(dir.path), 1u);

    EXPECT_FALSE(replaceFile((dir.path / "no" / "folder").string(), "new"));
    EXPECT_EQ(errno, ENOENT);

    // A full disk, as a file-size limit in a child process shows it.
    const pid_t pid = fork();
    if (pid == 0) {
        // By default SIGXFSZ would kill the child at the limit; ignored, it lets the write fail
        // with EFBIG.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool ok = replaceFile(target.string(), std::string(5000, 'x'));
        // _Exit skips exit handlers and destructors, which are the parent's to run. The code
        // carries the verdict: 0 for a failure with EFBIG, 1 for an unexpected success, 2 for
        // another error.
        std::_Exit(ok ? 1 : errno == EFBIG ? 0 : 2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(entries(dir.path), 1u);
}
