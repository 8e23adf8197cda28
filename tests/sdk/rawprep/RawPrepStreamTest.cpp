// The preparation on a streaming camera: a region with software binning
// reaches a raw pull as the sensor's samples cut and binned.
#include "../stream/StreamTestSupport.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/PlBase.h"
#include "sdk/kernels/Binning.h"

namespace zedra::test {
namespace {

TEST_F(StreamTest, RawPullIsTheRegionBinned)
{
    open();
    obj_->BaseImpl::store()->rawOutput = true;
    const uint32_t rx = 32, ry = 16, rw = 64, rh = 48;
    ASSERT_EQ(cam_->put_Roi(rx, ry, rw, rh), ZC_S_OK);
    obj_->settingsPart()->binning = 0x82; // 2 x 2, averaged
    int32_t fw = 0, fh = 0;
    ASSERT_EQ(cam_->get_FinalSize(&fw, &fh), ZC_S_OK);
    ASSERT_EQ(fw, 32);
    ASSERT_EQ(fh, 24);

    EventLog log;
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    std::vector<uint8_t> buf(size_t(w_) * h_);
    FrameInfo info{};
    ASSERT_EQ(cam_->WaitImage(5000, buf.data(), 0, 0, &info), ZC_S_OK);
    cam_->stop();
    EXPECT_EQ(info.width, uint32_t(fw));
    EXPECT_EQ(info.height, uint32_t(fh));

    // The same region of the frame's known pattern, binned by the kernel. The
    // image is shown upside down (the default), so the region's rows count
    // from the bottom of the sensor's frame.
    std::vector<uint8_t> want(size_t(rw) * rh);
    const uint32_t top = h_ - ry - rh;
    for (uint32_t y = 0; y < rh; ++y)
        for (uint32_t x = 0; x < rw; ++x) want[y * rw + x] = sim::simPatternByte(info.seq, (top + y) * w_ + rx + x);
    ASSERT_TRUE(BinFrame(want.data(), rw, rh, 2, kBinAvg, 0, true));
    for (uint32_t i = 0; i < uint32_t(fw) * uint32_t(fh); ++i) ASSERT_EQ(buf[i], want[i]) << i;
}

TEST_F(StreamTest, ProcessedPullHasTheFinalSize)
{
    // The engine is handed the region and bin factor, so it works on the
    // prepared frame's size and delivers what get_FinalSize promised.
    open();
    ASSERT_EQ(cam_->put_Roi(16, 16, 96, 64), ZC_S_OK);
    obj_->settingsPart()->binning = 0x84; // 4 x 4, averaged
    int32_t fw = 0, fh = 0;
    ASSERT_EQ(cam_->get_FinalSize(&fw, &fh), ZC_S_OK);
    ASSERT_EQ(fw, 24);
    ASSERT_EQ(fh, 16);
    EventLog log;
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    std::vector<uint8_t> buf(size_t(w_) * h_ * 4);
    for (int i = 0; i < 2; ++i) {
        FrameInfo info{};
        ASSERT_EQ(cam_->WaitImage(5000, buf.data(), 24, 0, &info), ZC_S_OK);
        EXPECT_EQ(info.width, uint32_t(fw));
        EXPECT_EQ(info.height, uint32_t(fh));
    }
    cam_->stop();
}

} // namespace
} // namespace zedra::test
