// Focus fusion: the worker, the frame queue and the result.
#include "app/imagepro/ZvEdfProcessor.h"

#include "app/imagepro/EdfFusers.h"
#include "app/imagepro/livestitch/FrameFormat.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

// Runs focus fusion on a worker thread: callers push frames into a queue, the worker takes the
// oldest, fuses it into the result and reports it through a callback. The first frame only seeds
// the fuser and is shown as it is; later ones go through the pipeline. The result is shared with
// callers under resultLock, while the pipeline has no lock and must be touched only when the
// worker is not using it. An exception ends the run and is reported as an event.
CZvEdfProcessor::CZvEdfProcessor(int mode, ResultCallback resultCallback, EventCallback eventCallback,
                                 ZvCamera* camera, int frameType)
    : frameType(frameType), resultCallback(resultCallback), eventCallback(eventCallback), camera(camera),
      pipeline(mode)
{
}

CZvEdfProcessor::~CZvEdfProcessor()
{
    frames.stopWorker(running);
    if (worker && worker->joinable() && worker->get_id() != std::this_thread::get_id())
        worker->join();
}

void CZvEdfProcessor::start()
{
    if (running)
        return;
    // A run that ended on an error leaves its thread joinable, and replacing a joinable thread
    // would end the process.
    if (worker && worker->joinable())
        worker->join();
    running = true;
    worker = std::make_unique<std::thread>(&CZvEdfProcessor::run, this);
}

void CZvEdfProcessor::stop()
{
    frames.stopWorker(running);
    // A callback runs on the worker itself and may call stop; a thread cannot join itself.
    if (worker && worker->joinable() && worker->get_id() != std::this_thread::get_id())
        worker->join();
    pipeline.clear();
    {
        std::lock_guard guard(resultLock);
        result.release();
    }
    frames.clear();
}

void CZvEdfProcessor::pushFrame(const uint8_t* data, int width, int height, int, int stride)
{
    if (!running)
        return;
    // The clone gives the queue its own pixels, since the worker reads them after this call has
    // returned.
    cv::Mat copy = frameToMat(frameType, data, width, height, stride, true).clone();
    if (copy.empty())
        return;
    frames.push(std::move(copy));
}

size_t CZvEdfProcessor::queuedFrames() const
{
    return frames.size();
}

void CZvEdfProcessor::copyResult(uint8_t* out, int rowBytes)
{
    std::lock_guard guard(resultLock);
    if (!out || rowBytes <= 0 || result.empty())
        return;
    const size_t rowLength = result.cols * result.elemSize();
    const size_t n = std::min(rowLength, size_t(rowBytes));
    // Rows are cut or zero-padded to rowBytes: a 300-byte row leaves 4 zero bytes at 304 and loses
    // 100 at 200.
    for (int y = 0; y < result.rows; ++y) {
        uint8_t* dst = out + size_t(y) * size_t(rowBytes);
        std::memcpy(dst, result.ptr(y), n);
        if (n < size_t(rowBytes))
            std::memset(dst + n, 0, size_t(rowBytes) - n);
    }
}

void CZvEdfProcessor::event(int code)
{
    if (eventCallback)
        eventCallback(camera, code);
}

void CZvEdfProcessor::run()
{
    while (running) {
        bool processed = false;
        try {
            processed = processNext();
        } catch (const cv::Exception& e) {
            running = false;
            event(e.code == cv::Error::StsNoMem ? 2 : 1);
        } catch (const std::bad_alloc&) {
            running = false;
            event(2);
        } catch (const std::exception&) {
            running = false;
            event(1);
        }
        // Sleeps only after finding the queue empty, so a backlog is worked off without waiting.
        if (!processed && running)
            frames.waitForFrame(running);
    }
}

bool CZvEdfProcessor::processNext()
{
    cv::Mat frame;
    if (!frames.takeOldest(frame))
        return false;
    processFrame(frame);
    return true;
}

void CZvEdfProcessor::processFrame(cv::Mat& frame)
{
    if (frame.empty())
        return;
    cv::Mat shown;
    bool first = false;
    {
        std::lock_guard guard(resultLock);
        // An empty result marks the first frame of a run.
        first = result.empty();
        if (!first && frame.size() != result.size())
            throw std::runtime_error("the frame size changed during the run");
    }
    if (first) {
        if (!pipeline.fuser())
            throw std::logic_error("focus fusion has no fuser");
        pipeline.fuser()->reset(frame);
        shown = matToFrame(frameType, frame, true);
    } else {
        cv::Mat out;
        pipeline.process(frame, out);
        shown = matToFrame(frameType, out, true);
    }
    {
        std::lock_guard guard(resultLock);
        result = shown;
    }
    // Called without the lock, so the callback may use copyResult; shown keeps the pixels alive
    // meanwhile.
    if (resultCallback)
        resultCallback(camera, 0, shown.data, int(shown.step), shown.cols, shown.rows, shown.type());
}
