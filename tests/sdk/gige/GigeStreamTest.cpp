// The stream through the flat interface: open a simulated Ethernet camera,
// pull its raw frames (the scene) and check each against what it sent, with
// packets lost on the camera's side or the library's, then stop and close.
#include "GigeTestSupport.h"
#include <zedracam.h>

namespace zedra::test {
namespace {

struct EventLog {
    std::mutex m;
    std::vector<uint32_t> codes;
    static void fn(uint32_t code, void* ctx)
    {
        auto* self = static_cast<EventLog*>(ctx);
        std::lock_guard lock(self->m);
        self->codes.push_back(code);
    }
    bool has(uint32_t code)
    {
        std::lock_guard lock(m);
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    }
};

// Pulls n raw frames and checks that each is whole (every byte the one the
// camera sent for that frame) and that they come in order.
void pullChecked(HZedracam h, sim::SimGigeCamera& cam, uint32_t w, uint32_t hh, int n)
{
    std::vector<uint8_t> buf(size_t(w) * hh);
    uint32_t last = 0;
    for (int i = 0; i < n; ++i) {
        FrameInfoV4 info{};
        ASSERT_EQ(Zedracam_WaitImageV4(h, 60000, buf.data(), 0, 0, 0, &info), ZC_S_OK) << "frame " << i;
        ASSERT_TRUE(info.flag & ZEDRACAM_FRAMEINFO_SEQ);
        EXPECT_GT(info.seq, last) << "frames in order";
        last = info.seq;
        const std::vector<uint8_t> sent = cam.frameFor(info.seq);
        ASSERT_GE(sent.size(), buf.size());
        ASSERT_TRUE(std::equal(buf.begin(), buf.end(), sent.begin())) << "frame " << info.seq << " is not whole";
    }
}

struct LossCase {
    const char* name;
    uint32_t cameraLoss, libraryLoss;
};

class GigeLossTest : public GigeTest, public ::testing::WithParamInterface<LossCase> {};

TEST_P(GigeLossTest, FramesCompleteAndInOrder)
{
    const LossCase& c = GetParam();
    auto sim = plugAndFind(3);
    ASSERT_TRUE(sim);
    sim->setFrameIntervalUs(20000);
    sim->setLoss(c.cameraLoss);
    processConfig().gvspLost = uint16_t(c.libraryLoss);
    const std::u16string id = u"~" + std::u16string(cameras()[0].id + 1);
    HZedracam h = Zedracam_Open(id.c_str());
    ASSERT_NE(h, nullptr);
    EventLog log;
    const AtExit closeFirst{[&h] {
        if (h) Zedracam_Close(h);
    }};
    int32_t w = 0, hh = 0;
    ASSERT_GE(Zedracam_get_Size(h, &w, &hh), 0);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(Zedracam_put_Option(h, 4, 1), ZC_S_OK); // raw samples
    ASSERT_EQ(Zedracam_put_Option(h, 115, 100), ZC_S_OK); // every frame waits for older ones
    ASSERT_EQ(Zedracam_StartPullModeWithCallback(h, &EventLog::fn, &log), ZC_S_OK);
    pullChecked(h, *sim, uint32_t(w), uint32_t(hh), 20);
    EXPECT_EQ(Zedracam_Stop(h), ZC_S_OK);
    if (c.cameraLoss || c.libraryLoss) {
        EXPECT_GT(sim->packetsResent(), 0u) << "lost packets were asked for again";
    }
    Zedracam_Close(h);
    h = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Loss, GigeLossTest,
                         ::testing::Values(LossCase{"none", 0, 0}, LossCase{"camera5", 500, 0},
                                           LossCase{"library5", 0, 500}),
                         [](const auto& i) { return std::string(i.param.name); });

} // namespace
} // namespace zedra::test
