// The data stream of one open GenTL camera: opens the device's first data
// stream, announces and queues the device core's front buffers, starts
// acquisition and runs the event thread that hands each filled buffer to the
// camera (onframe). Buffers come back through requeue once the core is done.
#pragma once
#include "platform/gentl/GenTl.h"
#include <atomic>
#include <memory>
#include <thread>

namespace zedra {

class CtiCam;
class CtiImpl;
class CtiModule;
struct FrontBuffer;

class CtiEng {
public:
    // Starts the stream; the outcome is status() (the thread runs only on success).
    CtiEng(CtiImpl& owner, std::shared_ptr<CtiModule> module, FrontBuffer* const* buffers, uint32_t count);
    // Stops the thread (detached when this runs on it), unregisters the
    // event, kills acquisition and closes the stream.
    ~CtiEng();
    CtiEng(const CtiEng&) = delete;
    CtiEng& operator=(const CtiEng&) = delete;

    int32_t status() const { return status_; }
    // Hands buffers back to the producer, in order; the first failure ends it.
    int32_t requeue(FrontBuffer* const* buffers, uint32_t count);

private:
    void loop(std::shared_ptr<std::atomic<bool>> running);

    CtiImpl& owner_;
    const std::shared_ptr<CtiModule> module_;
    const std::shared_ptr<CtiCam> cam_;
    int32_t status_ = 0;
    plat::gentl::Handle stream_ = nullptr, event_ = nullptr;
    // Shared with the event thread, which may outlive this object when the
    // last reference went on the thread itself.
    std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(true);
    std::thread thread_;
};

} // namespace zedra
