// An auto-reset event that other processes can set by name (Boost.Interprocess
// named semaphore): set() leaves it signalled once, tryWait() consumes it.
#pragma once
#include <memory>
#include <string>

namespace zedra::plat {

class NamedEvent {
public:
    // Opens or creates the event; valid() is false when that failed.
    explicit NamedEvent(const std::string& name);
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    bool valid() const { return sem_ != nullptr; }
    void set();
    // true when it was signalled (and is reset now).
    bool tryWait();

private:
    struct Sem;
    std::unique_ptr<Sem> sem_;
};

} // namespace zedra::plat
