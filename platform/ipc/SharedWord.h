// A 32-bit word in named shared memory that every process of the machine
// sees (Boost.Interprocess), for counters that must differ between processes.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace zedra::plat {

class SharedWord {
public:
    // Opens or creates the object, makes it exactly 4 bytes and maps it. On
    // failure word() is null and error() says why.
    explicit SharedWord(const std::string& name);
    ~SharedWord();
    SharedWord(const SharedWord&) = delete;
    SharedWord& operator=(const SharedWord&) = delete;

    uint32_t* word() const { return word_; }
    const std::string& error() const { return error_; }

private:
    struct Mapping;
    std::unique_ptr<Mapping> map_;
    uint32_t* word_ = nullptr;
    std::string error_;
};

} // namespace zedra::plat
