// The live-frame queue shared by the stitching and focus-fusion workers.
#include "app/imagepro/LiveFrameQueue.h"

void LiveFrameQueue::push(cv::Mat frame)
{
    {
        std::lock_guard guard(lock);
        if (frames.size() >= capacity)
            frames.pop_front();
        frames.push_back(std::move(frame));
    }
    wake.notify_one();
}

size_t LiveFrameQueue::size() const
{
    std::lock_guard guard(lock);
    return frames.size();
}

void LiveFrameQueue::clear()
{
    std::lock_guard guard(lock);
    frames.clear();
}

void LiveFrameQueue::stopWorker(std::atomic<bool>& running)
{
    {
        // The worker tests `running` under this lock before it sleeps, so the
        // wake-up cannot fall between its test and its wait.
        std::lock_guard guard(lock);
        running = false;
    }
    wake.notify_all();
}

void LiveFrameQueue::waitForFrame(const std::atomic<bool>& running)
{
    std::unique_lock guard(lock);
    wake.wait(guard, [&] { return !frames.empty() || !running; });
}
