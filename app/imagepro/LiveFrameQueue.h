#pragma once
// The queue of live frames between the frame-delivering thread and a
// processing worker (stitching, focus fusion): a bounded queue that drops its
// oldest frame when full, with the worker's wake-up. The worker's run flag is
// the owner's; it is cleared under the queue's lock (stopWorker), so a worker
// about to sleep cannot miss its wake-up.

#include <opencv2/core.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

class LiveFrameQueue {
public:
    explicit LiveFrameQueue(size_t capacity) : capacity(capacity) {}

    // Adds a frame, dropping the oldest beyond the capacity, and wakes the worker.
    void push(cv::Mat frame);
    size_t size() const;
    void clear();

    // Clears `running` under the lock and wakes the worker.
    void stopWorker(std::atomic<bool>& running);
    // Worker side: sleeps while the queue is empty and `running` holds.
    void waitForFrame(const std::atomic<bool>& running);

    // Worker side: takes the frame `choose(frames)` picks by index and drops
    // the frames before it; false when the queue is empty.
    template <class Choose>
    bool take(cv::Mat& out, Choose&& choose)
    {
        std::lock_guard guard(lock);
        if (frames.empty())
            return false;
        const size_t index = choose(std::as_const(frames));
        out = frames[index];
        frames.erase(frames.begin(), frames.begin() + std::ptrdiff_t(index + 1));
        return true;
    }
    bool takeOldest(cv::Mat& out)
    {
        return take(out, [](const std::deque<cv::Mat>&) { return size_t(0); });
    }

private:
    const size_t capacity;
    mutable std::mutex lock; // guards frames
    std::condition_variable wake;
    std::deque<cv::Mat> frames;
};
