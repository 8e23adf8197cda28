#pragma once
// The application's own dark-field correction: averages live frames taken
// with the light path closed into a dark frame, finds its hot pixels, and then
// subtracts the dark frame from every frame and repairs the hot pixels.
//
// Frames are 24-bit with rows padded to 4 bytes, in the camera's order as
// pulled (bottom-up, blue-green-red); the dark frame is packed (no row fill).

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class ZvDfc {
public:
    // (context, step, total, null) while gathering; (context, width, height, darkFrame) at the end.
    using Callback = void (*)(void* context, int a, int b, const uint8_t* darkFrame);

    virtual ~ZvDfc() = default;

    // Starts gathering `frames` frames. A running capture is ended at once
    // instead (false); a non-positive size refuses to start.
    bool start(int width, int height, int frames, Callback callback, void* context);
    // True when no capture runs (the caller then corrects the frame).
    bool addFrame(const uint8_t* frame);
    void finish();
    void correct(uint8_t* frame) const;
    // Takes a width x height x 3 buffer as the new dark frame and finds its hot pixels.
    void setDarkFrame(std::vector<uint8_t> buffer);
    bool isReady() const { return !darkFrame.empty(); }
    bool isCapturing() const { return !sums.empty(); }

    bool enabled = false;
    // The frames come red first (else blue first); the hot-pixel luminance
    // weighs each colour by its own factor either way.
    bool redFirst = false;

    int width() const { return m_width; }
    int height() const { return m_height; }
    const std::vector<uint8_t>& dark() const { return darkFrame; }
    const std::vector<std::pair<int32_t, int32_t>>& hot() const { return hotPixels; }

private:
    void findHotPixels();
    std::size_t stride() const { return (std::size_t(m_width) * 3 + 3) & ~std::size_t(3); }

    int targetFrames = 0;
    Callback progressTarget = nullptr;
    void* progressContext = nullptr;
    int m_width = 0;
    int m_height = 0;
    uint16_t gathered = 0;
    std::vector<uint32_t> sums;
    std::vector<uint8_t> darkFrame;
    std::vector<std::pair<int32_t, int32_t>> hotPixels;
};
