/*
 * Allocates frame memory, passes front buffers between a producer and a consumer, and converts
 * frames to the layout a caller pulls. A buffer goes from takeFree through deliver to takeReady or
 * takeNewest, and back by returnFree. The pool owns the buffers in buffers_, while its free and
 * ready lists hold plain pointers guarded by m_. Freed buffers are reported after the lock is
 * released, by an event or, in cyclic mode, through the announce callback.
 */
#include "sdk/core/FrameBuffers.h"
#include "sdk/runtime/Trace.h"
#include "platform/sync/Event.h"
#include <algorithm>
#include <cstring>
#include <sys/mman.h>

namespace zedra {

// mappedBytes is set only for mapped blocks and is the length munmap needs; 0 means the block came
// from aligned_alloc.
void FrameBlockFree::operator()(uint8_t* p) const
{
    if (mappedBytes) ::munmap(p, mappedBytes);
    else std::free(p);
}

AlignedBlock allocFrameBlock(size_t bytes)
{
    // Rounds up to a multiple of 256, as aligned_alloc wants of its size: 1000 becomes 1024, and 0
    // still gets 256.
    const size_t n = bytes ? (bytes + 255) / 256 * 256 : 256;
    // Anonymous mappings are zero-filled by the system when first touched.
    // (Huge pages were tried: on a busy machine the system compacts memory
    // to find them inside the fault, which costs more than the faults saved.)
    if (n >= (size_t(1) << 20)) {
        void* m = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) return AlignedBlock();
        return AlignedBlock(static_cast<uint8_t*>(m), FrameBlockFree{n});
    }
    auto* p = static_cast<uint8_t*>(std::aligned_alloc(256, n));
    // Cleared by hand so that small blocks start zeroed like the mapped ones.
    if (p) std::memset(p, 0, n);
    return AlignedBlock(p);
}

// madvise needs a page-aligned start, so it is rounded down and the length grows to match: 0x2000
// bytes at 0x5100 become 0x2100 bytes at 0x5000.
void prefaultBlock(uint8_t* p, size_t bytes)
{
    if (!p || !bytes) return;
    // The system maps the pages writable without changing what they hold, so
    // a frame may be written into them meanwhile. A system without this
    // request leaves them to the first frame.
    const auto base = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(4095);
    ::madvise(reinterpret_cast<void*>(base), reinterpret_cast<uintptr_t>(p) + bytes - base, MADV_POPULATE_WRITE);
}

uint32_t outputBits(uint32_t rgbMode)
{
    static constexpr uint32_t kBits[6] = {24, 48, 32, 8, 16, 64};
    return rgbMode < 6 ? kBits[rgbMode] : 24;
}

// Destroys the former buffers first, so no pointer to one may still be in use. It stops at the
// first failed allocation and reports nothing: the pool may then hold fewer than count buffers, or
// none.
void FrontBufferPool::init(uint32_t count, size_t size, uint32_t frontLength)
{
    std::lock_guard lock(m_);
    buffers_.clear();
    free_.clear();
    ready_.clear();
    // This length only selects the order of reuse; count alone sets how many buffers are made.
    frontLength_ = frontLength ? frontLength : count;
    for (uint32_t i = 0; i < count; ++i) {
        auto b = std::make_unique<FrontBuffer>();
        b->block = allocFrameBlock(size);
        if (!b->block) break;
        b->size = size;
        free_.push_back(b.get());
        buffers_.push_back(std::move(b));
    }
}

void FrontBufferPool::fini()
{
    std::lock_guard lock(m_);
    free_.clear();
    ready_.clear();
    buffers_.clear();
    announce_ = nullptr;
}

void FrontBufferPool::bindEvents(plat::Event* freed, plat::Event* grabbed)
{
    std::lock_guard lock(m_);
    freedEvent_ = freed;
    grabbedEvent_ = grabbed;
}

void FrontBufferPool::setCyclic(Announce announce)
{
    std::lock_guard lock(m_);
    announce_ = std::move(announce);
}

bool FrontBufferPool::cyclic()
{
    std::lock_guard lock(m_);
    return bool(announce_);
}

// Must be called without m_ held, since it takes the lock itself. The event is set once however
// many buffers came free.
void FrontBufferPool::freed(std::vector<FrontBuffer*>& bufs, bool cyclic)
{
    if (bufs.empty()) return;
    if (!cyclic) {
        if (freedEvent_) freedEvent_->set();
        return;
    }
    // Outside the lock: the device may ask for a buffer while it takes them.
    Announce announce;
    {
        std::lock_guard lock(m_);
        // Working on a copy lets setCyclic or fini replace the member while the callback runs.
        announce = announce_;
    }
    if (!announce) return;
    for (FrontBuffer* b : bufs) b->resetHeader();
    // At most 1024 go out per call: 2500 buffers make batches of 1024, 1024 and 452.
    for (size_t i = 0; i < bufs.size(); i += 1024)
        announce(bufs.data() + i, uint32_t(std::min<size_t>(1024, bufs.size() - i)));
}

