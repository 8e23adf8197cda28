// An opened V4L2 capture device behind the layer's UvcCapture: its stream
// capabilities from the format, frame-size and frame-interval lists, the
// standard units as V4L2 controls, the extension units through the UVC
// driver's control query, and streaming through a ring of buffers with a
// thread of its own. Buffers are mapped from the driver when it offers that
// and are the process's own (user pointers) when it refuses.
#pragma once
#include "platform/uvc/UvcBus.h"
#include "platform/uvc/UvcDescriptors.h"
#include "platform/uvc/V4l2Controls.h"
#include "platform/uvc/V4l2Node.h"
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace zedra::plat::uvc {

class V4l2Capture : public UvcCapture {
public:
    struct Where {
        std::string devnode;
        std::string syspath;       // of the USB device (its removal ends the capture); empty: none
        std::vector<UvcUnit> units; // from the device's descriptors
    };
    // Null with the reason in hr when the node cannot be opened or is no capture device.
    static std::unique_ptr<V4l2Capture> open(const Where& where, HResult* hr);
    ~V4l2Capture() override;

    bool gone() const override { return node_.gone(); }
    std::vector<VideoFormat> streamCaps() override;
    HResult getFormat(VideoFormat& out) override;
    HResult setFormat(const VideoFormat& format) override;
    PropertySet* procAmp() override { return procAmp_.get(); }
    PropertySet* cameraControl() override { return cameraControl_.get(); }
    bool topology(std::vector<Guid>& nodes) override;
    HResult ksProperty(const KsNodeProperty& request, void* data, uint32_t length, uint32_t& returned) override;
    HResult start(SampleOutput output, SampleCallback onSample) override;
    HResult stop() override;
    bool streaming() const override { return streaming_; }

    // Which buffers the last start used (tests): true for driver-mapped ones.
    bool mappedBuffers() const { return mapped_; }

private:
    struct Buffer {
        uint8_t* data = nullptr;
        size_t length = 0;
    };
    explicit V4l2Capture(const Where& where);
    void listFormats();
    HResult applyFormat(const VideoFormat& f, uint32_t& bytesPerLine);
    HResult allocate(uint32_t sizeImage);
    bool allocateMapped();
    bool allocateUser(uint32_t sizeImage);
    void release();
    void run(VideoFormat f, uint32_t bytesPerLine, SampleOutput output, SampleCallback onSample);
    int xuQuery(uint8_t unit, uint8_t selector, uint8_t query, uint16_t size, uint8_t* data);

    V4l2Node node_;
    const std::vector<UvcUnit> units_;
    std::vector<VideoFormat> caps_;
    std::unique_ptr<V4l2PropertySet> procAmp_, cameraControl_;
    std::mutex mutex_;
    VideoFormat format_;          // guarded by mutex_
    std::vector<Buffer> buffers_; // owned by the controlling thread; the streaming thread only reads them
    bool mapped_ = false;
    int stopFd_ = -1;             // eventfd that ends the streaming thread's wait
    std::thread thread_;
    std::atomic<std::thread::id> threadId_{};
    std::atomic<bool> streaming_{false};
};

} // namespace zedra::plat::uvc
