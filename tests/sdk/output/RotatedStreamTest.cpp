// End to end: a streaming simulated camera turned by option 24 delivers its
// frames turned, with the turned size.
#include "../stream/StreamTestSupport.h"
#include "sdk/core/OptionIds.h"
#include <zedracam.h>

namespace zedra::test {
namespace {

// Pulls frames until one of the wanted width comes (frames already in the
// pipeline when the option changed may still be of the old layout).
bool pullOfWidth(ICam* cam, std::vector<uint8_t>& buf, uint32_t width, FrameInfo* info)
{
    for (int i = 0; i < 20; ++i) {
        if (cam->WaitImage(kWaitMs, buf.data(), 24, 0, info) != ZC_S_OK) return false;
        if (info->width == width) return true;
    }
    return false;
}

TEST_F(StreamTest, QuarterTurnDeliversTheTurnedFrame)
{
    open();
    // The same picture in every frame, so two frames can be compared.
    sim_->stream().setPixelSource([](uint32_t, uint32_t i) { return uint8_t((i * 7) ^ (i >> 5)); });
    EventLog log;
    const auto stopFirst = stopOnExit();
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    const size_t bytes = size_t(w_) * h_ * 3 + 4 * (w_ + h_);
    std::vector<uint8_t> plain(bytes), turned(bytes);
    FrameInfo info{};
    ASSERT_TRUE(pullOfWidth(cam_, plain, w_, &info));
    ASSERT_EQ(info.height, h_);

    ASSERT_GE(cam_->put_Option(opt::kRotate, 90), 0);
    int32_t angle = 0;
    ASSERT_EQ(cam_->get_Option(opt::kRotate, &angle), ZC_S_OK);
    EXPECT_EQ(angle, 90);
    ASSERT_TRUE(pullOfWidth(cam_, turned, h_, &info));
    EXPECT_EQ(info.height, w_);
    EXPECT_EQ(cam_->stop(), ZC_S_OK);

    // Turned counter-clockwise in memory order: (x, y) -> (y, w - 1 - x),
    // each layout with rows padded to 4 bytes.
    const size_t p0 = (size_t(w_) * 3 + 3) & ~size_t(3), p1 = (size_t(h_) * 3 + 3) & ~size_t(3);
    size_t mismatches = 0;
    for (uint32_t y = 0; y < h_; ++y)
        for (uint32_t x = 0; x < w_; ++x)
            for (int c = 0; c < 3; ++c)
                mismatches += plain[p0 * y + 3 * x + c] != turned[p1 * (w_ - 1 - x) + 3 * y + c];
    EXPECT_EQ(mismatches, 0u);
}

} // namespace
} // namespace zedra::test

namespace zedra::test {
namespace {

TEST_F(StreamTest, PseudoColourOptions)
{
    open();
    int32_t v = 0;
    EXPECT_EQ(cam_->get_Option(99, &v), ZC_E_NOTIMPL); // no colour set yet
    const struct {
        uint32_t id;
        int32_t value;
        HRESULT hr;
    } puts[] = {
        {99, 0x01000000, ZC_E_INVALIDARG}, {99, 0x0000FF, ZC_S_OK},   {99, 0x0000FF, ZC_S_FALSE},
        {100, int32_t(0x80FF0000u), ZC_E_INVALIDARG}, {100, 0xFF0000, ZC_S_OK},
        {101, 27, ZC_E_INVALIDARG}, {101, 254, ZC_E_INVALIDARG}, {101, 255, ZC_S_OK}, {101, -1, ZC_S_FALSE},
        {101, 26, ZC_S_OK},
    };
    for (const auto& p : puts) EXPECT_EQ(cam_->put_Option(p.id, p.value), p.hr) << p.id << " " << p.value;
    ASSERT_EQ(cam_->get_Option(99, &v), ZC_S_OK);
    EXPECT_EQ(v, 0x0000FF);
    ASSERT_EQ(cam_->get_Option(100, &v), ZC_S_OK);
    EXPECT_EQ(v, 0xFF0000);
    ASSERT_EQ(cam_->get_Option(101, &v), ZC_S_OK);
    EXPECT_EQ(v, 26);
}

} // namespace
} // namespace zedra::test
