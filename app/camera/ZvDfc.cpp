/*
 * Builds a dark frame from live frames and applies it to later ones. After start has allocated one
 * 32-bit sum per colour byte, addFrame adds each frame until the target count; finish then divides
 * the sums, looks for hot pixels and reports. Non-empty sums mark a running capture, and a
 * non-empty dark frame is what lets correct work.
 */
#include "app/camera/ZvDfc.h"

bool ZvDfc::start(int w, int h, int frames, Callback callback, void* context)
{
    progressTarget = callback;
    progressContext = context;
    // A second start ends the running capture early: the mean covers the frames gathered so far,
    // and the callback just stored receives the result.
    if (!sums.empty()) {
        finish();
        return false;
    }
    if (w <= 0 || h <= 0)
        return false;
    // A new size makes the old dark frame meaningless.
    if ((w != m_width || h != m_height) && !darkFrame.empty()) {
        darkFrame.clear();
        hotPixels.clear();
    }
    m_width = w;
    m_height = h;
    sums.assign(std::size_t(w) * h * 3, 0);
    targetFrames = frames;
    gathered = 0;
    return true;
}

bool ZvDfc::addFrame(const uint8_t* frame)
{
    if (sums.empty())
        return true;
    const std::size_t rowBytes = std::size_t(m_width) * 3;
    for (int y = 0; y < m_height; ++y) {
        // Frame rows are padded but the sums are packed: at width 5 a row takes 16 bytes here and
        // 15 sums there.
        const uint8_t* src = frame + std::size_t(y) * stride();
        uint32_t* dst = sums.data() + std::size_t(y) * rowBytes;
        for (std::size_t i = 0; i < rowBytes; ++i)
            dst[i] += src[i];
    }
    ++gathered;
    if (gathered < targetFrames) {
        if (progressTarget)
            progressTarget(progressContext, gathered, targetFrames, nullptr);
    } else {
        finish();
    }
    return false;
}

void ZvDfc::finish()
{
    if (gathered > 0 && !sums.empty()) {
        darkFrame.resize(sums.size());
        for (std::size_t i = 0; i < sums.size(); ++i)
            darkFrame[i] = uint8_t(sums[i] / gathered);
        findHotPixels();
    }
    // Emptying the sums ends the capture before the callback runs, so isCapturing is already false
    // there.
    sums.clear();
    sums.shrink_to_fit();
    gathered = 0;
    targetFrames = 0;
    if (!darkFrame.empty() && progressTarget)
        progressTarget(progressContext, m_width, m_height, darkFrame.data());
}

void ZvDfc::setDarkFrame(std::vector<uint8_t> buffer)
{
    if (buffer.size() != std::size_t(m_width) * m_height * 3)
        return;
    darkFrame = std::move(buffer);
    findHotPixels();
}

void ZvDfc::findHotPixels()
{
    hotPixels.clear();
    if (m_width < 3 || m_height < 3)
        return;
    // Each weighted part is truncated by itself, so full white gives 76 + 149 + 29 = 254.
    int red[256], green[256], blue[256];
    for (int v = 0; v < 256; ++v) {
        red[v] = int(v * 0.299);
        green[v] = int(v * 0.587);
        blue[v] = int(v * 0.114);
    }
    auto luma = [&](int x, int y) {
        const uint8_t* p = darkFrame.data() + (std::size_t(y) * m_width + x) * 3;
        return red[p[redFirst ? 0 : 2]] + green[p[1]] + blue[p[redFirst ? 2 : 0]];
    };
    uint64_t total = 0;
    for (int y = 1; y < m_height - 1; ++y)
        for (int x = 1; x < m_width - 1; ++x)
            total += uint64_t(luma(x, y));
    // Divided by the whole image, not only the interior that was summed.
    const uint64_t mean = total / (uint64_t(m_width) * uint64_t(m_height));
    if (mean > 64)
        return; // not a dark frame: nothing counts as hot
    // The border is left out because correct reads all four neighbours. With a mean of 10,
    // luminance 26 is normal and 27 is hot.
    for (int y = 1; y < m_height - 1; ++y)
        for (int x = 1; x < m_width - 1; ++x)
            if (uint64_t(luma(x, y)) > mean + 16)
                hotPixels.emplace_back(x, y);
}

void ZvDfc::correct(uint8_t* frame) const
{
    if (darkFrame.empty() || !enabled || !frame)
        return;
    const std::size_t rowBytes = std::size_t(m_width) * 3;
    const std::size_t s = stride();
    for (int y = 0; y < m_height; ++y) {
        uint8_t* dst = frame + std::size_t(y) * s;
        const uint8_t* dark = darkFrame.data() + std::size_t(y) * rowBytes;
        for (std::size_t i = 0; i < rowBytes; ++i)
            dst[i] = dst[i] > dark[i] ? uint8_t(dst[i] - dark[i]) : 0;
    }
    // Runs after the subtraction, so the neighbours are dark-corrected too. The list is in row
    // order, so a hot neighbour above or to the left is already repaired.
    for (const auto& [x, y] : hotPixels) {
        uint8_t* p = frame + std::size_t(y) * s + std::size_t(x) * 3;
        const uint8_t* left = p - 3;
        const uint8_t* right = p + 3;
        const uint8_t* above = p - s;
        const uint8_t* below = p + s;
        for (int c = 0; c < 3; ++c)
            p[c] = uint8_t((left[c] + right[c] + above[c] + below[c]) / 4);
    }
}
