#include "zedranam/Mp4Writer.h"

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

namespace zedra::nam {

namespace {

class Mp4Writer final : public VideoWriter {
public:
    Mp4Writer(int width, int height) : m_width(width), m_height(height) {}
    bool open(const std::string& path, int frameRate)
    {
        return m_writer.open(path, cv::VideoWriter::fourcc('m', 'p', '4', 'v'), frameRate,
                             cv::Size(m_width, m_height), true);
    }
    ~Mp4Writer() override { close(); }

    bool write(const uint8_t* frame, uint32_t) override
    {
        if (!frame || !m_writer.isOpened())
            return false;
        const cv::Mat bottomUp(m_height, m_width, CV_8UC3, const_cast<uint8_t*>(frame),
                               paddedRowBytes(static_cast<uint32_t>(m_width)));
        cv::flip(bottomUp, m_topDown, 0);
        m_writer.write(m_topDown);
        return true;
    }

    bool close() override
    {
        if (!m_writer.isOpened())
            return false;
        m_writer.release();
        return true;
    }

private:
    int m_width;
    int m_height;
    cv::VideoWriter m_writer;
    cv::Mat m_topDown;
};

} // namespace

std::unique_ptr<VideoWriter> createMp4Writer(const std::string& path, int width, int height, int frameRate)
{
    auto w = std::make_unique<Mp4Writer>(width, height);
    if (!w->open(path, frameRate))
        return nullptr;
    return w;
}

} // namespace zedra::nam
