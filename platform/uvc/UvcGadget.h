// The device side of a UVC connection: what a camera plugged into the
// capture layer answers. Simulated devices implement it; the hub calls it,
// from the host's threads (properties) and from the streaming thread (frames)
// at once, so an implementation guards its own state.
#pragma once
#include "platform/uvc/UvcTypes.h"
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zedra::plat::uvc {

struct UvcGadgetInfo {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::optional<std::string> friendlyName; // UTF-8; none: the name cannot be read
    bool softwareSource = false;             // a software video source, not a USB device
};

class UvcGadget {
public:
    virtual ~UvcGadget() = default;
    virtual UvcGadgetInfo info() const = 0;
    // The stream capabilities, in the order the device lists them.
    virtual std::vector<VideoFormat> formats() const = 0;

    // The standard units; a device without one answers false and is never asked about it.
    virtual bool hasUnit(Unit unit) const = 0;
    // kPropNotFound for a property the unit does not have.
    virtual HResult range(Unit unit, int32_t property, PropertyRange& out) = 0;
    virtual HResult get(Unit unit, int32_t property, int32_t& value, int32_t& flags) = 0;
    virtual HResult set(Unit unit, int32_t property, int32_t value, int32_t flags) = 0;

    // Node types of the device's topology, in node order; empty when it reports none.
    virtual std::vector<Guid> topology() const { return {}; }
    // A node-addressed request: a get fills up to length bytes and says how
    // many in returned; a set reads length bytes.
    virtual HResult ksProperty(const KsNodeProperty& /*request*/, uint8_t* /*data*/, uint32_t /*length*/,
                               uint32_t& returned)
    {
        returned = 0;
        return kPropNotFound;
    }

    // Streaming in a format of formats(); a refusal means no frames come.
    virtual HResult startStream(const VideoFormat& format) = 0;
    virtual void stopStream() = 0;
    // Milliseconds of the platform clock until the next frame is ready (0: now).
    virtual uint32_t msUntilFrame() = 0;
    // The next frame's bytes in the started format; false when the device
    // drops this one.
    virtual bool takeFrame(std::vector<uint8_t>& out) = 0;
};

} // namespace zedra::plat::uvc
