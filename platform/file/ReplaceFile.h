// Files that hold the user's data or settings are never written in place: the
// new content goes to a temporary file in the target's folder, is flushed to
// the disk and then renamed over the old file, so a crash or a full disk at
// any moment leaves either the old file or the new one, never a part.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace zedra::plat {

// One replacement of `target`. Writes go to the temporary file; `commit` puts
// it in place. Destroyed without a commit (or after a failed one), it removes
// the temporary file and the target stays as it was.
class FileReplacement {
public:
    explicit FileReplacement(const std::string& target);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    bool write(const void* data, size_t size);
    // Flushes the data to the disk, renames it over the target (which keeps
    // its permissions) and flushes the folder; false on any failure.
    bool commit();
    // The errno of the first failure, 0 while none.
    int error() const { return error_; }

private:
    bool fail(int error);

    std::string target_, temp_;
    int fd_ = -1;
    int error_ = 0;
};

// A hidden name in `folder` that no other file of this process is given.
std::string temporaryNameIn(const std::string& folder);

// Replaces `target` by `bytes` as above; false on failure (errno set).
bool replaceFile(const std::string& target, std::string_view bytes);

} // namespace zedra::plat
