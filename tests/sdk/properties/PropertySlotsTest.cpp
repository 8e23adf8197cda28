// Image property slots of the camera object on simulated cameras: ranges and
// codes of the engine values, monochrome models refusing colour, balances,
// a change showing in the pulled frames, the caller's tables kept (not
// copied), EEPROM areas and flash arguments.
#include "PropertyFixture.h"
#include "tests/support/ScriptedCamera.h"
#include "platform/debugout/DebugOutput.h"
#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <vector>
#include <functional>

namespace zedra::test {
namespace {

// Exercises the image property methods of the camera object on three kinds of simulated model:
// 8-bit colour, 8-bit monochrome, and a deeper one with two raw formats. Most tests open a row,
// put values at or just past a limit, and compare the code returned with what is read back from
// the camera, its engine, its settings file or its EEPROM. One test runs the stream and judges the
// pulled pixels instead. The last one needs no stream or USB camera and looks at the black level a
// scripted camera starts with.
constexpr int kColourRow = 24;  // 8-bit colour, its own driver
constexpr int kMonoRow = 35;    // 8-bit monochrome
constexpr int kDeepRow = 38;    // RAW8 and RAW12, processor in the camera

TEST_F(PropertyTest, EngineValuesTheirRangesAndCodes)
{
    openRow(kColourRow);
    ICam& c = *cam_;
    // The order of the rows matters: a repeated value answers ZC_S_FALSE because the row before it
    // stored it. Where a refused value is followed by a good one, the read back below gives the
    // good one.
    struct Case {
        const char* what;
        std::function<HRESULT()> put;
        HRESULT expected;
    } cases[] = {
        {"hue 181", [&] { return c.put_Hue(181); }, ZC_E_INVALIDARG},
        {"hue -180", [&] { return c.put_Hue(-180); }, ZC_S_OK},
        {"saturation 256", [&] { return c.put_Saturation(256); }, ZC_E_INVALIDARG},
        {"saturation 0", [&] { return c.put_Saturation(0); }, ZC_S_OK},
        {"brightness -256", [&] { return c.put_Brightness(-256); }, ZC_E_INVALIDARG},
        {"brightness 255", [&] { return c.put_Brightness(255); }, ZC_S_OK},
        {"contrast 256", [&] { return c.put_Contrast(256); }, ZC_E_INVALIDARG},
        {"contrast -255", [&] { return c.put_Contrast(-255); }, ZC_S_OK},
        {"gamma 19", [&] { return c.put_Gamma(19); }, ZC_E_INVALIDARG},
        {"gamma 181", [&] { return c.put_Gamma(181); }, ZC_E_INVALIDARG},
        {"gamma 150", [&] { return c.put_Gamma(150); }, ZC_S_OK},
        {"gamma 150 again", [&] { return c.put_Gamma(150); }, ZC_S_FALSE},
        {"vertical flip", [&] { return c.put_VFlip(1); }, ZC_S_OK},
        {"vertical flip again", [&] { return c.put_VFlip(1); }, ZC_S_FALSE},
        {"horizontal flip", [&] { return c.put_HFlip(1); }, ZC_S_OK},
        {"negative", [&] { return c.put_Negative(1); }, ZC_S_OK},
        {"monochrome output", [&] { return c.put_Chrome(1); }, ZC_S_OK},
    };
    for (const Case& k : cases) EXPECT_EQ(k.put(), k.expected) << k.what;
    int32_t v = 0;
    // Pointers to the getters let one loop check every value, each with its own expected result.
    const struct {
        HRESULT (ICam::*get)(int32_t*);
        int32_t want;
    } reads[] = {{&ICam::get_Hue, -180},  {&ICam::get_Saturation, 0}, {&ICam::get_Brightness, 255},
                 {&ICam::get_Contrast, -255}, {&ICam::get_Gamma, 150}, {&ICam::get_VFlip, 1},
                 {&ICam::get_HFlip, 1},     {&ICam::get_Negative, 1},  {&ICam::get_Chrome, 1}};
    for (const auto& r : reads) {
        ASSERT_EQ((c.*r.get)(&v), ZC_S_OK);
        EXPECT_EQ(v, r.want);
    }
    const PlSetting& s = settings().engine8()->setting;
    // The two flips share one field as separate bits, so both together give 3.
    EXPECT_EQ(s.mirror, 3);
    EXPECT_EQ(s.flags & kFlagNegative, uint32_t(kFlagNegative));
    EXPECT_EQ(c.get_Hue(nullptr), ZC_E_POINTER);
}

// The scene is dark on the left and bright on the right; a flip or a negative
// set while the camera runs turns that round in the frames pulled after it.
TEST_F(PropertyTest, AChangeShowsInTheFramesPulledAfterIt)
{
    openRow(kColourRow);
    const uint32_t last = uint32_t(cam_->get_ResolutionNumber() - 1);
    ASSERT_GE(cam_->put_eSize(last), 0); // the smallest frame
    // openRow took the size at resolution 0, so it has to be read again after the change.
    w_ = base_->FrameWidth();
    h_ = base_->FrameHeight();
    sim_->stream().setStripes(false);
    // The simulated sensor sends its frame as one run of bytes: columns by
    // the frame's own width.
    const uint32_t fw = w_, fh = h_;
    // The size passed in need not be the frame's, so the bytes per pixel are worked out from the
    // total. With a frame 4 wide and 2 bytes per pixel, byte 5 belongs to pixel 2, which is in the
    // right half and gets 220. A buffer smaller than one byte per pixel returns false, which also
    // keeps the division by perPixel from dividing by zero.
    sim_->stream().setFrameRenderer([fw, fh](uint32_t, uint8_t* out, uint32_t w, uint32_t h, uint32_t bpp) {
        const size_t bytes = size_t(w) * h * bpp, perPixel = bytes / (size_t(fw) * fh);
        if (perPixel == 0) return false;
        for (size_t i = 0; i < bytes; ++i) out[i] = (i / perPixel) % fw < fw / 2 ? 20 : 220;
        return true;
    });
    EventLog log;
    // Declared after the log, so when a failed assertion leaves the test early the stream is
    // stopped while the log its callback uses still exists.
    const auto stop = stopOnExit();
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    // Rows of 24-bit pixels are padded to a multiple of four bytes: 642 pixels take 1926 bytes and
    // a pitch of 1928.
    const size_t pitch = (size_t(w_) * 3 + 3) / 4 * 4;
    std::vector<uint8_t> buf(pitch * h_);
    // The mean of the left quarter less the right quarter's, over the middle row.
    auto leftMinusRight = [&] {
        const uint8_t* row = buf.data() + pitch * (h_ / 2);
        double left = 0, right = 0;
        // A quarter from each edge stays clear of the step in the middle. The right side is
        // counted inward from the last pixel, and dividing by three channels times q gives a mean
        // between -255 and 255.
        const uint32_t q = w_ / 4;
        for (uint32_t x = 0; x < q; ++x)
            for (int c = 0; c < 3; ++c) {
                left += row[3 * x + c];
                right += row[3 * (w_ - 1 - x) + c];
            }
        return (left - right) / (3.0 * q);
    };
    // Pulls until a frame's halves compare as wanted (frames processed before
    // the change may still wait in the queue).
    auto pullUntil = [&](auto want) {
        // The time limit turns a change that never reaches the frames into a failed test instead
        // of an endless loop.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            FrameInfo info{};
            if (cam_->WaitImage(0, buf.data(), 24, 0, &info) == ZC_S_OK && want(leftMinusRight())) return true;
            std::this_thread::yield();
        }
        return false;
    };
    // Each change below turns the sign round exactly once, so the wanted sign alternates. A frame
    // still queued from before a change has the opposite sign and cannot be mistaken for a new
    // one.
    ASSERT_TRUE(pullUntil([](double d) { return d < -100; })) << "dark left, bright right";
    ASSERT_EQ(cam_->put_HFlip(1), ZC_S_OK);
    EXPECT_TRUE(pullUntil([](double d) { return d > 100; })) << "mirrored";
    ASSERT_EQ(cam_->put_Negative(1), ZC_S_OK);
    EXPECT_TRUE(pullUntil([](double d) { return d < -100; })) << "mirrored and negative";
    ASSERT_EQ(cam_->put_HFlip(0), ZC_S_OK);
    // Without the mirror the dark left side remains, and the negative makes it the bright one.
    EXPECT_TRUE(pullUntil([](double d) { return d > 100; })) << "negative only";
    EXPECT_EQ(cam_->stop(), ZC_S_OK);
}

TEST_F(PropertyTest, MonochromeModelsRefuseColour)
{
    openRow(kMonoRow);
    ICam& c = *cam_;
    int32_t v = 0;
    int32_t gains[3] = {};
    const double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const uint16_t init[3] = {256, 256, 256};
    const RECT r{0, 0, 8, 8};
    // The calls are made in this order while the array is filled; the loop then prints the index
    // of one that answered differently.
    const HRESULT answers[] = {c.put_Hue(10),          c.get_Hue(&v),           c.put_Saturation(10),
                               c.get_Saturation(&v),   c.put_Brightness(10),    c.put_WhiteBalanceGain(gains),
                               c.put_AWBAuxRect(&r),   c.put_ColorMatrix(matrix), c.put_InitWBGain(init),
                               c.put_Chrome(1),        c.AwbOnce(nullptr, nullptr)};
    for (size_t i = 0; i < std::size(answers); ++i) EXPECT_EQ(answers[i], ZC_E_NOTIMPL) << i;
    // The monochrome state can still be read although it cannot be set: the value is 1, and
    // ZC_S_FALSE sets the answer apart from a colour model's.
    EXPECT_EQ(c.get_Chrome(&v), ZC_S_FALSE);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(c.put_Contrast(20), ZC_S_OK) << "tone is no colour operation";
    // A monochrome model takes black balance values if the three are equal.
    uint16_t unequal[3] = {1, 2, 1}, equal[3] = {3, 3, 3};
    EXPECT_EQ(c.put_BlackBalance(unequal), ZC_E_INVALIDARG);
    EXPECT_EQ(c.put_BlackBalance(equal), ZC_S_OK);
}

TEST_F(PropertyTest, WhiteBalanceGainsAreClampedAndSaved)
{
    // The gains exist in this white balance mode alone; the next test opens the same row without
    // the option and gets ZC_E_NOTIMPL.
    openRow(kColourRow, "wb=rgb");
    // One value above the range, one inside and one below: 200 becomes 127 and -300 becomes -127,
    // and the call still succeeds.
    int32_t g[3] = {200, 0, -300};
    ASSERT_EQ(cam_->put_WhiteBalanceGain(g), ZC_S_OK);
    int32_t back[3] = {};
    ASSERT_EQ(cam_->get_WhiteBalanceGain(back), ZC_S_OK);
    EXPECT_EQ(back[0], 127);
    EXPECT_EQ(back[1], 0);
    EXPECT_EQ(back[2], -127);
    EXPECT_EQ(store().getInt("WBGainR", 0), 127);
    // The default is 1 here so that a missing entry cannot pass for the stored 0.
    EXPECT_EQ(store().getInt("WBGainG", 1), 0);
    EXPECT_EQ(store().getInt("WBGainB", 0), -127);
    EXPECT_EQ(cam_->put_WhiteBalanceGain(nullptr), ZC_E_POINTER);
}

TEST_F(PropertyTest, WhiteBalanceGainsNeedTheRgbMode)
{
    openRow(kColourRow);
    int32_t g[3] = {1, 2, 3};
    EXPECT_EQ(cam_->put_WhiteBalanceGain(g), ZC_E_NOTIMPL);
    EXPECT_EQ(cam_->get_WhiteBalanceGain(g), ZC_E_NOTIMPL);
}

TEST_F(PropertyTest, BlackBalanceLimitFollowsThePixelFormat)
{
    openRow(kDeepRow, "", 2);
    // 300 lies above what the 8-bit format takes and below the 12-bit limit, so the same values
    // are refused first and accepted after the switch.
    uint16_t o[3] = {300, 300, 300};
    ASSERT_GE(cam_->put_Option(26, 0), 0); // RAW8
    EXPECT_EQ(cam_->put_BlackBalance(o), ZC_E_INVALIDARG);
    ASSERT_GE(cam_->put_Option(26, 2), 0); // RAW12
    EXPECT_EQ(cam_->put_BlackBalance(o), ZC_S_OK);
    uint16_t back[3] = {};
    ASSERT_EQ(cam_->get_BlackBalance(back), ZC_S_OK);
    EXPECT_EQ(back[1], 300);
    // One channel above the limit is enough to refuse all three.
    uint16_t over[3] = {4097, 0, 0};
    EXPECT_EQ(cam_->put_BlackBalance(over), ZC_E_INVALIDARG);
}

TEST_F(PropertyTest, LevelRangeWithLowAboveHighTakesTheWholeRange)
{
    openRow(kColourRow);
    std::vector<std::string> lines;
    plat::setDebugOutputSink([&](std::string_view s) { lines.emplace_back(s.substr(s.find(']', s.find(']') + 1) + 1)); });
    g_traceFlags = kTraceDebug;
    // Declared after the vector, so it removes the sink before the vector the sink writes to is
    // destroyed, even when an assertion ends the test early.
    const AtExit quiet{[] {
        g_traceFlags = 0;
        plat::setDebugOutputSink({});
    }};
    // In the first channel the low value 200 is above the high value 100, so that pair becomes 0
    // and 255. The other channels are in order and stay as given.
    uint16_t low[4] = {200, 10, 20, 30}, high[4] = {100, 250, 240, 230};
    EXPECT_EQ(cam_->put_LevelRange(nullptr, high), ZC_E_POINTER);
    EXPECT_EQ(cam_->put_LevelRange(low, nullptr), ZC_E_POINTER);
    ASSERT_EQ(cam_->put_LevelRange(low, high), ZC_S_OK);
    // The trace shows the values as the caller passed them, before the first pair is replaced.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "put_LevelRange: low = 200, 10, 20, 30; high = 100, 250, 240, 230\n"),
              lines.end());
    uint16_t l[4] = {}, h[4] = {};
    ASSERT_EQ(cam_->get_LevelRange(l, h), ZC_S_OK);
    EXPECT_EQ(l[0], 0);
    EXPECT_EQ(h[0], 255);
    EXPECT_EQ(l[1], 10);
    EXPECT_EQ(h[3], 230);
}

