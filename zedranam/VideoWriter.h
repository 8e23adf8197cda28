#pragma once
// A video file being written, frame by frame. Frames come as the cameras
// deliver them: 24-bit blue-green-red, rows bottom-up, padded to 4 bytes.

#include <cstdint>
#include <memory>
#include <string>

namespace zedra::nam {

class VideoWriter {
public:
    virtual ~VideoWriter() = default;
    // Adds one frame taken elapsedMs after the recording started.
    virtual bool write(const uint8_t* frame, uint32_t elapsedMs) = 0;
    // Finishes the file; further writes fail.
    virtual bool close() = 0;
};

// The writer for the path's suffix (".ser" or ".mp4", any case); null when the
// suffix is neither, the size is not usable or the file cannot be created.
// bitRate (".mp4" only), bits per second: 0 lets the writer choose.
std::unique_ptr<VideoWriter> openVideoWriter(const std::string& path, int width, int height, int frameRate,
                                             int64_t bitRate = 0);

// Bytes of one padded bottom-up row.
inline uint32_t paddedRowBytes(uint32_t width) { return (width * 3u + 3u) & ~3u; }

} // namespace zedra::nam
