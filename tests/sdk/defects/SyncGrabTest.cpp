// The synchronous grab behind stills: one frame grabbed on the caller's
// thread, its listed defect pixels repaired, copied or processed.
#include "DefectRecord.h"
#include "platform/sync/Event.h"
#include "sdk/core/DefectTable.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/ImplcfgDefaults.h"
#include "sdk/core/PlBase.h"
#include "sdk/core/StillResult.h"
#include "sdk/usb/ModelTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <vector>

namespace zedra::test {
namespace {

// Settings part whose device grab is scripted: each result in turn, a frame
// of flat samples with the stuck pixel for every positive one.
class ScriptedGrab : public PlBase {
public:
    ScriptedGrab(const ModelInfoV2* info, Implcfg* store) : PlBase(info, store) {}
    std::vector<int32_t> results;
    size_t calls = 0;
    int32_t GrabOne(void* front, int32_t w, int32_t h, void*) override
    {
        // Once the script has run out, each further grab returns 0, an empty one.
        const int32_t r = calls < results.size() ? results[calls] : 0;
        ++calls;
        // Zero and negative results leave the buffer unwritten, as no frame came. Samples are one
        // byte each, so w * h bytes cover the frame.
        if (r > 0) {
            auto* p = static_cast<uint8_t*>(front);
            std::memset(p, kFlat, size_t(w) * size_t(h));
            p[size_t(kY) * size_t(w) + kX] = kStuck;
        }
        return r;
    }
};

class SyncGrab : public ::testing::Test {
protected:
    // The model row is used in place, not copied. info_ and store_ are declared before cam_
    // because its constructor takes them.
    SyncGrab() : info_(&modelTable()[kRow - 1].info), store_(u"Scope", u"eeprom", ImplcfgDefaults{}), cam_(info_, &store_)
    {
    }
    void SetUp() override
    {
        // Loads the defect list of this model into the camera, so that the repair knows about the
        // stuck pixel that GrabOne plants. Frame sizes come from the model's first resolution.
        const auto area = defectArea(modelTable()[kRow - 1].defectnum);
        ASSERT_TRUE(cam_.defects().PlbOnReadDefect(area.data(), area.size()));
        ASSERT_TRUE(cam_.PlbNew());
        w_ = info_->res[0].width;
        h_ = info_->res[0].height;
    }
    const ModelInfoV2* info_;
    Implcfg store_;
    ScriptedGrab cam_;
    uint32_t w_ = 0, h_ = 0;
};

TEST_F(SyncGrab, RawCopiesComeAfterTheRepair)
{
    // Two empty grabs, then a frame, make three calls. Both buffers start as 7, so a sample that
    // is never copied shows up in the count below.
    cam_.results = {0, 0, 1};
    std::vector<uint8_t> out(size_t(w_) * h_, 7), raw(size_t(w_) * h_, 7);
    StillResult res;
    cam_.SyncGrabFrame(&res, out.data(), raw.data(), true, 0, nullptr, 0);
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(cam_.calls, 3u) << "empty grabs are retried";
    EXPECT_EQ(res.info.flag & ZEDRACAM_FRAMEINFO_STILL, ZEDRACAM_FRAMEINFO_STILL);
    EXPECT_EQ(res.info.width, w_);
    EXPECT_EQ(cam_.frameCounter, 1u);
    // The stuck pixel must read kFlat in both buffers: the raw copy is taken after the repair too,
    // not straight from the grab.
    for (const auto* frame : {&out, &raw}) {
        EXPECT_EQ((*frame)[size_t(kY) * w_ + kX], kFlat);
        EXPECT_EQ(std::count(frame->begin(), frame->end(), kFlat), std::ptrdiff_t(frame->size()));
    }
}

TEST_F(SyncGrab, FailuresAndStopLeaveTheBuffersAlone)
{
    std::vector<uint8_t> out(size_t(w_) * h_, 7);
    StillResult res;
    // The empty grab is retried, but the negative result ends the loop and becomes the status.
    cam_.results = {0, -5};
    cam_.SyncGrabFrame(&res, out.data(), nullptr, true, 0, nullptr, 0);
    EXPECT_EQ(res.status, -5);

    // The stop event is set before the call, yet one grab is still made: stop ends the retries
    // after an empty grab, not the first attempt.
    plat::Event stop(true, true);
    cam_.results = {};
    // calls also indexes the script, so it goes back to 0 along with the new results.
    cam_.calls = 0;
    cam_.SyncGrabFrame(&res, out.data(), nullptr, true, 0, &stop, 0);
    EXPECT_EQ(res.status, 0) << "stopped before a frame came";
    EXPECT_EQ(cam_.calls, 1u);
    // Checked after both runs, so it covers the failed grab as well as the stopped one.
    EXPECT_EQ(std::count(out.begin(), out.end(), 7), std::ptrdiff_t(out.size()));
    EXPECT_EQ(cam_.frameCounter, 0u) << "only frames count";
}

} // namespace
} // namespace zedra::test
