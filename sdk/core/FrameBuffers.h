// Raw-frame and finished-frame buffers of a started camera: front buffers
// move free -> grab -> ready -> pipeline -> free under one lock; back-buffer
// records move free -> ready -> pull under another. Whoever holds the back
// lock may take the front lock, never the other way round.
#pragma once
#include <zedracam.h>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace zedra {

struct FrameBlockFree {
    void operator()(uint8_t* p) const { std::free(p); }
};
using AlignedBlock = std::unique_ptr<uint8_t[], FrameBlockFree>;
// A 256-byte aligned, zeroed block; null when the memory is not there.
AlignedBlock allocFrameBlock(size_t bytes);

struct FrontBuffer {
    AlignedBlock block;
    size_t size = 0;
    uint8_t pixelFormat = 20;
    FrameInfo info{};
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
    // count buffers of size bytes; fewer when memory runs out.
    void init(uint32_t count, size_t size);
    void fini();
    uint32_t count() const { return uint32_t(buffers_.size()); }

    FrontBuffer* takeFree();
    void returnFree(FrontBuffer* b, bool toFront);
    void deliver(FrontBuffer* b);
    FrontBuffer* takeReady();
    void putBackFirst(FrontBuffer* b);
    uint32_t readyToFree();
    uint32_t readyCount();

    std::mutex& mutex() { return m_; }

private:
    std::mutex m_;
    std::vector<std::unique_ptr<FrontBuffer>> buffers_;
    std::deque<FrontBuffer*> free_, ready_;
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
