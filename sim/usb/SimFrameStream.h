// The bulk frame stream of a simulated USB camera, from the device's side:
// after the stream-start request every frame goes out as full blocks followed
// by a short block (or a zero-length packet when the frame is a whole number
// of blocks), paced by the platform clock at the frame time the sensor was
// programmed for. A frame's bytes come from the camera's renderer (the scene)
// or, chosen explicitly, from a stripe pattern of frame counter and byte
// position, so the host side can check order and placement. Fault knobs break
// chosen frames.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zedra::sim {

// Byte at offset i of the frame with counter n.
inline uint8_t simPatternByte(uint32_t frame, uint32_t offset)
{
    return uint8_t(frame * 29u + offset + (offset >> 8) * 7u);
}

struct SimStreamFaults {
    // The block with this index of the frame with this counter comes this many
    // bytes short (negative: that many bytes long, up to the host's length).
    std::atomic<int32_t> badFrame{-1}, badBlock{0}, badDelta{0};
    // Bridge framing only: the tail of this frame is shifted by this many
    // bytes into a transfer of its own.
    std::atomic<int32_t> shiftFrame{-1}, shiftBytes{0};
    std::atomic<int32_t> dropFrame{-1};   // this frame is never sent: the host times out
    std::atomic<bool> stall{false};       // nothing is sent while set
    // Run on the stream's own thread once this block of this frame went out.
    std::atomic<int32_t> hookFrame{-1}, hookBlock{0};
    std::function<void()> hook;
};

// Its pacing thread keeps the stream alive: the owner's last reference may be
// dropped on that very thread (through the host's bus), so the owner ends it
// with shutdown() rather than by destruction alone.
class SimFrameStream : public std::enable_shared_from_this<SimFrameStream> {
public:
    static std::shared_ptr<SimFrameStream> create(std::function<void()> dataReady);
    explicit SimFrameStream(std::function<void()> dataReady);
    ~SimFrameStream();
    void shutdown();
    SimFrameStream(const SimFrameStream&) = delete;
    SimFrameStream& operator=(const SimFrameStream&) = delete;

    void setGeometry(uint32_t width, uint32_t height, uint32_t bytesPerPixel);
    uint32_t frameBytes() const;

    // The time from one frame to the next in µs, asked at the start of every
    // frame (on the pacing thread); 0 sends the frame without waiting. 10 ms
    // without a source.
    using FrameTime = std::function<uint32_t()>;
    void setFrameTime(FrameTime source);
    uint32_t frameIntervalUs() const;
    // Off: frames go out as fast as the host takes them (benchmarks).
    void setPacing(bool on);

    // Frames go out the way the bridge chip of the bridge family cuts them.
    void setBridgeFraming(bool on);

    // Trigger mode: a frame is exposed only for a trigger, and each trigger is
    // worth this many frames; leaving trigger mode (or a start or stop)
    // forgets triggers not yet served.
    void setTriggered(bool on);
    void trigger(uint32_t frames);
    // How many frames may still go out: -1 (the default) any number, 0 none
    // (the stream waits), n that many. A camera whose control logic counts
    // frames (a trigger) sets it; add() releases more.
    void setFrameBudget(int64_t frames);
    void addFrames(uint32_t frames);
    int64_t frameBudget() const;
    // Called on the pacing thread with each frame's bytes once they are
    // drawn, before the frame goes out (a trailer the device appends).
    using FrameFinisher = std::function<void(uint32_t frame, uint8_t* data, uint32_t size)>;
    void setFrameFinisher(FrameFinisher finisher);

    void start();
    void stop();
    bool streaming() const;
    uint32_t framesSent() const { return sent_.load(); }
    // The stream stands still for the host: the next frame waits to be asked
    // for, or a frame drawn for an earlier request lies untouched. A host that
    // keeps reading passes either state at once; one that holds its reads
    // leaves the stream in it.
    bool waitingOnHost() const;
    SimStreamFaults& faults() { return faults_; }
    // Byte at offset i of frame n: replaces every other source while set (null restores them).
    using PixelSource = std::function<uint8_t(uint32_t frame, uint32_t offset)>;
    void setPixelSource(PixelSource source);
    // Fills the whole frame n of the stream's geometry (width x height x
    // bytesPerPixel bytes) once its exposure ended, on the pacing thread;
    // false leaves the frame to the stripe pattern.
    using FrameRenderer = std::function<bool(uint32_t frame, uint8_t* out, uint32_t width, uint32_t height, uint32_t bytesPerPixel)>;
    void setFrameRenderer(FrameRenderer renderer);
    // The stripe pattern (simPatternByte) whatever the renderer would draw.
    void setStripes(bool on);

    // Told on the pacing thread when a frame's exposure starts (true) and
    // ends (false), with the frame counter; hardware events follow these.
    using ExposureListener = std::function<void(bool start, uint32_t frame)>;
    void setExposureListener(ExposureListener listener);

    // The next bulk transfer of up to length bytes, or -1 when nothing is due.
    int32_t block(uint8_t* data, uint32_t length);

private:
    void pace();
    void fillFrame(uint32_t frame, uint32_t width, uint32_t height, uint32_t bpp, const PixelSource& source,
                   const FrameRenderer& renderer, bool stripes);

    std::function<void()> dataReady_;
    SimStreamFaults faults_;
    PixelSource source_;
    FrameRenderer renderer_;
    FrameTime frameTime_;
    ExposureListener exposure_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    uint32_t width_ = 0, height_ = 0, bpp_ = 1;
    bool pacing_ = true, stripes_ = false;
    bool triggered_ = false;
    uint64_t pendingFrames_ = 0; // frames triggers asked for, not yet exposed
    uint64_t deadlineUs_ = 0;  // when the frame being exposed ends
    bool deadlineSet_ = false;
    std::vector<uint8_t> frame_; // the bytes of the frame going out
    uint32_t size_ = 0;          // its length, fixed when it was filled
    bool streaming_ = false, quit_ = false;
    bool due_ = false;        // the current frame may go out
    bool hostWaiting_ = false; // the host asked for data while none was due
    bool awaiting_ = false;    // the pacing thread waits for the host to ask
    bool inFrame_ = false;
    bool hookDue_ = false, hookRunning_ = false;
    bool bridge_ = false;
    std::vector<uint32_t> plan_; // transfer lengths of the current frame (bridge framing)
    uint32_t offset_ = 0, blockNo_ = 0;
    uint32_t counter_ = 0;
    uint64_t generation_ = 0;
    int64_t budget_ = -1;
    FrameFinisher finisher_;
    std::atomic<uint32_t> sent_{0};
    std::thread pacer_;
};

} // namespace zedra::sim
