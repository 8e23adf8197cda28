// The video writer entries: ".ser" read back byte for byte, ".mp4" confirmed
// by OpenCV's reader and its length by FFmpeg's, and the refusals.
#include "zedranam/zedranam.h"
#include "TestFiles.h"
#include "tests/support/KillDuringSave.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

uint32_t stride(int w) { return (uint32_t(w) * 3u + 3u) & ~3u; }

// A bottom-up padded frame whose every byte tells its frame, row and column;
// the padding holds 0xEE so a writer that copies it is caught.
std::vector<uint8_t> makeFrame(int w, int h, int n)
{
    std::vector<uint8_t> f(size_t(stride(w)) * size_t(h), 0xEE);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x)
            f[size_t(y) * stride(w) + size_t(x)] = uint8_t(n * 50 + y * 7 + x);
    return f;
}

int32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

int64_t le64(const std::vector<uint8_t>& b, size_t at)
{
    int64_t v;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}

TEST(VideoWriter, SerFileHoldsHeaderFramesTopDownAndTimeStamps)
{
    const auto path = (zntest::scratchDir("ser") / "clip.SER").string();
    const int w = 5, h = 3; // 15 bytes of pixels in a 16-byte row
    void* v = Zedranam_OpenVideo(w, h, 25, 10000000, 100, path.c_str(), 0);
    ASSERT_NE(v, nullptr);
    const uint32_t times[] = {0, 40, 1000};
    for (int n = 0; n < 3; ++n)
        ASSERT_EQ(Zedranam_WriteVideo(v, makeFrame(w, h, n).data(), times[n]), 0);
    Zedranam_CloseVideo(v);

    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t frameBytes = size_t(w) * 3 * h;
    ASSERT_EQ(file.size(), 178 + 3 * frameBytes + 3 * 8);

    EXPECT_EQ(std::string(file.begin(), file.begin() + 14), "LUCAM-RECORDER");
    EXPECT_EQ(le32(file, 18), 101); // blue-green-red
    EXPECT_EQ(le32(file, 26), w);
    EXPECT_EQ(le32(file, 30), h);
    EXPECT_EQ(le32(file, 34), 8);
    EXPECT_EQ(le32(file, 38), 3);

    // Expected body: each frame's rows top-down, without padding.
    std::vector<uint8_t> expected;
    for (int n = 0; n < 3; ++n) {
        const auto f = makeFrame(w, h, n);
        for (int y = h - 1; y >= 0; --y)
            expected.insert(expected.end(), f.begin() + long(y) * stride(w), f.begin() + long(y) * stride(w) + w * 3);
    }
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + 178));

    const size_t trailer = 178 + 3 * frameBytes;
    const int64_t start = le64(file, 170);
    EXPECT_GT(start, 0);
    EXPECT_EQ(le64(file, trailer) - start, 0);
    EXPECT_EQ(le64(file, trailer + 8) - start, 40 * 10000);
    EXPECT_EQ(le64(file, trailer + 16) - start, 1000 * 10000);
}

// A recording cut off by a crash (killed at random moments, part-way through
// a frame or between frames) reads up to its last whole frame: the header
// counts every frame that reached the file.
TEST(VideoWriter, SerCutOffByACrashReadsUpToItsLastWholeFrame)
{
    const auto path = (zntest::scratchDir("sercut") / "clip.ser").string();
    const int w = 640, h = 480;
    const size_t frameBytes = size_t(w) * 3 * h;
    std::vector<std::vector<uint8_t>> frames;
    for (int n = 0; n < 4; ++n)
        frames.push_back(makeFrame(w, h, n));
    void* v = nullptr;
    const bool ran = zedra::test::killDuringSave(
        5,
        [&](unsigned k) {
            if (k == 0)
                v = Zedranam_OpenVideo(w, h, 25, 0, 100, path.c_str(), 0);
            if (!v || Zedranam_WriteVideo(v, frames[k % 4].data(), k * 40) != 0)
                std::_Exit(3);
        },
        [&](int round) {
            std::ifstream in(path, std::ios::binary);
            const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ASSERT_GE(file.size(), 178u);
            const int32_t count = le32(file, 38);
            ASSERT_GE(count, 1) << "round " << round;
            EXPECT_GE(file.size(), 178 + size_t(count) * frameBytes) << "round " << round;
            EXPECT_LT(file.size(), 178 + size_t(count + 2) * frameBytes) << "round " << round;
            for (int n = 0; n < count; ++n) {
                const auto& f = frames[size_t(n) % 4];
                const size_t row = 178 + size_t(n) * frameBytes; // the first row of the file is the frame's last
                ASSERT_TRUE(std::equal(f.begin() + long(h - 1) * stride(w), f.begin() + long(h - 1) * stride(w) + w * 3,
                                       file.begin() + long(row)))
                    << "round " << round << ", frame " << n;
            }
        });
    EXPECT_TRUE(ran);
}