TEST_F(PropertyTest, TablesAreKeptNotCopied)
{
    openRow(kColourRow);
    // Static because the engine holds the pointers after the call: the tables must outlive their
    // use by the camera, which an array local to the test would not.
    static uint8_t lut8[256], curve8[256];
    ASSERT_EQ(cam_->put_Linear(lut8, nullptr), ZC_S_OK) << "an 8-bit model takes the byte table alone";
    EXPECT_EQ(settings().engine8()->userLinear, lut8) << "the caller's table itself, not a copy";
    ASSERT_EQ(cam_->put_Curve(curve8, nullptr), ZC_S_OK);
    EXPECT_EQ(settings().engine8()->userCurve8, curve8);
}

TEST_F(PropertyTest, DeepModelsTakeBothTablesOrNeither)
{
    openRow(kDeepRow, "", 2);
    static uint8_t lut8[256];
    static uint16_t lut16[65536];
    // This model needs a table for each depth, so one without the other is refused. Two null
    // pointers are accepted as the way to go without a table.
    EXPECT_EQ(cam_->put_Linear(lut8, nullptr), ZC_E_POINTER);
    EXPECT_EQ(cam_->put_Curve(nullptr, lut16), ZC_E_POINTER);
    EXPECT_EQ(cam_->put_Linear(lut8, lut16), ZC_S_OK);
    EXPECT_EQ(cam_->put_Linear(nullptr, nullptr), ZC_S_OK);
}

