// The stream under packet loss on the way from the camera (1920 x 1080 RAW8,
// 1473 packets a frame, resends lost as often), at the stream engine: every
// frame the camera sends is completed up to 5 % loss, and at 20 % the stream
// keeps delivering. Prints the fraction of the camera's frames completed per
// rate (frames between the first and the last one completed).
#include "GigeTestSupport.h"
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
    // A frame's packets as the engine hands them on: its number, and whether
    // its length and the samples at the start and end of each packet are the
    // camera's.
    void onFrame(GPkt* const* packets, uint32_t count)
    {
        const uint32_t fno = gige::rd32(packets[0]->header + 4);
        bool whole = count == total_;
        uint64_t at = 0;
        for (uint32_t i = 0; i < count && whole; ++i) {
            const GPkt& p = *packets[i];
            for (uint64_t k : {at, at + p.payloadLength - 1}) {
                if (k >= uint64_t(width_) * height_) continue; // the trailer
                const uint8_t want = uint8_t(sim::simGigeSample(fno, uint32_t(k % width_), uint32_t(k / width_), 8));
                whole = whole && p.payload[k - at] == want;
            }
            at += p.payloadLength;
        }
        std::lock_guard lock(m_);
        frames_.push_back(fno);
        broken_ += !whole;
        cv_.notify_all();
    }

    std::shared_ptr<GCam> cam_;
    uint32_t width_ = 1920, height_ = 1080, total_ = 0;
    std::vector<uint32_t> frames_; // guarded by m_
    uint32_t broken_ = 0;          // guarded by m_
};

TEST_F(GigeLossRateTest, FramesCompleteUpToFivePercentAndKeepComingAtTwenty)
{
    auto sim = plugAndFind(1);
    ASSERT_TRUE(sim);
    sim->setPattern(true); // frames the test can check cheaply
    cam_ = mngr_->findBySn(sim->sn());
    ASSERT_TRUE(cam_);
    ASSERT_EQ(cam_->open(nullptr, [this](GPkt* const* p, uint32_t n) { onFrame(p, n); }, nullptr, nullptr), 0);
    total_ = uint32_t((uint64_t(width_) * height_ + cam_->desc().extrabytes + 1407) / 1408);
    GStreamSetup setup;
    setup.right = width_;
    setup.bottom = height_;
    setup.waitPercent = 1; // the library's default
    ASSERT_GE(cam_->start(setup), 0);
    struct Rate {
        uint32_t perTenThousand;
        double least; // of the frames the camera sent, completed
    };
    for (const Rate r : {Rate{100, 1.0}, Rate{500, 1.0}, Rate{2000, 0.9}}) {
        sim->setLoss(r.perTenThousand);
        {
            std::unique_lock lock(m_);
            const size_t from = frames_.size() + 2; // sent under this loss
            ASSERT_TRUE(cv_.wait_for(lock, std::chrono::seconds(60), [&] { return frames_.size() >= from + 40; }))
                << "the stream keeps delivering at " << r.perTenThousand / 100.0 << " %";
            const uint32_t first = frames_[from], last = frames_.back();
            const uint32_t done = uint32_t(frames_.size() - from);
            const double fraction = double(done) / double(last - first + 1);
            std::printf("loss %4.1f %%: %u of frames %u..%u completed (%.3f)\n", r.perTenThousand / 100.0, done,
                        first, last, fraction);
            EXPECT_GE(fraction, r.least) << "at " << r.perTenThousand / 100.0 << " % loss";
            EXPECT_EQ(broken_, 0u);
        }
    }
    sim->setLoss(0);
    EXPECT_EQ(cam_->stop(), 0);
}

} // namespace
} // namespace zedra::test
