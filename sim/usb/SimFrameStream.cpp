#include "sim/usb/SimFrameStream.h"
#include "platform/time/Clock.h"
#include "sim/usb/SimBridgeFraming.h"
#include <algorithm>
#include <cstring>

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
        renderer_ = nullptr;
        frameTime_ = nullptr;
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

void SimFrameStream::setFrameTime(FrameTime source)
{
    std::lock_guard lock(m_);
    frameTime_ = std::move(source);
}

uint32_t SimFrameStream::frameIntervalUs() const
{
    FrameTime source;
    {
        std::lock_guard lock(m_);
        source = frameTime_;
    }
    return source ? source() : 10000;
}

void SimFrameStream::setPacing(bool on)
{
    std::lock_guard lock(m_);
    pacing_ = on;
}

void SimFrameStream::setPixelSource(PixelSource source)
{
    std::lock_guard lock(m_);
    source_ = std::move(source);
}

void SimFrameStream::setFrameRenderer(FrameRenderer renderer)
{
    std::lock_guard lock(m_);
    renderer_ = std::move(renderer);
}

void SimFrameStream::setStripes(bool on)
{
    std::lock_guard lock(m_);
    stripes_ = on;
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

void SimFrameStream::setBridgeFraming(bool on)
{
    std::lock_guard lock(m_);
    bridge_ = on;
}

void SimFrameStream::setTriggered(bool on)
{
    {
        std::lock_guard lock(m_);
        if (on == triggered_) return;
        triggered_ = on;
        pendingFrames_ = 0;
    }
    cv_.notify_all();
}

void SimFrameStream::trigger(uint32_t frames)
{
    {
        std::lock_guard lock(m_);
        if (!triggered_ || !streaming_) return;
        pendingFrames_ += frames;
    }
    cv_.notify_all();
}

void SimFrameStream::start()
{
    {
        std::lock_guard lock(m_);
        streaming_ = true;
        pendingFrames_ = 0;
        due_ = inFrame_ = false;
        offset_ = blockNo_ = 0;
        counter_ = 0;
        deadlineSet_ = false;
        ++generation_;
    }
    cv_.notify_all();
}

void SimFrameStream::stop()
{
    {
        std::lock_guard lock(m_);
        streaming_ = false;
        pendingFrames_ = 0;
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

// The frame's bytes: the test's pixel source when one is set, else the
// renderer's picture, else the stripe pattern.
void SimFrameStream::setFrameBudget(int64_t frames)
{
    {
        std::lock_guard lock(m_);
        budget_ = frames < 0 ? -1 : frames;
    }
    cv_.notify_all();
}

void SimFrameStream::addFrames(uint32_t frames)
{
    {
        std::lock_guard lock(m_);
        if (budget_ >= 0) budget_ += frames;
    }
    cv_.notify_all();
}

int64_t SimFrameStream::frameBudget() const
{
    std::lock_guard lock(m_);
    return budget_;
}

void SimFrameStream::setFrameFinisher(FrameFinisher finisher)
{
    std::lock_guard lock(m_);
    finisher_ = std::move(finisher);
}

void SimFrameStream::fillFrame(uint32_t frame, uint32_t width, uint32_t height, uint32_t bpp, const PixelSource& source,
                               const FrameRenderer& renderer, bool stripes)
{
    const uint32_t bytes = width * height * bpp;
    frame_.resize(bytes);
    // Through a local pointer: a byte store through the vector's own would make
    // the compiler reload its data pointer for every byte.
    uint8_t* out = frame_.data();
    if (source) {
        for (uint32_t i = 0; i < bytes; ++i) out[i] = source(frame, i);
    } else if (stripes || !renderer || !renderer(frame, out, width, height, bpp)) {
        for (uint32_t i = 0; i < bytes; ++i) out[i] = simPatternByte(frame, i);
    }
}

// Waits one frame time on the platform clock, fills the frame, lets it go
// and waits until the host has taken it (or the stream was stopped).
void SimFrameStream::pace()
{
    std::unique_lock lock(m_);
    for (;;) {
        cv_.wait(lock, [&] {
            return quit_ || hookDue_ || (streaming_ && !due_ && (!triggered_ || pendingFrames_) && budget_ != 0);
        });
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
        if (triggered_) --pendingFrames_;
        const uint64_t gen = generation_;
        const uint32_t frame = counter_;
        auto exposure = exposure_;
        auto frameTime = frameTime_;
        const bool pacing = pacing_;
        uint64_t deadline = deadlineUs_;
        const bool deadlineSet = deadlineSet_;
        lock.unlock();
        const uint64_t interval = frameTime ? frameTime() : 10000;
        {
            // The frame's memory is made while the sensor exposes, not when
            // the host waits for the frame (only this thread touches it
            // while no frame is due).
            lock.lock();
            const size_t bytes = size_t(width_) * height_ * bpp_;
            lock.unlock();
            if (frame_.size() < bytes) frame_.resize(bytes);
        }
        if (exposure) exposure(true, frame);
        if (pacing && interval) {
            // Frames follow one another at the interval, whatever filling
            // them costs; a host that held the stream up longer than a frame
            // starts the count anew.
            const uint64_t now = plat::nowMs() * 1000;
            if (!deadlineSet || now > deadline + interval) deadline = now;
            deadline += interval;
            if (deadline > now) plat::sleepMs(uint32_t((deadline - now + 999) / 1000));
        }
        if (exposure) exposure(false, frame);
        lock.lock();
        if (quit_) return;
        if (gen != generation_ || !streaming_) continue;
        deadlineUs_ = deadline;
        deadlineSet_ = true;
        if (int32_t(counter_) == faults_.dropFrame.load()) {
            ++counter_; // this frame never leaves the sensor
            continue;
        }
        // The picture is drawn once the host asks for data: a frame nobody
        // reads costs nothing to draw, and a reading host waits as it would
        // for the sensor's read-out. A read already waiting asks again when
        // told that data may be there.
        if (!hostWaiting_) {
            auto ready = dataReady_;
            lock.unlock();
            if (ready) ready();
            lock.lock();
        }
        awaiting_ = true;
        cv_.wait(lock, [&] { return quit_ || hostWaiting_ || gen != generation_ || !streaming_; });
        awaiting_ = false;
        if (quit_) return;
        if (gen != generation_ || !streaming_) continue;
        // Only this thread touches frame_ while no frame is due.
        const uint32_t width = width_, height = height_, bpp = bpp_;
        auto source = source_;
        auto renderer = renderer_;
        const bool stripes = stripes_;
        lock.unlock();
        fillFrame(frame, width, height, bpp, source, renderer, stripes);
        lock.lock();
        if (finisher_) {
            auto finish = finisher_;
            lock.unlock();
            finish(frame, frame_.data(), width * height * bpp);
            lock.lock();
        }
        if (quit_) return;
        if (gen != generation_ || !streaming_) continue;
        size_ = width * height * bpp;
        due_ = true;
        if (budget_ > 0) --budget_;
        hostWaiting_ = false;
        auto ready = dataReady_;
        lock.unlock();
        if (ready) ready();
        lock.lock();
    }
}

bool SimFrameStream::waitingOnHost() const
{
    std::lock_guard lock(m_);
    return streaming_ && ((awaiting_ && !hostWaiting_) || (due_ && offset_ == 0 && blockNo_ == 0));
}

int32_t SimFrameStream::block(uint8_t* data, uint32_t length)
{
    int32_t n = -1;
    {
        std::unique_lock lock(m_);
        // Nothing goes out while the fault hook is pending or running.
        if (!streaming_ || !due_ || faults_.stall || hookDue_ || hookRunning_) {
            if (streaming_ && !due_ && !hostWaiting_) {
                hostWaiting_ = true;
                lock.unlock();
                cv_.notify_all();
            }
            return -1;
        }
        const uint32_t size = size_;
        inFrame_ = true;
        bool endFrame = false;
        // A block past the frame's end (a fault) carries zeros there.
        auto fill = [&](uint8_t* out, uint32_t count) {
            const uint32_t have = offset_ < size ? std::min(count, size - offset_) : 0;
            if (have) std::memcpy(out, frame_.data() + offset_, have);
            std::memset(out + have, 0, count - have);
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
