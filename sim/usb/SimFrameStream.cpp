#include "sim/usb/SimFrameStream.h"
#include "platform/time/Clock.h"
#include "sim/usb/SimBridgeFraming.h"
#include <algorithm>

namespace zedra::sim {

SimFrameStream::SimFrameStream(std::function<void()> dataReady) : dataReady_(std::move(dataReady)) {}

std::shared_ptr<SimFrameStream> SimFrameStream::create(std::function<void()> dataReady)
{
    auto s = std::make_shared<SimFrameStream>(std::move(dataReady));
    s->pacer_ = std::thread([self = s] { self->pace(); });
    return s;
}

void SimFrameStream::shutdown()
{
    {
        std::lock_guard lock(m_);
        quit_ = true;
        dataReady_ = nullptr;
        exposure_ = nullptr;
    }
    cv_.notify_all();
    if (!pacer_.joinable()) return;
    if (pacer_.get_id() == std::this_thread::get_id()) pacer_.detach();
    else pacer_.join();
}

SimFrameStream::~SimFrameStream()
{
    if (pacer_.joinable()) pacer_.detach(); // the pacer itself dropped the last reference
}

void SimFrameStream::setGeometry(uint32_t width, uint32_t height, uint32_t bytesPerPixel)
{
    std::lock_guard lock(m_);
    width_ = width;
    height_ = height;
    bpp_ = std::max<uint32_t>(1, bytesPerPixel);
}

void SimFrameStream::setTiming(uint32_t exposureUs, uint32_t speed)
{
    std::lock_guard lock(m_);
    exposureUs_ = exposureUs;
    speed_ = speed;
}

void SimFrameStream::setPixelSource(PixelSource source)
{
    std::lock_guard lock(m_);
    source_ = std::move(source);
}

void SimFrameStream::setExposureListener(ExposureListener listener)
{
    std::lock_guard lock(m_);
    exposure_ = std::move(listener);
}

uint32_t SimFrameStream::frameBytes() const
{
    std::lock_guard lock(m_);
    return width_ * height_ * bpp_;
}

uint32_t SimFrameStream::frameIntervalMs() const
{
    std::lock_guard lock(m_);
    // Read-out: 40 million bytes a second at speed 0, twice that per level up.
    const uint64_t bytesPerMs = 40000ull << std::min<uint32_t>(speed_, 4);
    const uint64_t readout = (uint64_t(width_) * height_ * bpp_ + bytesPerMs - 1) / bytesPerMs;
    return uint32_t(std::max<uint64_t>({readout, exposureUs_ / 1000, 1}));
}

void SimFrameStream::setBridgeFraming(bool on)
{
    std::lock_guard lock(m_);
    bridge_ = on;
}

void SimFrameStream::start()
{
    {
        std::lock_guard lock(m_);
        streaming_ = true;
        due_ = inFrame_ = false;
        offset_ = blockNo_ = 0;
        counter_ = 0;
        ++generation_;
    }
    cv_.notify_all();
}

void SimFrameStream::stop()
{
    {
        std::lock_guard lock(m_);
        streaming_ = false;
        due_ = inFrame_ = false;
        offset_ = blockNo_ = 0;
        ++generation_;
    }
    cv_.notify_all();
}

bool SimFrameStream::streaming() const
{
    std::lock_guard lock(m_);
    return streaming_;
}

// Waits one frame time on the platform clock, lets the frame go and waits
// until the host has taken it (or the stream was stopped).
void SimFrameStream::pace()
{
    std::unique_lock lock(m_);
    for (;;) {
        cv_.wait(lock, [&] { return quit_ || hookDue_ || (streaming_ && !due_); });
        if (quit_) return;
        if (hookDue_) {
            // The host's transfer machinery may hold its locks while a block
            // goes out, so the hook (an unplug, say) runs here.
            hookDue_ = false;
            hookRunning_ = true;
            auto hook = faults_.hook;
            lock.unlock();
            if (hook) hook();
            lock.lock();
            hookRunning_ = false;
            auto ready = dataReady_;
            lock.unlock();
            if (ready) ready();
            lock.lock();
            continue;
        }
        const uint64_t gen = generation_;
        const uint32_t frame = counter_;
        auto exposure = exposure_;
        lock.unlock();
        if (exposure) exposure(true, frame);
        plat::sleepMs(frameIntervalMs());
        if (exposure) exposure(false, frame);
        lock.lock();
        if (quit_) return;
        if (gen != generation_ || !streaming_) continue;
        if (int32_t(counter_) == faults_.dropFrame.load()) {
            ++counter_; // this frame never leaves the sensor
            continue;
        }
        due_ = true;
        auto ready = dataReady_;
        lock.unlock();
        if (ready) ready();
        lock.lock();
    }
}

int32_t SimFrameStream::block(uint8_t* data, uint32_t length)
{
    int32_t n = -1;
    {
        std::lock_guard lock(m_);
        // Nothing goes out while the fault hook is pending or running.
        if (!streaming_ || !due_ || faults_.stall || hookDue_ || hookRunning_) return -1;
        const uint32_t size = width_ * height_ * bpp_;
        inFrame_ = true;
        bool endFrame = false;
        // The frame's bytes: the test's pixel source when one is set, else the pattern.
        auto fill = [&](uint8_t* out, uint32_t count) {
            if (source_)
                for (uint32_t i = 0; i < count; ++i) out[i] = source_(counter_, offset_ + i);
            else
                for (uint32_t i = 0; i < count; ++i) out[i] = simPatternByte(counter_, offset_ + i);
        };
        if (bridge_) {
            if (blockNo_ == 0) {
                const bool shift = int32_t(counter_) == faults_.shiftFrame.load();
                plan_ = bridgeFramePlan(size, length, shift ? uint32_t(std::max(0, faults_.shiftBytes.load())) : 0);
            }
            const uint32_t want = blockNo_ < plan_.size() ? std::min(plan_[blockNo_], length) : 0;
            fill(data, want);
            n = int32_t(want);
            offset_ += want;
            endFrame = blockNo_ + 1 >= plan_.size();
        } else {
            uint32_t want = std::min(length, size - offset_);
            endFrame = want < length;
            if (int32_t(counter_) == faults_.badFrame.load() && int32_t(blockNo_) == faults_.badBlock.load()) {
                const int32_t d = faults_.badDelta.load();
                want = uint32_t(std::clamp<int64_t>(int64_t(want) - d, 0, int64_t(length)));
                endFrame = true; // the sensor gives up on this frame
            }
            fill(data, want);
            n = int32_t(want);
            offset_ += std::min(want, size - offset_);
        }
        if (int32_t(counter_) == faults_.hookFrame.load() && int32_t(blockNo_) == faults_.hookBlock.load())
            hookDue_ = true;
        ++blockNo_;
        if (endFrame) {
            ++counter_;
            sent_.fetch_add(1);
            offset_ = blockNo_ = 0;
            inFrame_ = due_ = false;
        }
    }
    cv_.notify_all();
    return n;
}

} // namespace zedra::sim
