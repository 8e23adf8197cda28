// One region of interest and the resolution on a stopped camera: the checks
// of put_Roi, the full frame, the rows counted from the bottom while the image
// is shown upside down, the saved keys, and what a resolution change does to
// the region.
#include "GeometryTestSupport.h"

namespace zedra::test {
namespace {

constexpr uint32_t W = 648, H = 486; // row 9, resolution 2

class Roi : public GeometryTest {
protected:
    void SetUp() override
    {
        GeometryTest::SetUp();
        plugGeneric(kGenericRow);
        ASSERT_EQ(cam_->put_eSize(2), ZC_S_OK);
    }
    Implcfg& store() { return *obj_->store(); }
};

TEST_F(Roi, RegionChecks)
{
    const struct {
        uint32_t x, y, w, h;
        HRESULT expected;
        const char* why;
    } cases[] = {
        {2, 2, 7, 8, ZC_E_INVALIDARG, "odd width"},
        {1, 2, 8, 8, ZC_E_INVALIDARG, "odd offset"},
        {0, 0, 6, 8, ZC_E_INVALIDARG, "narrower than 8"},
        {0, 0, 8, 6, ZC_E_INVALIDARG, "lower than 8"},
        {0, 0, 0, 8, ZC_E_INVALIDARG, "one size zero"},
        {0, 0, 8, 0, ZC_E_INVALIDARG, "the other size zero"},
        {2, 0, 0, 0, ZC_E_INVALIDARG, "an offset without a size"},
        {W - 8, 0, 16, 8, ZC_E_INVALIDARG, "past the right edge"},
        {0, H - 8, 8, 16, ZC_E_INVALIDARG, "past the bottom edge"},
        {0xFFFFFFF0u, 0, 32, 8, ZC_E_INVALIDARG, "x + w wraps in 32 bits"},
        {0, 0, W + 2, 8, ZC_E_INVALIDARG, "wider than the frame"},
        {W - 8, H - 8, 8, 8, ZC_S_OK, "the last corner"},
        {0, 0, 0, 0, ZC_S_OK, "back to the full frame"},
        {0, 0, W, H, ZC_S_FALSE, "the full frame, given by its size"},
        {0, 0, 0, 0, ZC_S_FALSE, "the full frame again"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cam_->put_Roi(c.x, c.y, c.w, c.h), c.expected) << c.why;
    EXPECT_EQ(store().getInt("roi2", 0), -1) << "the full frame marks the saved region absent";
    EXPECT_TRUE(device().frameRoi.empty());
}

TEST_F(Roi, RowsCountFromTheBottomWhileUpsideDown)
{
    // Shown upside down (the default), the frame's rows come bottom-up.
    ASSERT_EQ(cam_->put_Roi(10 * 2, 100, 64, 200), ZC_S_OK);
    const CamRect want{20, int32_t(H - 300), 84, int32_t(H - 100)};
    EXPECT_EQ(device().frameRoi, want);
    uint32_t x = 0, y = 0, w = 0, h = 0;
    EXPECT_EQ(cam_->get_Roi(&x, &y, &w, &h), ZC_S_OK);
    EXPECT_EQ(x, 20u);
    EXPECT_EQ(y, 100u);
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 200u);
    int32_t fw = 0, fh = 0;
    EXPECT_EQ(cam_->get_FinalSize(&fw, &fh), ZC_S_OK);
    EXPECT_EQ(fw, 64);
    EXPECT_EQ(fh, 200);
    // The keys hold the call as given; the same region again changes nothing.
    EXPECT_EQ(store().getInt("roi2", -1), 2);
    EXPECT_EQ(store().getInt("yOffset2", -1), 100);
    EXPECT_EQ(store().getInt("yHeight2", -1), 200);
    EXPECT_EQ(cam_->put_Roi(20, 100, 64, 200), ZC_S_FALSE);
    EXPECT_TRUE(device().windowPending) << "the window goes to the sensor at the next start";

    // Upright, the rows count from the top.
    ASSERT_EQ(cam_->put_Roi(0, 0, 0, 0), ZC_S_OK);
    ASSERT_EQ(cam_->put_Option(35, 0), ZC_S_OK);
    ASSERT_EQ(cam_->put_Roi(20, 100, 64, 200), ZC_S_OK);
    EXPECT_EQ(device().frameRoi, (CamRect{20, 100, 84, 300}));
    EXPECT_EQ(cam_->get_Roi(nullptr, &y, nullptr, nullptr), ZC_S_OK);
    EXPECT_EQ(y, 100u);
    // Row 9 reads its region in hardware: the window is the region (even already).
    EXPECT_EQ(device().window, (CamRect{20, 100, 84, 300}));
}

TEST_F(Roi, ResolutionChange)
{
    EXPECT_EQ(cam_->put_eSize(2), ZC_S_OK) << "the current resolution: S_OK, not S_FALSE";
    EXPECT_EQ(cam_->put_eSize(3), ZC_E_INVALIDARG);
    ASSERT_EQ(cam_->put_Roi(64, 64, 128, 96), ZC_S_OK);

    // Another resolution forgets the region and restores the one saved for it.
    ASSERT_EQ(cam_->put_eSize(1), ZC_S_OK);
    uint32_t x = 9, y = 9, w = 0, h = 0;
    cam_->get_Roi(&x, &y, &w, &h);
    EXPECT_EQ(x, 0u);
    EXPECT_EQ(w, 1296u);
    EXPECT_EQ(h, 972u);
    EXPECT_FALSE(device().windowPending);
    ASSERT_EQ(cam_->put_Roi(200, 100, 400, 300), ZC_S_OK);
    ASSERT_EQ(cam_->put_eSize(2), ZC_S_OK);
    cam_->get_Roi(&x, &y, &w, &h);
    EXPECT_EQ(x, 64u);
    EXPECT_EQ(y, 64u);
    EXPECT_EQ(w, 128u);
    EXPECT_EQ(h, 96u);
    ASSERT_EQ(cam_->put_eSize(1), ZC_S_OK);
    cam_->get_Roi(&x, &y, &w, &h);
    EXPECT_EQ(x, 200u);
    EXPECT_EQ(w, 400u);
}

} // namespace
} // namespace zedra::test
