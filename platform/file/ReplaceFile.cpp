#include "platform/file/ReplaceFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zedra::plat {

namespace {

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A link is followed: the file it names is replaced and the link stays.
std::string resolved(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

} // namespace

FileReplacement::FileReplacement(const std::string& target)
    : target_(resolved(target)), temp_(temporaryNameIn(folderOf(target_))) {
    // A file the user may not write is not replaced either.
    if (::access(target_.c_str(), W_OK) != 0 && errno != ENOENT) {
        fail(errno);
        return;
    }
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        fail(errno);
        return;
    }
    // The new file gets the old one's permissions, as an edit in place would keep them.
    struct stat old {};
    if (::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) (void)::fchmod(fd_, old.st_mode & 07777);
}

FileReplacement::~FileReplacement() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temp_.c_str());
    }
}

bool FileReplacement::fail(int error) {
    if (!error_) error_ = error ? error : EIO;
    return false;
}

bool FileReplacement::write(const void* data, size_t size) {
    if (fd_ < 0 || error_) return fail(error_);
    const auto* p = static_cast<const char*>(data);
    while (size) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(n < 0 ? errno : ENOSPC);
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool FileReplacement::commit() {
    if (fd_ < 0 || error_) return fail(error_);
    // Data first, then the name: a rename that reached the disk before the
    // data would leave an empty file after a power cut.
    if (::fsync(fd_) != 0) return fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        ::unlink(temp_.c_str());
        return fail(errno);
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int e = errno;
        ::unlink(temp_.c_str());
        return fail(e);
    }
    if (const int dir = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return true;
}

// Short enough for any folder's names.
std::string temporaryNameIn(const std::string& folder) {
    static std::atomic<uint32_t> counter{0};
    return folder + "/.tmp." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
}

bool replaceFile(const std::string& target, std::string_view bytes) {
    int error = 0;
    {
        FileReplacement file(target);
        if (file.write(bytes.data(), bytes.size()) && file.commit()) return true;
        error = file.error();
    } // the temporary file is gone before errno is set
    errno = error;
    return false;
}

} // namespace zedra::plat