TEST(VideoWriter, Mp4FileHasTheFramesAndSize)
{
    const auto path = (zntest::scratchDir("mp4") / "clip.mp4").string();
    const int w = 64, h = 48;
    void* v = Zedranam_OpenVideo(w, h, 10, 10000000, 100, path.c_str(), 0);
    ASSERT_NE(v, nullptr);
    for (int n = 0; n < 12; ++n)
        ASSERT_EQ(Zedranam_WriteVideo(v, makeFrame(w, h, n).data(), uint32_t(n * 100)), 0);
    Zedranam_CloseVideo(v);

    cv::VideoCapture cap(path);
    ASSERT_TRUE(cap.isOpened());
    EXPECT_EQ(int(cap.get(cv::CAP_PROP_FRAME_WIDTH)), w);
    EXPECT_EQ(int(cap.get(cv::CAP_PROP_FRAME_HEIGHT)), h);
    int frames = 0;
    cv::Mat m, first;
    while (cap.read(m))
        if (frames++ == 0)
            first = m.clone();
    EXPECT_EQ(frames, 12);

    // The picture stands upright: closer to the frame turned top-down than to its rows as stored.
    const auto bytes = makeFrame(w, h, 0);
    const cv::Mat stored(h, w, CV_8UC3, const_cast<uint8_t*>(bytes.data()), stride(w));
    cv::Mat upright;
    cv::flip(stored, upright, 0);
    EXPECT_LT(cv::norm(first, upright, cv::NORM_L1), cv::norm(first, stored, cv::NORM_L1));
}

// Seconds the first video stream of a file lasts, as a player reads it; -1 when unreadable.
double streamSeconds(const std::string& path, int64_t* frames)
{
    AVFormatContext* f = nullptr;
    if (avformat_open_input(&f, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    double seconds = -1;
    if (avformat_find_stream_info(f, nullptr) >= 0 && f->nb_streams > 0) {
        const AVStream* s = f->streams[0];
        seconds = double(s->duration) * av_q2d(s->time_base);
        *frames = s->nb_frames;
    }
    avformat_close_input(&f);
    return seconds;
}

TEST(VideoWriter, Mp4LastsAsLongAsTheRecording)
{
    // Cameras measure rates such as 12.0 or 47 frames per second, and the
    // writer is told the whole part below (11, 46): the file must still last
    // as long as the frames took.
    struct Case {
        double fps;
        int told;
    };
    for (const Case c : {Case{12.0, 11}, Case{47.0, 46}, Case{7.5, 7}}) {
        const auto path = (zntest::scratchDir("mp4rate") / ("clip" + std::to_string(c.told) + ".mp4")).string();
        void* v = Zedranam_OpenVideo(64, 48, c.told, 10000000, 100, path.c_str(), 0);
        ASSERT_NE(v, nullptr);
        const int n = 60;
        const uint32_t start = 5000; // the camera's clock started before the recording
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(Zedranam_WriteVideo(v, makeFrame(64, 48, i).data(), start + uint32_t(i * 1000.0 / c.fps + 0.5)),
                      0);
        Zedranam_CloseVideo(v);
        int64_t frames = 0;
        const double seconds = streamSeconds(path, &frames);
        const double real = n / c.fps;
        EXPECT_EQ(frames, n) << c.fps;
        EXPECT_NEAR(seconds, real, real * 0.02) << c.fps << " fps";
    }
}

TEST(VideoWriter, RefusesWhatItCannotWrite)
{
    const auto dir = zntest::scratchDir("refuse");
    EXPECT_EQ(Zedranam_OpenVideo(64, 48, 10, 0, 100, (dir / "clip.avi").c_str(), 0), nullptr);
    EXPECT_EQ(Zedranam_OpenVideo(64, 48, 10, 0, 100, (dir / "clip").c_str(), 0), nullptr);
    EXPECT_EQ(Zedranam_OpenVideo(0, 48, 10, 0, 100, (dir / "clip.ser").c_str(), 0), nullptr);
    EXPECT_EQ(Zedranam_OpenVideo(64, -1, 10, 0, 100, (dir / "clip.mp4").c_str(), 0), nullptr);
    EXPECT_EQ(Zedranam_OpenVideo(64, 48, 10, 0, 100, nullptr, 0), nullptr);
    EXPECT_EQ(Zedranam_OpenVideo(64, 48, 10, 0, 100, (dir / "missing" / "clip.ser").c_str(), 0), nullptr);

    // A handle that is not a writer, or no longer one, is refused, not followed.
    int notAWriter = 0;
    const auto frame = makeFrame(64, 48, 0);
    EXPECT_LT(Zedranam_WriteVideo(&notAWriter, frame.data(), 0), 0);
    Zedranam_CloseVideo(&notAWriter);
    void* v = Zedranam_OpenVideo(64, 48, 10, 0, 100, (dir / "clip.ser").c_str(), 0);
    ASSERT_NE(v, nullptr);
    EXPECT_LT(Zedranam_WriteVideo(v, nullptr, 0), 0);
    Zedranam_CloseVideo(v);
    EXPECT_LT(Zedranam_WriteVideo(v, frame.data(), 0), 0);
}

} // namespace
