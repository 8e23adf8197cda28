// A buffer whose last byte sits right before an inaccessible page, so a read
// or write past its end faults at once in any build, not only under ASan.
#pragma once
#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t size) : size_(size) {
        const size_t page = size_t(::sysconf(_SC_PAGESIZE));
        span_ = (size + page - 1) / page * page + page;
        void* p = ::mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
        if (base_) ::mprotect(base_ + span_ - page, page, PROT_NONE);
    }
    ~GuardedBuffer() {
        if (base_) ::munmap(base_, span_);
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* data() const { return base_ ? base_ + (span_ - size_t(::sysconf(_SC_PAGESIZE))) - size_ : nullptr; }
    size_t size() const { return size_; }

private:
    size_t size_;
    size_t span_ = 0;
    uint8_t* base_ = nullptr;
};
