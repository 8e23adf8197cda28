#include "zedranam/VideoWriter.h"

#include "zedranam/Mp4Writer.h"
#include "zedranam/SerWriter.h"

#include <algorithm>
#include <cctype>

namespace zedra::nam {

namespace {

bool endsWithNoCase(const std::string& s, const char* suffix)
{
    const std::string x(suffix);
    if (s.size() < x.size())
        return false;
    return std::equal(x.begin(), x.end(), s.end() - static_cast<long>(x.size()),
                      [](char lower, char c) { return std::tolower(static_cast<unsigned char>(c)) == lower; });
}

} // namespace

std::unique_ptr<VideoWriter> openVideoWriter(const std::string& path, int width, int height, int frameRate,
                                             int64_t bitRate)
{
    // Frames are kept in memory whole: refuse sizes no camera delivers.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return nullptr;
    // A rate the camera has not measured yet still makes a playable file.
    frameRate = std::clamp(frameRate, 1, 1000);
    if (endsWithNoCase(path, ".ser"))
        return SerWriter::create(path, width, height, serNowUtcTicks(), serNowLocalTicks());
    if (endsWithNoCase(path, ".mp4"))
        return createMp4Writer(path, width, height, frameRate, std::max<int64_t>(bitRate, 0));
    return nullptr;
}

} // namespace zedra::nam
