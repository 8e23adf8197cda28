// ".mp4" through FFmpeg's libraries: MPEG-4 part 2 in an MP4 container, each
// frame stamped with the time it was taken (milliseconds since the first), so
// the video lasts as long as the recording did whatever the camera's rate.
// The rate the writer is told (a whole number) only shares out the bit rate.
#include "zedranam/Mp4Writer.h"

#include <algorithm>
#include <deque>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace zedra::nam {

namespace {

constexpr AVRational kMillisecond{1, 1000};

class Mp4Writer final : public VideoWriter {
public:
    Mp4Writer(int width, int height) : m_width(width), m_height(height) {}
    ~Mp4Writer() override
    {
        close();
        release();
    }

    bool open(const std::string& path, int frameRate, int64_t bitRate)
    {
        if (avformat_alloc_output_context2(&m_format, nullptr, "mp4", path.c_str()) < 0 || !m_format)
            return false;
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        if (!codec)
            return false;
        m_stream = avformat_new_stream(m_format, nullptr);
        m_codec = avcodec_alloc_context3(codec);
        if (!m_stream || !m_codec)
            return false;
        m_codec->width = m_width;
        m_codec->height = m_height;
        m_codec->pix_fmt = AV_PIX_FMT_YUV420P;
        // The encoder counts frames at the rate it was told, which only shares
        // out the bit rate; the file carries each frame's own time (write).
        m_codec->time_base = AVRational{1, frameRate};
        m_codec->framerate = AVRational{frameRate, 1};
        m_codec->bit_rate = bitRate > 0 ? bitRate : int64_t(m_width) * m_height * frameRate;
        m_codec->gop_size = 12;
        m_codec->max_b_frames = 0; // packets come out in frame order, one per frame
        m_codec->thread_count = 0; // slices on every core: the frames arrive on the GUI thread
        if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
            m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(m_codec, codec, nullptr) < 0 ||
            avcodec_parameters_from_context(m_stream->codecpar, m_codec) < 0)
            return false;
        m_stream->time_base = kMillisecond;
        if (avio_open(&m_format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
            return false;
        if (avformat_write_header(m_format, nullptr) < 0) {
            avio_closep(&m_format->pb);
            return false;
        }
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        m_scale = sws_getContext(m_width, m_height, AV_PIX_FMT_BGR24, m_width, m_height, AV_PIX_FMT_YUV420P,
                                 SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!m_frame || !m_packet || !m_scale)
            return fail();
        m_frame->format = AV_PIX_FMT_YUV420P;
        m_frame->width = m_width;
        m_frame->height = m_height;
        if (av_frame_get_buffer(m_frame, 0) < 0)
            return fail();
        m_interval = frameRate > 0 ? 1000 / frameRate : 40;
        m_open = true;
        return true;
    }

    bool write(const uint8_t* frame, uint32_t elapsedMs) override
    {
        if (!frame || !m_open || av_frame_make_writable(m_frame) < 0)
            return false;
        if (m_firstMs < 0)
            m_firstMs = elapsedMs;
        int64_t pts = int64_t(elapsedMs) - m_firstMs;
        if (m_lastPts >= 0) {
            pts = std::max(pts, m_lastPts + 1); // two frames within one millisecond
            m_interval = pts - m_lastPts;
        }
        m_lastPts = pts;
        m_times.push_back(pts);
        // Bottom-up rows: start at the last one and step back.
        const int stride = int(paddedRowBytes(uint32_t(m_width)));
        const uint8_t* rows[1] = {frame + std::ptrdiff_t(stride) * (m_height - 1)};
        const int steps[1] = {-stride};
        sws_scale(m_scale, rows, steps, 0, m_height, m_frame->data, m_frame->linesize);
        m_frame->pts = m_count++;
        return encode(m_frame);
    }

    bool close() override
    {
        if (!m_open)
            return false;
        m_open = false;
        const bool flushed = encode(nullptr);
        const bool trailer = av_write_trailer(m_format) == 0;
        avio_closep(&m_format->pb);
        return flushed && trailer;
    }

private:
    bool fail()
    {
        av_write_trailer(m_format);
        avio_closep(&m_format->pb);
        return false;
    }

    // Sends a frame (null: the end) and writes every packet the encoder has ready.
    bool encode(const AVFrame* frame)
    {
        if (avcodec_send_frame(m_codec, frame) < 0)
            return false;
        int rc = 0;
        while ((rc = avcodec_receive_packet(m_codec, m_packet)) == 0) {
            if (m_times.empty()) { // not one of our frames
                av_packet_unref(m_packet);
                continue;
            }
            // The time the frame was taken; the last one shows as long as the
            // one before it, so the file lasts as long as the recording.
            m_packet->pts = m_packet->dts = m_times.front();
            m_times.pop_front();
            m_packet->duration = m_interval;
            av_packet_rescale_ts(m_packet, kMillisecond, m_stream->time_base);
            m_packet->stream_index = m_stream->index;
            if (av_interleaved_write_frame(m_format, m_packet) < 0)
                return false;
        }
        return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF;
    }

    void release()
    {
        sws_freeContext(m_scale);
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
        avcodec_free_context(&m_codec);
        if (m_format) {
            avio_closep(&m_format->pb);
            avformat_free_context(m_format);
        }
    }

    int m_width;
    int m_height;
    bool m_open = false;
    AVFormatContext* m_format = nullptr;
    AVStream* m_stream = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_scale = nullptr;
    int64_t m_firstMs = -1;
    int64_t m_lastPts = -1;
    int64_t m_interval = 40;
    int64_t m_count = 0;
    std::deque<int64_t> m_times; // of frames sent and not yet written, in milliseconds
};

} // namespace

std::unique_ptr<VideoWriter> createMp4Writer(const std::string& path, int width, int height, int frameRate,
                                             int64_t bitRate)
{
    auto w = std::make_unique<Mp4Writer>(width, height);
    if (!w->open(path, frameRate, bitRate))
        return nullptr;
    return w;
}

} // namespace zedra::nam
