// Raw-frame and finished-frame buffers of a started camera: front buffers
// move free -> grab -> ready -> pipeline -> free under one lock; back-buffer
// records move free -> ready -> pull under another. Whoever holds the back
// lock may take the front lock, never the other way round.
#pragma once
#include <zedracam.h>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zedra {

namespace plat {
class Event;
}

// Large blocks are mapped pages (mappedBytes is their length), small ones come from the heap.
struct FrameBlockFree {
    size_t mappedBytes = 0;
    void operator()(uint8_t* p) const;
};
using AlignedBlock = std::unique_ptr<uint8_t[], FrameBlockFree>;
// A 256-byte aligned, zeroed block; null when the memory is not there. Large
// blocks are fresh pages from the system, zero until first written, so a
// start does not touch the hundreds of megabytes its buffers may span.
AlignedBlock allocFrameBlock(size_t bytes);
// Has the system map the pages of a block before a frame writes them; their
// contents stay, so another thread may write the block meanwhile.
void prefaultBlock(uint8_t* p, size_t bytes);

struct FrontBuffer {
    struct Rect {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
    };
    AlignedBlock block;
    size_t size = 0;
    uint8_t pixelFormat = 20;
    // The frame covers a sensor window smaller than the full frame; the
    // frame's own region of interest is smaller than the full frame.
    uint8_t roiFlag = 0, frameRoiFlag = 0;
    Rect sensorWindow, frameRoi;
    uint32_t extraBytes = 0; // the device's trailer behind the pixels
    uint64_t tag = 0;        // the network packet driver's name for the buffer
    FrameInfo info{};
    // Bytes of one width x height frame of this buffer's format, trailer included.
    uint32_t frameBytes(int32_t width, int32_t height) const;
    // Before a buffer goes back to a device that fills it on its own.
    void resetHeader()
    {
        pixelFormat = 20;
        roiFlag = frameRoiFlag = 0;
        extraBytes = 0;
        info = FrameInfo{};
    }
};

struct BackRecord {
    uint8_t* data = nullptr;
    FrontBuffer* front = nullptr; // raw delivery straight from a front buffer
    FrameInfo info{};
    uint8_t pixelFormat = 20;
    char kind = 'B';              // 'B' back pool, 'S' still pool, 'N' none
    bool raw = false;
};

// Rows of processed frames are padded to 4 bytes.
inline uint32_t paddedPitch(uint32_t width, uint32_t bits) { return (width * bits + 31) / 32 * 4; }
// Bits per pixel of the output layouts 0..5.
uint32_t outputBits(uint32_t rgbMode);

class FrontBufferPool {
public:
    // A device that fills the whole buffer array in turn (cyclic pool) gets
    // freed buffers straight back instead of waiting for the freed event.
    using Announce = std::function<void(FrontBuffer* const* buffers, uint32_t count)>;

    // count buffers of size bytes; fewer when memory runs out. frontLength is
    // the configured front length, which decides the free-list order.
    void init(uint32_t count, size_t size, uint32_t frontLength = 0);
    void fini();
    uint32_t count() const { return uint32_t(buffers_.size()); }
    FrontBuffer* buffer(uint32_t i) const { return i < buffers_.size() ? buffers_[i].get() : nullptr; }
    // Signalled when a buffer is freed (not in cyclic mode) and when a frame is queued.
    void bindEvents(plat::Event* freed, plat::Event* grabbed);
    // An empty function leaves cyclic mode.
    void setCyclic(Announce announce);
    bool cyclic();

    FrontBuffer* takeFree();
    // With a front length of at most 4 buffers are reused in turn, with more
    // the one just returned is reused first. failed (empty and failed grabs)
    // always puts it first, so it is taken again next.
    void returnFree(FrontBuffer* b, bool failed);
    // Queues a grabbed frame; dropOlder first frees every frame still waiting.
    // The number dropped.
    uint32_t deliver(FrontBuffer* b, bool dropOlder = false);
    // Oldest waiting frame.
    FrontBuffer* takeReady();
    // Newest waiting frame; the older ones are dropped.
    FrontBuffer* takeNewest();
    void putBackFirst(FrontBuffer* b);
    // Every waiting frame back to the free list; the number moved.
    uint32_t readyToFree();
    uint32_t readyCount();
    uint32_t freeCount();
    // Takes b off whichever list holds it; false when it is on neither.
    bool unlink(FrontBuffer* b);

    std::mutex& mutex() { return m_; }

private:
    // Moves the waiting frames except the newest keep ones, oldest first, to
    // the front of the free list; m_ held. They are added to out.
    void dropReadyLocked(size_t keep, std::vector<FrontBuffer*>& out);
    // Signals or hands the freed buffers to the device; m_ not held.
    void freed(std::vector<FrontBuffer*>& bufs, bool cyclic);

    std::mutex m_;
    std::vector<std::unique_ptr<FrontBuffer>> buffers_;
    std::deque<FrontBuffer*> free_, ready_;
    uint32_t frontLength_ = 0;
    Announce announce_;
    plat::Event* freedEvent_ = nullptr;
    plat::Event* grabbedEvent_ = nullptr;
};

// Converts one processed frame (layout rgbMode, padded rows) into the
// caller's buffer at the bits and row pitch asked for. The checks are done.
void convertOutput(const uint8_t* src, uint32_t rgbMode, uint32_t width, uint32_t height, uint8_t* dst,
                   int32_t bits, uint32_t dstPitch);
// The bit depth a pull may ask for from layout rgbMode (0 = the layout's
// own); 0 when refused.
int32_t checkBits(int32_t bits, uint32_t rgbMode);
// The destination pitch of a pull, or 0 when rowPitch is too small.
uint32_t pullPitch(int32_t bits, uint32_t width, int32_t rowPitch);

} // namespace zedra
