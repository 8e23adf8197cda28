// Host side of the UVC capture layer: the list of video capture devices
// (device path and friendly name), and an opened device with its stream
// capabilities and format, its processing-unit and camera-terminal
// properties, its topology with node-addressed requests for extension
// units, and streaming: start hands every sample to a callback on the
// layer's streaming thread, stop joins that thread. The process uses one
// bus, chosen by platform/backend/Backends.h: the computer's cameras, or the
// simulated hub in a simulated run (ZEDRA_SIM), unless a test sets another.
#pragma once
#include "platform/uvc/UvcTypes.h"
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zedra::plat::uvc {

// One listed capture device. The path is what open takes; it holds the
// device's USB id as "vid_%04x&pid_%04x". Software sources begin "@device:sw:".
struct UvcDeviceEntry {
    std::string path;
    std::string friendlyName;  // UTF-8
    bool hasFriendlyName = true; // false: the device's name could not be read
};

// The properties of one standard unit. Calls from one thread at a time.
class PropertySet {
public:
    virtual ~PropertySet() = default;
    virtual HResult getRange(int32_t property, PropertyRange& out) = 0;
    virtual HResult get(int32_t property, int32_t& value, int32_t& flags) = 0;
    virtual HResult set(int32_t property, int32_t value, int32_t flags) = 0;
};

// A sample as the streaming thread delivers it; valid during the call only.
using SampleCallback = std::function<void(const uint8_t* data, uint32_t length)>;

class UvcCapture {
public:
    virtual ~UvcCapture() = default; // stops streaming first
    virtual bool gone() const = 0;
    virtual std::vector<VideoFormat> streamCaps() = 0;
    // The format streaming uses; the first capability until setFormat.
    virtual HResult getFormat(VideoFormat& out) = 0;
    // Only while stopped; the size must be one the device lists for the
    // format's encoding (kInvalidArg otherwise).
    virtual HResult setFormat(const VideoFormat& format) = 0;

    // Null when the device has no such unit.
    virtual PropertySet* procAmp() = 0;
    virtual PropertySet* cameraControl() = 0;

    // Node types in node order; false when the device reports no topology.
    virtual bool topology(std::vector<Guid>& nodes) = 0;
    virtual HResult ksProperty(const KsNodeProperty& request, void* data, uint32_t length, uint32_t& returned) = 0;

    // Starts the streaming thread. kCannotConnect when the output cannot be
    // made from the format (a compressed format as Rgb24), the device's own
    // refusal otherwise; no thread runs after a failure.
    virtual HResult start(SampleOutput output, SampleCallback onSample) = 0;
    // Ends streaming and joins the thread; kWrongThread on the streaming
    // thread itself; kFalse when it was not streaming.
    virtual HResult stop() = 0;
    virtual bool streaming() const = 0;
};

class UvcBus {
public:
    virtual ~UvcBus() = default;
    // Video capture devices present now, in enumeration order.
    virtual std::vector<UvcDeviceEntry> devices() = 0;
    // Null with the reason in hr when the path names no present device.
    virtual std::unique_ptr<UvcCapture> open(const std::string& path, HResult* hr) = 0;
};

UvcBus& uvcBus();
// Replaces the process's bus (tests); null restores the chosen back-end.
void setUvcBus(UvcBus* bus);

// Converts a YUY2 frame into the Rgb24 layout (BT.601, video range).
void yuy2ToRgb24(const uint8_t* yuy2, int32_t width, int32_t height, uint8_t* rgb);

} // namespace zedra::plat::uvc
