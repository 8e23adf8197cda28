// The simulated camera's frame stream: frames come at the frame time its
// source gives (on the platform clock), back to back without pacing, and are
// drawn only when the host reads them.
#include "platform/time/Clock.h"
#include "sim/usb/SimFrameStream.h"
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace zedra;

namespace {

class FrameStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock_ = std::make_unique<plat::ManualClock>(1000);
        stream_ = sim::SimFrameStream::create([] {});
        stream_->setGeometry(64, 4, 1);
        stream_->setFrameRenderer([this](uint32_t frame, uint8_t* out, uint32_t w, uint32_t h, uint32_t bpp) {
            ++drawn_;
            drawnAt_[frame % 16] = clock_->now(); // the frame's end on the stream's clock
            std::fill(out, out + w * h * bpp, uint8_t(frame));
            return true;
        });
    }
    void TearDown() override
    {
        stream_->shutdown();
        clock_.reset();
    }
    // Reads one whole frame as a host would (one 4096-byte read after another);
    // its first byte, or -1 when none came within the bound.
    int readFrame()
    {
        std::vector<uint8_t> block(4096);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            const int32_t n = stream_->block(block.data(), uint32_t(block.size()));
            if (n >= 0) return block[0];
            std::this_thread::yield();
        }
        return -1;
    }
    std::unique_ptr<plat::ManualClock> clock_;
    std::shared_ptr<sim::SimFrameStream> stream_;
    std::atomic<int> drawn_{0};
    std::atomic<uint64_t> drawnAt_[16]{};
};

TEST_F(FrameStream, FramesComeAtTheFrameTimeOrBackToBackWithoutPacing)
{
    const struct {
        uint32_t frameUs;
        bool pacing;
        uint64_t msFor10;
    } cases[] = {{25000, true, 250}, {36600, true, 366}, {0, true, 0}, {25000, false, 0}};
    for (const auto& c : cases) {
        stream_->setFrameTime([&] { return c.frameUs; });
        stream_->setPacing(c.pacing);
        stream_->start();
        for (int i = 0; i <= 10; ++i) ASSERT_EQ(readFrame(), i);
        EXPECT_NEAR(double(drawnAt_[10] - drawnAt_[0]), double(c.msFor10), 1.0) << c.frameUs << " us, pacing " << c.pacing;
        stream_->stop();
    }
}

TEST_F(FrameStream, FramesAreDrawnWhenTheHostReadsThemAndStripesWhenAsked)
{
    // Nothing is drawn ahead of the reads: the stream waits for the host.
    stream_->setFrameTime([] { return 1000u; });
    stream_->start();
    EXPECT_EQ(drawn_.load(), 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(readFrame(), i);
    EXPECT_EQ(drawn_.load(), 3);
    stream_->setStripes(true);
    std::vector<uint8_t> block(4096);
    int32_t n = -1;
    while ((n = stream_->block(block.data(), uint32_t(block.size()))) < 0) std::this_thread::yield();
    for (int32_t i = 0; i < n; ++i) ASSERT_EQ(block[size_t(i)], sim::simPatternByte(3, uint32_t(i))) << i;
    EXPECT_EQ(drawn_.load(), 3);
}

} // namespace
