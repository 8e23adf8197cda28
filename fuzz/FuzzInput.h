// Helpers shared by the fuzz targets: reading small numbers off the front of
// the input, and a file holding the rest for readers that take a path.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace zedra::fuzz {

class Input {
public:
    Input(const uint8_t* data, size_t size) : p_(data), n_(size) {}
    // The next byte, or 0 once the input is used up.
    uint8_t byte() {
        if (!n_) return 0;
        --n_;
        return *p_++;
    }
    uint16_t u16() { return uint16_t(byte() | byte() << 8); }
    const uint8_t* rest() const { return p_; }
    size_t restSize() const { return n_; }

private:
    const uint8_t* p_;
    size_t n_;
};

// An anonymous in-memory file with the bytes; its path works for open().
class MemFile {
public:
    MemFile(const uint8_t* data, size_t size) : fd_(::memfd_create("fuzz", 0)) {
        for (size_t done = 0; fd_ >= 0 && done < size;) {
            const ssize_t n = ::write(fd_, data + done, size - done);
            if (n <= 0) break;
            done += size_t(n);
        }
    }
    ~MemFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;
    bool ok() const { return fd_ >= 0; }
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

} // namespace zedra::fuzz
