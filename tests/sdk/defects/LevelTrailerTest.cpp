// The camera's own level range, read from the trailer behind a monochrome
// frame of a model that applies it in hardware.
#include "sdk/core/FrameBuffers.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/ImplcfgDefaults.h"
#include "sdk/core/PlBase.h"
#include "sdk/pipeline/PlEngine.h"
#include "sdk/usb/ModelTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace zedra::test {
namespace {

// Sets up a settings part for a monochrome model with the hardware level flag, and collects the
// event codes its hook receives.
class LevelTrailer : public ::testing::Test {
protected:
    LevelTrailer() : info_(hwLevelModel()), store_(u"Mono", u"eeprom", ImplcfgDefaults{}), cam_(&info_, &store_) {}
    static ModelInfoV2 hwLevelModel()
    {
        // A copy, so that the added flags stay out of the shared model table. Table rows are
        // counted from 1, hence the - 1.
        ModelInfoV2 m = modelTable()[9 - 1].info;
        m.flag |= mflag::kMono | mflag::bit(41);
        return m;
    }
    void SetUp() override { ASSERT_TRUE(cam_.PlbNew()); }

    // A w x h frame of sampleBytes followed by its trailer.
    static std::vector<uint8_t> frame(int w, int h, size_t sampleBytes, bool valid, uint8_t low, uint8_t high)
    {
        std::vector<uint8_t> f(size_t(w) * h * sampleBytes + 2200, 0);
        uint8_t* t = f.data() + size_t(w) * h * sampleBytes;
        // Offsets count from the end of the samples: low level at 2112, high level at 2120, valid
        // mark at 2129.
        t[2112] = low;
        t[2120] = high;
        t[2129] = valid ? 1 : 0;
        return f;
    }
    template <typename E> static std::pair<int, int> levels(E* e) { return {e->setting.levelLow[3], e->setting.levelHigh[3]}; }

    // cam_ is given the addresses of info_ and store_, so both must be declared before it: members
    // are built in this order and destroyed in reverse.
    ModelInfoV2 info_;
    Implcfg store_;
    PlBase cam_;
    std::vector<uint32_t> events_;
    PlBase::EventHook hook_ = [this](uint32_t code, uint32_t, const void*) { events_.push_back(code); };
};

TEST_F(LevelTrailer, ValidTrailersSetEveryChannel)
{
    PlEngine8 e{};
    e.setting.levelLow[0] = 1;
    auto f = frame(16, 8, 1, false, 20, 200);
    cam_.LevelRangeFromTrailer8(f.data(), nullptr, 16, 8, &e, hook_);
    EXPECT_EQ(e.setting.levelLow[0], 1) << "no valid mark: nothing changes";
    EXPECT_TRUE(events_.empty());

    f = frame(16, 8, 1, true, 20, 200);
    cam_.LevelRangeFromTrailer8(f.data(), nullptr, 16, 8, &e, hook_);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(e.setting.levelLow[i], 20);
        EXPECT_EQ(e.setting.levelHigh[i], 200);
    }
    // One event with code 12 for the frame, not one for each of the four channels.
    EXPECT_EQ(events_, std::vector<uint32_t>{12});

    // The 16-bit form reads behind two bytes a sample; a region sets the size.
    PlEngine16 e16{};
    // Left, top, right, bottom: the frame is 8 x 4, so the trailer starts at 8 * 4 * 2 = 64 bytes.
    // Taking the 16 x 8 arguments instead would look for it at 256, in the wrong place.
    const PlRect roi{4, 2, 12, 6};
    f = frame(8, 4, 2, true, 90, 30);
    cam_.LevelRangeFromTrailer16(f.data(), &roi, 16, 8, &e16, hook_);
    EXPECT_EQ(levels(&e16), std::make_pair(0, 255)) << "a low above the high is no range";
}

TEST_F(LevelTrailer, OneShotKeepsTheSecondTrailer)
{
    PlEngine8 e{};
    cam_.levelRangeMode = 1;
    cam_.levelRangeOnce = 0;
    // The lows differ so that the stored value tells which frame was kept: 0x0B is 11, the second,
    // repeated in one byte for each of four channels.
    for (uint8_t low : {10, 11, 12}) {
        auto f = frame(4, 4, 1, true, low, 240);
        cam_.LevelRangeFromTrailer8(f.data(), nullptr, 4, 4, &e, hook_);
    }
    // The fallback 9 tells a stored 0 from a missing entry.
    EXPECT_EQ(store_.getUInt("LevelRange", 9), 0u);
    EXPECT_EQ(store_.getUInt("LevelRangeLow", 0), 0x0B0B0B0Bu);
    EXPECT_EQ(store_.getUInt("LevelRangeHigh", 0), 0xF0F0F0F0u);
}

TEST_F(LevelTrailer, FramesWithoutRoomForATrailerAreLeftAlone)
{
    auto* e = cam_.engine8() ? cam_.engine8() : nullptr;
    ASSERT_NE(e, nullptr);
    e->setting.levelLow[3] = 5;
    FrontBuffer fb;
    fb.pixelFormat = 0;
    fb.info.width = 16;
    fb.info.height = 8;
    // 228 bytes hold the 128 samples but end before the trailer's level bytes; 2328 bytes hold
    // both.
    for (size_t size : {size_t(16 * 8 + 100), size_t(16 * 8 + 2200)}) {
        fb.block = allocFrameBlock(size);
        ASSERT_TRUE(fb.block);
        fb.size = size;
        uint8_t* t = fb.block.get() + 16 * 8;
        // Only the larger buffer is marked, as offset 2112 would lie past the end of the smaller
        // allocation.
        if (size > 2200) t[2112] = 30, t[2120] = 220, t[2129] = 1;
        cam_.LevelRangeFromFrame(&fb);
    }
    EXPECT_EQ(levels(e), std::make_pair(30, 220)) << "only the buffer holding the trailer is read";
}

} // namespace
} // namespace zedra::test
