#pragma once
// Writer of ".mp4" files (MPEG-4 part 2) through FFmpeg's libraries, each
// frame at the time it was taken.

#include "zedranam/VideoWriter.h"

namespace zedra::nam {

// bitRate in bits per second; 0: about one bit per pixel of every frame.
std::unique_ptr<VideoWriter> createMp4Writer(const std::string& path, int width, int height, int frameRate,
                                             int64_t bitRate);

} // namespace zedra::nam