TEST_F(PropertyTest, CurvesNeedAModelThatTakesThem)
{
    openRow(kMonoRow);
    static uint8_t curve8[256];
    EXPECT_EQ(cam_->put_Curve(curve8, nullptr), ZC_E_NOTIMPL);
}

TEST_F(PropertyTest, EepromAreas)
{
    openRow(kColourRow);
    std::vector<uint8_t> image(2048);
    // 7 is odd, so any 256 bytes in a row differ and a read from a wrong address shows. EEPROM
    // byte 172 holds 172 * 7 = 1204, which is 180 in one byte.
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7);
    sim_->setEeprom(0, image);
    uint8_t buf[32] = {};
    // The area below the user area: address 0 is EEPROM 72, and it ends at 192.
    EXPECT_EQ(cam_->RdEEPROM(100, buf, 21), ZC_E_INVALIDARG);
    ASSERT_EQ(cam_->RdEEPROM(100, buf, 20), 20);
    EXPECT_TRUE(std::equal(buf, buf + 20, image.begin() + 172));
    // A sum that would wrap past 2^32 into the area is refused.
    EXPECT_EQ(cam_->RdEEPROM(0xFFFFFFF0u, buf, 0x20), ZC_E_INVALIDARG);
    // The user area starts at 192; bit 31 names an absolute address.
    ASSERT_EQ(cam_->read_EEPROM(16, buf, 4), 4);
    EXPECT_TRUE(std::equal(buf, buf + 4, image.begin() + 208));
    ASSERT_EQ(cam_->read_EEPROM(0x80000010u, buf, 4), 4);
    EXPECT_TRUE(std::equal(buf, buf + 4, image.begin() + 16));
    // 16 + 0xFFFFFFF0 is 2^32, which wraps to 0 in 32 bits, so the length must be checked without
    // trusting the sum.
    EXPECT_EQ(cam_->read_EEPROM(16, buf, 0xFFFFFFF0u), ZC_E_INVALIDARG);
    EXPECT_EQ(cam_->read_EEPROM(16, nullptr, 4), ZC_E_POINTER);
    EXPECT_EQ(cam_->read_EEPROM(16, buf, 0), ZC_E_INVALIDARG);
    // The size reported is that of the user area, 1856 bytes, not of the whole EEPROM.
    EXPECT_EQ(cam_->get_DeviceSize(), 2048 - 192);

    // Writes: the user area and the area below it take them, the first 192
    // bytes are not the user area's to overwrite.
    const uint8_t data[4] = {1, 2, 3, 4};
    // Both calls write to address 0, but of different areas: the first lands at EEPROM 192 and the
    // second at 72.
    ASSERT_EQ(cam_->write_EEPROM(0, data, 4), 4);
    ASSERT_EQ(cam_->WrEEPROM(0, data, 4), 4);
    EXPECT_EQ(cam_->write_EEPROM(0x80000010u, data, 4), ZC_E_ACCESSDENIED);
    // This range runs from 190 to 193 and straddles the border. It is refused whole, so the two
    // bytes that lie in the user area are not written either.
    EXPECT_EQ(cam_->write_EEPROM(0x80000000u | 190, data, 4), ZC_E_ACCESSDENIED);
    const auto after = sim_->eeprom();
    EXPECT_TRUE(std::equal(data, data + 4, after.begin() + 192));
    EXPECT_TRUE(std::equal(data, data + 4, after.begin() + 72));
    EXPECT_TRUE(std::equal(after.begin() + 16, after.begin() + 20, image.begin() + 16)) << "nothing written";
    EXPECT_TRUE(std::equal(after.begin() + 188, after.begin() + 192, image.begin() + 188));
}

