// Automatic-reset event for the band workers: a set wakes one waiter (or the
// next one to wait) and clears itself.
#pragma once
#include <condition_variable>
#include <mutex>

namespace zedra {

class BandEvent {
public:
    void set() {
        {
            std::lock_guard lock(m_);
            signalled_ = true;
        }
        cv_.notify_one();
    }
    void wait() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return signalled_; });
        signalled_ = false;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

} // namespace zedra
