#pragma once
// The preview branch's frame callback: takes each sample on the streaming
// thread, decodes it (MJPEG, through the second library's decoder) or copies
// it into one reused frame buffer in the 24-bit bottom-up layout, and hands
// the buffer to its user. Replaced at every preview connection and sized at
// every run, both while the stream is stopped, so it needs no lock.

#include <cstdint>
#include <vector>

class CSampleGrabberCB {
public:
    using UserCallback = void (*)(void* user, int width, int height, uint8_t* frame);

    CSampleGrabberCB(UserCallback callback, void* user, bool isMjpeg);
    ~CSampleGrabberCB(); // closes the decoder
    CSampleGrabberCB(const CSampleGrabberCB&) = delete;
    CSampleGrabberCB& operator=(const CSampleGrabberCB&) = delete;

    // At each run: the frame's size, a fresh buffer, the decoder for MJPEG.
    void prepare(int width, int height);
    // One sample on the streaming thread. Frames of no size or of one row
    // (the user repairs the top row from the row below it) are refused; an
    // uncompressed sample is copied up to its real length and the rest of the
    // buffer cleared; an MJPEG sample that does not decode is dropped.
    int32_t BufferCB(double sampleTime, const uint8_t* sample, long length);

    UserCallback userCallback = nullptr;
    void* user = nullptr;
    std::vector<uint8_t> frameBuffer;
    int64_t frameSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool isMjpeg = false;
    void* decoder = nullptr;

private:
    void closeDecoder();
};