// The buffer is in neither list until deliver or returnFree gets it, so the caller must hand it
// back by one of them.
FrontBuffer* FrontBufferPool::takeFree()
{
    std::lock_guard lock(m_);
    if (free_.empty()) return nullptr;
    FrontBuffer* b = free_.front();
    free_.pop_front();
    return b;
}

void FrontBufferPool::returnFree(FrontBuffer* b, bool failed)
{
    if (!b) return;
    std::vector<FrontBuffer*> one{b};
    bool cyc;
    {
        std::lock_guard lock(m_);
        // Small pools reuse buffers in turn; larger ones reuse the warm one first.
        if (failed || frontLength_ > 4) free_.push_front(b);
        else free_.push_back(b);
        cyc = bool(announce_);
    }
    freed(one, cyc);
}

// The caller holds m_ and passes out to freed after unlocking. With A, B, C ready and keep 1, A
// and B move, C stays, and the free list then begins B, A.
void FrontBufferPool::dropReadyLocked(size_t keep, std::vector<FrontBuffer*>& out)
{
    while (ready_.size() > keep) {
        FrontBuffer* b = ready_.front();
        ready_.pop_front();
        free_.push_front(b);
        out.push_back(b);
    }
}

uint32_t FrontBufferPool::deliver(FrontBuffer* b, bool dropOlder)
{
    std::vector<FrontBuffer*> dropped;
    bool cyc;
    {
        std::lock_guard lock(m_);
        // Dropping comes before the push, so the new frame itself always stays. The return value
        // is the number of frames lost this way.
        if (dropOlder) dropReadyLocked(0, dropped);
        ready_.push_back(b);
        cyc = bool(announce_);
    }
    freed(dropped, cyc);
    if (grabbedEvent_) grabbedEvent_->set();
    return uint32_t(dropped.size());
}

FrontBuffer* FrontBufferPool::takeReady()
{
    std::lock_guard lock(m_);
    if (ready_.empty()) return nullptr;
    FrontBuffer* b = ready_.front();
    ready_.pop_front();
    return b;
}

FrontBuffer* FrontBufferPool::takeNewest()
{
    std::vector<FrontBuffer*> dropped;
    FrontBuffer* b = nullptr;
    bool cyc;
    {
        std::lock_guard lock(m_);
        if (ready_.empty()) return nullptr;
        // Keeping one leaves just the newest frame at the front.
        dropReadyLocked(1, dropped);
        b = ready_.front();
        ready_.pop_front();
        cyc = bool(announce_);
    }
    freed(dropped, cyc);
    return b;
}

// The frame becomes the next one taken again, ahead of later ones, and the event is set once more
// so that a waiter finds it.
void FrontBufferPool::putBackFirst(FrontBuffer* b)
{
    {
        std::lock_guard lock(m_);
        ready_.push_front(b);
    }
    if (grabbedEvent_) grabbedEvent_->set();
}

uint32_t FrontBufferPool::readyToFree()
{
    std::vector<FrontBuffer*> moved;
    bool cyc;
    {
        std::lock_guard lock(m_);
        while (!ready_.empty()) {
            FrontBuffer* b = ready_.front();
            ready_.pop_front();
            if (frontLength_ > 4) free_.push_front(b);
            else free_.push_back(b);
            moved.push_back(b);
        }
        cyc = bool(announce_);
    }
    freed(moved, cyc);
    return uint32_t(moved.size());
}

uint32_t FrontBufferPool::readyCount()
{
    std::lock_guard lock(m_);
    return uint32_t(ready_.size());
}

uint32_t FrontBufferPool::freeCount()
{
    std::lock_guard lock(m_);
    return uint32_t(free_.size());
}

// Takes the buffer out of circulation without freeing its memory, which stays in buffers_. False
// means it was in neither list, for instance because it is handed out.
bool FrontBufferPool::unlink(FrontBuffer* b)
{
    std::lock_guard lock(m_);
    for (auto* list : {&free_, &ready_}) {
        auto it = std::find(list->begin(), list->end(), b);
        if (it != list->end()) {
            list->erase(it);
            return true;
        }
    }
    return false;
}