TEST_F(PropertyTest, FlashArgumentsAreCheckedBeforeTheDevice)
{
    openRow(kColourRow);
    uint8_t buf[16] = {};
    EXPECT_EQ(cam_->rwc_Flash(7, 0, 16, buf), ZC_E_INVALIDARG);
    EXPECT_EQ(cam_->rwc_Flash(4, 0, 16, nullptr), ZC_E_INVALIDARG);
    EXPECT_EQ(cam_->rwc_Flash(5, 0, 0, buf), ZC_E_INVALIDARG);
    EXPECT_EQ(cam_->rwc_Flash(6, 0, 0, nullptr), ZC_E_INVALIDARG);
    // This function code is a query that needs neither length nor buffer, and a positive answer is
    // the number asked for, not a status.
    EXPECT_EQ(cam_->rwc_Flash(2, 0, 0, nullptr), 1024) << "the page size";
}

TEST_F(PropertyTest, PixelSizeOfABinnedResolution)
{
    openRow(kColourRow); // 3.2 um pixels; resolution 1 bins 2 x 2
    float x = 0, y = 0;
    // Binning two by two doubles the pixel's edge: 3.2 * 2 = 6.4.
    ASSERT_EQ(cam_->get_PixelSize(1, &x, &y), ZC_S_OK);
    EXPECT_FLOAT_EQ(x, 6.4f);
    EXPECT_FLOAT_EQ(y, 6.4f);
    // One output may be left out, but a call without both is refused below.
    ASSERT_EQ(cam_->get_PixelSize(0, &x, nullptr), ZC_S_OK);
    EXPECT_FLOAT_EQ(x, 3.2f);
    EXPECT_EQ(cam_->get_PixelSize(2, &x, &y), ZC_E_INVALIDARG);
    EXPECT_EQ(cam_->get_PixelSize(0, nullptr, nullptr), ZC_E_POINTER);
}

// The model's black level is in 8-bit units: scaled once to the deepest
// format and kept within what the device takes.
TEST(DefaultBlackLevel, ScaledOnceAndClamped)
{
    // Raising 8 bits to 12 multiplies by 16: 20 becomes 320, while 40 would become 640 and is held
    // at 496. Scaling a second time would push the first case past its expected value as well.
    struct Case {
        uint16_t pid;
        int16_t level;
        int32_t want;
    } cases[] = {{0x30F6, 20, 320}, {0x30F7, 40, 496}};
    for (const Case& c : cases) {
        // Each case registers a row under its own product id, so the two black levels do not share
        // an entry.
        const ModelInfoV2* model = registerTestRow(usbproto::kRowPids[40][0], c.pid, [&](ModelEntry& e) {
            e.info.flag |= mflag::bit(12); // RAW10 beside RAW12: the depth is 12 bits
            e.blacklevel = c.level;
        });
        ScriptedCamera cam(model);
        // No level is put before this check; it is the value the settings hold once the camera is
        // built.
        EXPECT_EQ(cam.settings().blackLevel, c.want) << c.level;
    }
}

} // namespace
} // namespace zedra::test
