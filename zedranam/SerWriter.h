#pragma once
// Writer of ".ser" image sequences: the 178-byte header, the frames top-down
// in blue-green-red without padding, and the trailer of frame time stamps.
// The file is written where it stands (a recording renamed into place at its
// end would be lost whole by a crash); its header's frame count follows every
// frame written.

#include "zedranam/VideoWriter.h"

#include <cstdio>
#include <vector>

namespace zedra::nam {

constexpr uint32_t kSerHeaderSize = 178;
constexpr int32_t kSerColourBgr = 101;
constexpr long kSerFrameCountOffset = 38;

class SerWriter final : public VideoWriter {
public:
    // startUtcTicks: 100 ns ticks since 0001-01-01 UTC of the recording's start.
    static std::unique_ptr<SerWriter> create(const std::string& path, int width, int height,
                                             int64_t startUtcTicks, int64_t startLocalTicks);
    ~SerWriter() override;
    bool write(const uint8_t* frame, uint32_t elapsedMs) override;
    bool close() override;

private:
    SerWriter(std::FILE* f, int width, int height, int64_t startUtc);
    bool storeFrameCount();
    std::FILE* m_file;
    int m_width;
    int m_height;
    int64_t m_startUtc;
    int32_t m_frames = 0;
    bool m_failed = false;
    std::vector<int64_t> m_stamps;
    std::vector<uint8_t> m_row;
};

// Current time as 100 ns ticks since 0001-01-01, in UTC and local time.
int64_t serNowUtcTicks();
int64_t serNowLocalTicks();

} // namespace zedra::nam
