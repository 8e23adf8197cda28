#pragma once
// Writer of ".mp4" files through OpenCV's video writer (MPEG-4 part 2).

#include "zedranam/VideoWriter.h"

namespace zedra::nam {

std::unique_ptr<VideoWriter> createMp4Writer(const std::string& path, int width, int height, int frameRate);

} // namespace zedra::nam
