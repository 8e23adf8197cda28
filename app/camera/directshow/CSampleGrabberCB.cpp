// The preview branch's frame callback.
#include "app/camera/directshow/CSampleGrabberCB.h"

#include "app/shell/SdkApi.h"
#include "platform/uvc/UvcTypes.h"
#include "zedranam/zedranam.h"

#include <algorithm>
#include <cstring>

// Turns preview samples into whole frames for a user callback. prepare fixes the frame size and
// opens the decoder, and BufferCB then fills the one shared buffer from each accepted sample.
// Nothing is delivered until prepare has been given a usable size.
CSampleGrabberCB::CSampleGrabberCB(UserCallback callback, void* u, bool mjpeg)
    : userCallback(callback), user(u), isMjpeg(mjpeg)
{
}

CSampleGrabberCB::~CSampleGrabberCB() { closeDecoder(); }

void CSampleGrabberCB::closeDecoder()
{
    if (decoder && g_sdkApi)
        sdkRun(g_sdkApi->MJPGDecoderClose, decoder);
    // Cleared so that a second close, from prepare or the destructor, does nothing.
    decoder = nullptr;
}

void CSampleGrabberCB::prepare(int w, int h)
{
    // Releasing the memory makes BufferCB allocate again at the new size on its first accepted
    // sample.
    frameBuffer.clear();
    frameBuffer.shrink_to_fit();
    width = w;
    height = h;
    frameSize = w > 0 && h > 0 ? int64_t(zedra::plat::uvc::rgb24Stride(w)) * h : 0;
    if (isMjpeg) {
        // A decoder that failed to open stays null, and a null decoder refuses every frame.
        closeDecoder();
        if (g_sdkApi)
            decoder = sdkCall(g_sdkApi->MJPGDecoderOpen, static_cast<void*>(nullptr), uint32_t(ZN_FOURCC_MJPG),
                              int32_t(w), int32_t(h));
    }
}

int32_t CSampleGrabberCB::BufferCB(double, const uint8_t* sample, long length)
{
    if (!userCallback || width <= 0 || height < 2 || frameSize <= 0)
        return 0;
    if (frameBuffer.empty())
        frameBuffer.resize(size_t(frameSize));
    if (isMjpeg) {
        if (!decoder || !g_sdkApi ||
            sdkCall(g_sdkApi->MJPGDecoderDecode, int32_t(-1), decoder, static_cast<const void*>(sample),
                    int32_t(length), static_cast<void*>(frameBuffer.data())) < 0)
            return 0;
    } else {
        // A negative length counts as 0, and a sample longer than the frame is cut to the buffer's
        // size.
        const size_t n = std::min<size_t>(size_t(std::max<long>(length, 0)), frameBuffer.size());
        std::memcpy(frameBuffer.data(), sample, n);
        std::fill(frameBuffer.begin() + ptrdiff_t(n), frameBuffer.end(), uint8_t(0));
    }
    // The user gets the shared buffer itself, which the next sample overwrites.
    userCallback(user, width, height, frameBuffer.data());
    return 0;
}