// Modes 0, 2 and 3 have 8-bit samples, the others 16-bit, and a pull must keep that width: mode 0
// accepts 32, mode 1 refuses 24. 0 bits selects the mode's own depth; a result of 0 means refused.
int32_t checkBits(int32_t bits, uint32_t e)
{
    static constexpr int32_t kOwn[6] = {24, 48, 32, 8, 16, 64};
    if (e > 5) {
        ZTRACE_ERROR("%s: invalidarg, e = %u", "CheckBits", e);
        return 0;
    }
    if (bits == 0) return kOwn[e];
    const bool narrow = e == 0 || e == 2 || e == 3;
    const bool narrowBits = bits == 8 || bits == 24 || bits == 32, wideBits = bits == 16 || bits == 48 || bits == 64;
    if (narrow ? narrowBits : wideBits) return bits;
    if (narrowBits || wideBits) ZTRACE_ERROR("%s: invalidarg, e = %u, bits = %d", "CheckBits", e, bits);
    else ZTRACE_ERROR("%s: invalidarg, bits = %d", "CheckBits", bits);
    return 0;
}

// Gives the bytes per row of the caller's buffer, or 0 for an unusable pitch. For 101 pixels of 24
// bits a row takes 303 bytes: -1 gives 303, 300 is refused, 320 is used as it is.
uint32_t pullPitch(int32_t bits, uint32_t width, int32_t rowPitch)
{
    const uint32_t rowBytes = width * uint32_t(bits) / 8;
    if (rowPitch == 0) return (bits == 32 || bits == 64) ? rowBytes : paddedPitch(width, uint32_t(bits));
    if (rowPitch == -1) return rowBytes;
    if (rowPitch < 0 || uint32_t(rowPitch) < rowBytes) return 0;
    return uint32_t(rowPitch);
}

namespace {
// T is the sample type; sc and dc are the samples per pixel in source and destination. Both
// pitches are in bytes.
template <typename T>
void convertRows(const uint8_t* src, uint32_t srcPitch, uint32_t sc, uint32_t w, uint32_t h, uint8_t* dst,
                 uint32_t dstPitch, uint32_t dc, bool zeroFourth)
{
    // Rows without fill bytes in both buffers are one block: a single copy
    // lets the C library stream it (and mind source and destination lying at
    // the same offset in their pages), which took a 60 MB frame in under half
    // the time of row-by-row copies.
    if (sc == dc && size_t(w) * dc * sizeof(T) == srcPitch && srcPitch == dstPitch) {
        std::memcpy(dst, src, size_t(srcPitch) * h);
        return;
    }
    for (uint32_t y = 0; y < h; ++y) {
        const T* s = reinterpret_cast<const T*>(src + size_t(y) * srcPitch);
        T* d = reinterpret_cast<T*>(dst + size_t(y) * dstPitch);
        if (sc == dc) {
            std::memcpy(d, s, size_t(w) * dc * sizeof(T));
            continue;
        }
        for (uint32_t x = 0; x < w; ++x, s += sc, d += dc) {
            if (dc == 1) {
                // One output channel takes the first source sample alone; the channels are not
                // averaged.
                d[0] = s[0];
            } else if (sc == 1) {
                d[0] = d[1] = d[2] = s[0];
            } else {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                if (dc == 4 && zeroFourth) d[3] = 0;
            }
        }
    }
}
} // namespace

// Expects e below 6 and bits as returned by checkBits, since e indexes the table unchecked. The
// source rows are taken to have paddedPitch's length for the mode's own depth.
void convertOutput(const uint8_t* src, uint32_t e, uint32_t w, uint32_t h, uint8_t* dst, int32_t bits, uint32_t dstPitch)
{
    static constexpr uint32_t kChannels[6] = {3, 3, 4, 1, 1, 4};
    const uint32_t srcPitch = paddedPitch(w, outputBits(e));
    const bool wide = e == 1 || e == 4 || e == 5;
    // Bits per pixel over bits per sample: 64 bits in a wide mode give 4 channels, 24 bits in a
    // narrow one give 3.
    const uint32_t dc = uint32_t(bits) / (wide ? 16 : 8);
    // A 32-bit pull of 24-bit pixels writes 0 into the fourth byte; the 64-bit
    // pull of 48-bit pixels leaves it as it was.
    if (wide) convertRows<uint16_t>(src, srcPitch, kChannels[e], w, h, dst, dstPitch, dc, false);
    else convertRows<uint8_t>(src, srcPitch, kChannels[e], w, h, dst, dstPitch, dc, e == 0);
}

} // namespace zedra
