// The stream under packet loss on the way from the camera (1920 x 1080 RAW8,
// 1473 packets a frame, resends lost as often), at the stream engine with
// front buffers of its own to fill, as the camera object gives it: every
// frame the camera sends is completed up to 5 % loss, and at 20 % the stream
// keeps delivering. Prints the fraction of the camera's frames completed per
// rate (frames between the first and the last one completed).
#include "GigeTestSupport.h"
#include "sdk/core/FrameBuffers.h"
#include "sdk/net/GEng.h"
#include "sdk/net/GigeProtocol.h"
#include "sim/gige/SimGigeScene.h"
#include <cstdio>

namespace zedra::test {
namespace {

class GigeLossRateTest : public GigeTest {
protected:
    void TearDown() override
    {
        if (cam_) cam_->close();
        cam_.reset();
        GigeTest::TearDown();
    }
    // A frame the engine filled: its number (from the trailer), and whether
    // its length and samples of every row are the camera's. The buffer goes
    // back to the engine, as the device core gives it back.
    void onFrame(FrontBuffer* fb, uint32_t length)
    {
        const uint64_t image = uint64_t(width_) * height_;
        const uint32_t fno = length >= seqOffset_ ? gige::rd32(fb->block.get() + length - seqOffset_) : 0;
        bool whole = length == image + cam_->desc().extrabytes;
        for (uint32_t y = 0; y < height_ && whole; y += 7)
            for (uint32_t x : {0u, width_ / 2, width_ - 1})
                whole = whole && fb->block[size_t(y) * width_ + x] == uint8_t(sim::simGigeSample(fno, x, y, 8));
        std::lock_guard lock(m_);
        if (keep_) kept_.push_back(fb);
        else cam_->cycle(&fb, 1);
        frames_.push_back(fno);
        broken_ += !whole;
        cv_.notify_all();
    }

    std::shared_ptr<GCam> cam_;
    uint32_t width_ = 1920, height_ = 1080, seqOffset_ = 0;
    // Starts the stream on buffers of the frame's size.
    void start(size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            auto& b = buffers_.emplace_back(std::make_unique<FrontBuffer>());
            b->size = size_t(width_) * height_ + 16384;
            b->block = allocFrameBlock(b->size);
            list_.push_back(b.get());
        }
        ASSERT_EQ(cam_->open(nullptr, nullptr, [this](FrontBuffer* fb, uint32_t n) { onFrame(fb, n); }, nullptr), 0);
        GStreamSetup setup;
        setup.right = width_;
        setup.bottom = height_;
        setup.waitPercent = 1; // the library's default
        setup.buffers = list_.data();
        setup.count = uint32_t(list_.size());
        ASSERT_EQ(cam_->start(setup), 1) << "the engine fills the buffers and takes each back";
    }
    void findCamera(const std::shared_ptr<sim::SimGigeCamera>& sim)
    {
        sim->setPattern(true); // frames the test can check cheaply
        cam_ = mngr_->findBySn(sim->sn());
        ASSERT_TRUE(cam_);
        for (const GTrailerItem& t : cam_->desc().trailer)
            if (t.kind == 0) seqOffset_ = uint32_t(t.offset);
        ASSERT_GT(seqOffset_, 0u) << "the camera's frames carry their number";
    }

    std::vector<std::unique_ptr<FrontBuffer>> buffers_;
    std::vector<FrontBuffer*> list_;
    std::vector<uint32_t> frames_;   // guarded by m_
    uint32_t broken_ = 0;            // guarded by m_
    bool keep_ = false;              // guarded by m_: the test holds the buffers
    std::vector<FrontBuffer*> kept_; // guarded by m_
};

TEST_F(GigeLossRateTest, FramesCompleteUpToFivePercentAndKeepComingAtTwenty)
{
    auto sim = plugAndFind(1);
    ASSERT_TRUE(sim);
    findCamera(sim);
    // A 30 fps camera: the 8 frames it keeps for resends span 240 ms, which a
    // host on busy processors (the sanitizer passes) still reaches; at the
    // simulator's 100 fps they span 80 ms and a lost tail could outlive them.
    sim->setFrameIntervalUs(33333);
    start(8);
    struct Rate {
        uint32_t perTenThousand;
        double least; // of the frames the camera sent, completed
    };
    // At 20 % a frame's resends are themselves lost often enough that what
    // completes depends on how soon the host asks again: 1.000 on a free
    // machine, 0.89 under the thread sanitizer on two busy processors. The
    // stream must keep delivering most of them.
    for (const Rate r : {Rate{100, 1.0}, Rate{500, 1.0}, Rate{2000, 0.75}}) {
        sim->setLoss(r.perTenThousand);
        std::unique_lock lock(m_);
        const size_t from = frames_.size() + 2; // sent under this loss
        ASSERT_TRUE(cv_.wait_for(lock, std::chrono::seconds(60), [&] { return frames_.size() >= from + 40; }))
            << "the stream keeps delivering at " << r.perTenThousand / 100.0 << " %";
        const uint32_t first = frames_[from], last = frames_.back();
        const uint32_t done = uint32_t(frames_.size() - from);
        const double fraction = double(done) / double(last - first + 1);
        std::printf("loss %4.1f %%: %u of frames %u..%u completed (%.3f)\n", r.perTenThousand / 100.0, done, first,
                    last, fraction);
        EXPECT_GE(fraction, r.least) << "at " << r.perTenThousand / 100.0 << " % loss";
        EXPECT_EQ(broken_, 0u);
    }
    sim->setLoss(0);
    EXPECT_EQ(cam_->stop(), 0);
}

} // namespace
} // namespace zedra::test

namespace zedra::test {
namespace {

// While the host holds every buffer, frames are put together in the engine's
// own memory and go into the first buffer that comes back.
TEST_F(GigeLossRateTest, FramesBegunWhileTheHostHeldEveryBufferStillComeWhole)
{
    auto sim = plugAndFind(1);
    ASSERT_TRUE(sim);
    findCamera(sim);
    sim->setLoss(200);
    {
        std::lock_guard lock(m_);
        keep_ = true;
    }
    start(2);
    std::unique_lock lock(m_);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(cv_.wait_for(lock, std::chrono::seconds(60), [&] { return kept_.size() == 2; }));
        // Frames begin and end meanwhile with no buffer to go to; the
        // buffers come back in the middle of one.
        const uint32_t sent = sim->framesSent();
        lock.unlock();
        ASSERT_TRUE(waitUntil([&] { return sim->framesSent() >= sent + 3; }));
        const uint64_t packets = sim->packetsSent();
        ASSERT_TRUE(waitUntil([&] { return sim->packetsSent() >= packets + 500; }));
        lock.lock();
        const size_t before = frames_.size();
        std::vector<FrontBuffer*> back;
        back.swap(kept_);
        lock.unlock();
        cam_->cycle(back.data(), uint32_t(back.size()));
        lock.lock();
        ASSERT_TRUE(cv_.wait_for(lock, std::chrono::seconds(60), [&] { return frames_.size() >= before + 2; }));
    }
    EXPECT_EQ(broken_, 0u);
    keep_ = false;
    lock.unlock();
    EXPECT_EQ(cam_->stop(), 0);
}

} // namespace
} // namespace zedra::test
