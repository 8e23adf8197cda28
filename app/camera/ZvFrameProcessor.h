#pragma once
// A processing run that consumes live frames: live stitching (mode 0) or
// extended depth of field (mode 1). Its workers report through the camera's
// static report functions, which only emit queued signals.

#include <cstdint>

class ZvFrameProcessor {
public:
    virtual ~ZvFrameProcessor() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    // The frame is the camera's own buffer, valid only during the call.
    virtual void pushFrame(const uint8_t* data, int width, int height, int depth, int flag) = 0;
    // Focus fusion: copies the latest result into buffer (rows stride bytes apart).
    virtual void copyResult(uint8_t* /*buffer*/, int /*stride*/) {}
};
