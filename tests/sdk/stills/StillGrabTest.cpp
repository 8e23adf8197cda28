// Stills at a resolution other than the preview's, through the whole library
// against the simulated sensor: the sensor switches to the still window, the
// still arrives as event 5 with the still's size and the simulator's samples,
// and the preview stream resumes at its own size afterwards.
#include "../core/CoreTestSupport.h"
#include "sdk/core/BaseImpl.h"
#include "sdk/devices/OpenCamera.h"
#include "sdk/core/ICam.h"
#include "sdk/usb/ModelTable.h"
#include "sim/usb/SimFrameStream.h"
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>
#include <zedracam.h>

namespace zedra::test {
namespace {

class StillGrab : public OpenedCameraTest {
protected:
    static void onEvent(uint32_t code, void* ctx) {
        if (code == 5) ++static_cast<StillGrab*>(ctx)->stillEvents_;
    }
    HRESULT start() { return cam_->start(nullptr, nullptr, nullptr, nullptr, &onEvent, nullptr, this, nullptr, 0); }
    // Waits for a still, pulling the preview frames meanwhile: with every back
    // buffer full the pipeline waits, holding a frame taken before the snap.
    HRESULT waitStill(std::vector<uint8_t>& buf, int32_t bits, FrameInfo* fi) {
        std::vector<uint8_t> preview(buf.size());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            const HRESULT hr = cam_->WaitStillImage(0, buf.data(), bits, 0, fi);
            if (hr != ZC_E_PENDING || std::chrono::steady_clock::now() > end) return hr;
            cam_->WaitImage(0, preview.data(), 24, 0, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::atomic<int> stillEvents_{0};
};

// The simulator's bytes differ from frame to frame only by a per-frame offset.
bool carriesPattern(const uint8_t* p, size_t bytes) {
    for (size_t i = 0; i < bytes; i += 61)
        if (uint8_t(p[i] - p[0]) != uint8_t(sim::simPatternByte(0, uint32_t(i)) - sim::simPatternByte(0, 0)))
            return false;
    return true;
}

TEST_F(StillGrab, StillAtTheFullResolutionWhilePreviewingASmallerOne) {
    int tested = 0;
    // Rows 25, 26 and 28 write their preview window again after the still.
    for (int row : {5, 6, 7, 8, 21, 24, 25, 26, 28, 34}) {
        const ModelInfoV2* info = &modelTable()[row - 1].info;
        if (info->still < 1 || info->preview < 2) continue;
        SCOPED_TRACE(::testing::Message() << "row " << row);
        ++tested;
        stillEvents_ = 0;
        ASSERT_TRUE(openRow(row));
        sim_->stream().setStripes(true); // the still is checked against the stripe pattern
        ASSERT_GE(cam_->put_eSize(1), 0);
        int32_t pw = 0, ph = 0;
        ASSERT_EQ(cam_->get_Size(&pw, &ph), ZC_S_OK);
        const uint32_t sw = info->res[0].width, sh = info->res[0].height;
        ASSERT_EQ(start(), ZC_S_OK);
        std::vector<uint8_t> buf(size_t(sw) * sh * 6 + 4 * size_t(sh));
        FrameInfo fi{};
        ASSERT_EQ(cam_->WaitImage(5000, buf.data(), 24, 0, &fi), ZC_S_OK);

        // Raw still: the sensor's samples of the full window.
        ASSERT_EQ(cam_->snap(0, 1, 1), ZC_S_OK);
        ASSERT_EQ(waitStill(buf, 0, &fi), ZC_S_OK);
        EXPECT_EQ(fi.width, sw);
        EXPECT_EQ(fi.height, sh);
        EXPECT_EQ(fi.flag & 0x8000u, 0x8000u);
        EXPECT_TRUE(carriesPattern(buf.data(), size_t(sw) * sh));

        // Processed stills, two in one request.
        ASSERT_EQ(cam_->snap(0, 2, 0), ZC_S_OK);
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(waitStill(buf, 24, &fi), ZC_S_OK) << i;
            EXPECT_EQ(fi.width, sw);
            EXPECT_EQ(fi.height, sh);
        }

        // The preview comes back at its own size. The sensor switches back
        // only after the last still is queued, so preview frames queued before
        // the stills are dropped first: the frames pulled come after it.
        EXPECT_GE(cam_->Flush(), 0);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(cam_->WaitImage(5000, buf.data(), 24, 0, &fi), ZC_S_OK);
            EXPECT_EQ(int32_t(fi.width), pw);
            EXPECT_EQ(int32_t(fi.height), ph);
        }
        EXPECT_EQ(sim_->sensor()->frameGeometry().width, uint32_t(pw));
        EXPECT_EQ(cam_->stop(), ZC_S_OK);
        EXPECT_EQ(stillEvents_.load(), 3) << "one event 5 per still, all delivered by the stop";
        cam_->close();
        cam_ = nullptr;
        sim::unplugAll();
    }
    EXPECT_GT(tested, 0);
}

TEST_F(StillGrab, RequestsThatAreRefused) {
    ASSERT_TRUE(openRow(7));
    const ModelInfoV2* info = &modelTable()[6].info;
    ASSERT_GE(cam_->put_eSize(1), 0);
    EXPECT_EQ(cam_->snap(0, 1, 0), ZC_E_UNEXPECTED) << "not started";
    ASSERT_EQ(start(), ZC_S_OK);
    const struct {
        uint32_t res, count;
        HRESULT hr;
    } cases[] = {
        {0, 0, ZC_E_INVALIDARG},
        {info->still, 1, ZC_E_INVALIDARG},
        {0xFFFFFFF0u, 1, ZC_E_INVALIDARG},
        // A count past any burst would hold the stream (and, unpulled, a
        // still buffer per frame) for good.
        {0, 0xFFFFFFFFu, ZC_E_INVALIDARG},
        {0xFFFFFFFFu, kMaxSnapCount + 1, ZC_E_INVALIDARG},
        {0xEEEEEEEEu, 1, ZC_S_OK},
    };
    for (const auto& c : cases) EXPECT_EQ(cam_->snap(c.res, c.count, 0), c.hr) << c.res << " x " << c.count;
    std::vector<uint8_t> buf(size_t(info->res[0].width) * info->res[0].height * 3 + 4 * info->res[0].height);
    FrameInfo fi{};
    EXPECT_EQ(waitStill(buf, 24, &fi), ZC_S_OK);
    EXPECT_EQ(cam_->stop(), ZC_S_OK);
}

} // namespace
} // namespace zedra::test
