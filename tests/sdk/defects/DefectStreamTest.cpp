// A streaming camera whose factory defect table lists a pixel that its
// sensor delivers stuck: the frame the host pulls has it repaired.
#include "../stream/StreamTestSupport.h"
#include "DefectRecord.h"
#include "sdk/runtime/ProcessConfig.h"
#include "sdk/core/DefectTable.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/PlBase.h"
#include "sdk/usb/ModelTable.h"

#include <cstring>

namespace zedra::test {
namespace {

class DefectStream : public StreamTest {
protected:
    void TearDown() override
    {
        StreamTest::TearDown();
        resetProcessConfig();
    }

    // Opens like StreamTest::open, with the defect table in the camera.
    void openWithTable()
    {
        sim_ = makeSim(kRow, "ZS0001234", genericPid(kRow));
        const auto area = defectArea(modelTable()[kRow - 1].defectnum);
        ASSERT_FALSE(area.empty());
        sim_->setDefectArea(0, area);
        openPlugged();
        ASSERT_TRUE(obj_->settingsPart()->defects().present());
        const uint32_t bad = kY * w_ + kX;
        sim_->stream().setPixelSource([bad](uint32_t, uint32_t offset) { return offset == bad ? kStuck : kFlat; });
        obj_->BaseImpl::store()->rawOutput = true;
    }

    std::vector<uint8_t> pullRaw()
    {
        EventLog log;
        std::vector<uint8_t> buf(size_t(w_) * h_);
        if (cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0) != ZC_S_OK)
            return {};
        FrameInfo info{};
        const bool ok = cam_->WaitImage(kWaitMs, buf.data(), 0, 0, &info) == ZC_S_OK;
        cam_->stop();
        return ok ? buf : std::vector<uint8_t>{};
    }
};

TEST_F(DefectStream, TheListedPixelArrivesRepaired)
{
    openWithTable();
    if (HasFatalFailure()) return;

    processConfig().enableDefect = false;
    auto raw = pullRaw();
    ASSERT_EQ(raw.size(), size_t(w_) * h_);
    EXPECT_EQ(raw[kY * w_ + kX], kStuck) << "the sensor really delivers the pixel stuck";

    processConfig().enableDefect = true;
    raw = pullRaw();
    ASSERT_EQ(raw.size(), size_t(w_) * h_);
    for (uint32_t i = 0; i < w_ * h_; ++i) ASSERT_EQ(raw[i], kFlat) << "pixel " << i % w_ << ", " << i / w_;
    EXPECT_GE(obj_->settingsPart()->frameCounter, 2u) << "the stream grabs through the processing settings";
}

TEST_F(DefectStream, TheRegionCutKeepsTheRepair)
{
    // The repair runs on the whole frame before the region is cut out.
    openWithTable();
    if (HasFatalFailure()) return;
    ASSERT_EQ(cam_->put_Roi(32, 16, 64, 48), ZC_S_OK);
    const auto raw = pullRaw();
    ASSERT_FALSE(raw.empty());
    for (uint32_t i = 0; i < 64u * 48u; ++i) ASSERT_EQ(raw[i], kFlat) << i;
}

} // namespace
} // namespace zedra::test
