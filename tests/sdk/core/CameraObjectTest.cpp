// The camera object's interfaces, size slots, directly answered properties
// and the processing settings' limits, on an opened simulated camera.
#include "CoreTestSupport.h"
#include "sdk/devices/OpenCamera.h"
#include "sdk/core/BaseImpl.h"
#include "sdk/core/PlBase.h"
#include "sdk/usb/ModelTable.h"
#include "sdk/core/IStillImage.h"
#include "sdk/core/Implcfg.h"
#include <zedracam.h>
#include <fstream>

namespace zedra::test {
namespace {

// Tests one opened camera through several views of the same object: cam_ for the public calls,
// obj_ for the settings store and still-image interface, and pl_ for the processing settings. The
// fixture plugs a simulated device, opens it with an empty ini file, and casts the other two
// pointers from cam_, so closing cam_ ends the use of all three. No test here starts the stream,
// so the setters are checked by their return codes and by reading values back. The histogram test
// at the end needs no camera.
class CameraObject : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        plug();
        std::ofstream(dir_ / "c.ini") << "";
        cam_ = openCamera((firstId() + u";ini=" + path("c.ini")).c_str());
        ASSERT_NE(cam_, nullptr);
        // Any USB model class: the camera object and its processing settings.
        obj_ = dynamic_cast<BaseImpl*>(cam_);
        pl_ = dynamic_cast<PlBase*>(cam_);
        ASSERT_NE(obj_, nullptr);
        ASSERT_NE(pl_, nullptr);
    }
    void TearDown() override
    {
        if (cam_) cam_->close();
        CoreTest::TearDown();
    }
    ICam* cam_ = nullptr;
    BaseImpl* obj_ = nullptr;
    PlBase* pl_ = nullptr;
};

TEST_F(CameraObject, QueryInterface)
{
    void* p = nullptr;
    EXPECT_EQ(cam_->QueryInterface(IID_IUnknown, &p), ZC_S_OK);
    // IUnknown and ICam must both give the very pointer the camera was opened as, since callers
    // compare such pointers to identify an object.
    EXPECT_EQ(p, static_cast<void*>(cam_));
    EXPECT_EQ(cam_->QueryInterface(IID_ICam, &p), ZC_S_OK);
    EXPECT_EQ(p, static_cast<void*>(cam_));
    ASSERT_EQ(cam_->QueryInterface(IID_IStillImage, &p), ZC_S_OK);
    // This interface is a different base of the same object, so its address differs. The void
    // pointer must therefore be cast to IStillImage and nothing else.
    EXPECT_NE(p, static_cast<void*>(cam_));
    auto* still = static_cast<IStillImage*>(p);
    // The result is 2 even after three successful queries, and Release at the end returns 2 as
    // well, so these values cannot be read as a count of outstanding references.
    EXPECT_EQ(still->AddRef(), 2u);
    EXPECT_EQ(still->get_StillResolutionNumber(), 2);
    void* back = nullptr;
    EXPECT_EQ(still->QueryInterface(IID_ICam, &back), ZC_S_OK) << "secondary interfaces reach the object";
    EXPECT_EQ(back, static_cast<void*>(cam_));
    for (const Guid& iid : {IID_ISerialNumber, IID_IInternal, IID_IPreset, IID_IVersion, IID_IST4, IID_IUpdate}) {
        p = nullptr;
        EXPECT_EQ(cam_->QueryInterface(iid, &p), ZC_S_OK);
        EXPECT_NE(p, nullptr);
    }
    // A non-null value beforehand shows that a failed query really clears the output.
    p = &p;
    EXPECT_EQ(cam_->QueryInterface(Guid{1, 2, 3, {4}}, &p), ZC_E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(cam_->QueryInterface(IID_ICam, nullptr), ZC_E_POINTER);
    EXPECT_EQ(cam_->Release(), 2u);
}

TEST_F(CameraObject, SizesAndResolutions)
{
    // The model: 2048 x 1534 and 1024 x 770.
    EXPECT_EQ(cam_->put_Size(0, 770), ZC_S_OK);
    uint32_t i = 9;
    EXPECT_EQ(cam_->get_eSize(&i), ZC_S_OK);
    EXPECT_EQ(i, 1u);
    EXPECT_EQ(cam_->put_Size(2048, 0), ZC_S_OK);
    cam_->get_eSize(&i);
    EXPECT_EQ(i, 0u);
    // Both numbers exist in the model but belong to different resolutions, so a pair has to match
    // as a whole. With both zero there is nothing to match.
    EXPECT_EQ(cam_->put_Size(2048, 770), ZC_E_INVALIDARG);
    EXPECT_EQ(cam_->put_Size(0, 0), ZC_E_INVALIDARG);
    EXPECT_EQ(cam_->put_eSize(2), ZC_E_INVALIDARG);
    EXPECT_EQ(cam_->get_eSize(nullptr), ZC_E_POINTER);
    int32_t w = 0, h = 0;
    EXPECT_EQ(cam_->get_Resolution(1, &w, &h), ZC_S_OK);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(cam_->get_Resolution(2, &w, &h), ZC_E_INVALIDARG);
    EXPECT_EQ(cam_->get_ResolutionRatio(1, &w, &h), ZC_S_OK);
    // The ratio at index 1 is one half, 1024 of 2048, with the numerator in w and the denominator
    // in h.
    EXPECT_EQ(w * 2, h);

    // Final size: a region covering the whole frame counts as the full frame
    // (which is set already); a software binning of 3 makes 2048 -> 682
    // (even) and 1534 -> 510 (511, odd, minus 1).
    EXPECT_EQ(cam_->put_Roi(0, 0, 2048, 1534), ZC_S_FALSE);
    EXPECT_EQ(cam_->get_FinalSize(&w, &h), ZC_S_OK);
    EXPECT_EQ(w, 2048);
    // Set directly on the processing settings, bypassing any option call; get_FinalSize must take
    // it into account at once.
    pl_->binning = 3;
    cam_->get_FinalSize(&w, &h);
    EXPECT_EQ(w, 682);
    EXPECT_EQ(h, 510);
    EXPECT_EQ(cam_->get_FinalSize(&w, nullptr), ZC_E_POINTER);

    auto* still = static_cast<IStillImage*>(obj_);
    EXPECT_EQ(still->put_StillSize(1024, 770), ZC_S_OK);
    EXPECT_EQ(still->get_eStillSize(&i), ZC_S_OK);
    // The live index was last read into i as 0, so the 1 here shows that the still size is kept
    // separately.
    EXPECT_EQ(i, 1u);
    EXPECT_EQ(still->put_StillSize(640, 480), ZC_E_INVALIDARG);
    EXPECT_EQ(still->put_eStillSize(2), ZC_E_INVALIDARG);
}

TEST_F(CameraObject, PropertiesAnsweredByTheObject)
{
    EXPECT_EQ(cam_->get_MonoMode(), ZC_S_FALSE);
    EXPECT_EQ(cam_->get_MaxBitDepth(), 8);
    EXPECT_EQ(cam_->get_MaxSpeed(), 2);
    int16_t t = 0;
    EXPECT_EQ(cam_->get_Temperature(&t), ZC_E_NOTIMPL) << "no temperature sensor";
    // A null pointer gives the same answer, so the missing feature is reported ahead of the bad
    // argument.
    EXPECT_EQ(cam_->get_Temperature(nullptr), ZC_E_NOTIMPL);
    EXPECT_EQ(cam_->get_Fan(&t), ZC_E_NOTIMPL);
    EXPECT_EQ(cam_->put_RoiMode(1, 0, 0), ZC_E_NOTIMPL);
    uint32_t mn = 0, mx = 0, def = 0;
    EXPECT_EQ(cam_->get_ExpTimeRange(&mn, &mx, &def), ZC_S_OK);
    EXPECT_EQ(mn, 100u);
    EXPECT_EQ(mx, 2000000u);
    // Compares addresses: the camera must return the model table's own entry, not a copy of it.
    EXPECT_EQ(cam_->query_Model(), &findModelByPid(0x0547, 0x3005)->info);

    // Vignetting converts through double precision and truncates on the way back.
    struct {
        int32_t in, out;
    } amounts[] = {{100, 99}, {45, 45}, {0, 0}};
    for (const auto& a : amounts) {
        int32_t v = -1;
        ASSERT_EQ(cam_->put_VignetAmountInt(a.in), ZC_S_OK);
        EXPECT_EQ(cam_->get_VignetAmountInt(&v), ZC_S_OK);
        EXPECT_EQ(v, a.out) << a.in;
    }
    int32_t mid = 0;
    EXPECT_EQ(cam_->put_VignetMidPointInt(40), ZC_S_OK);
    EXPECT_EQ(cam_->get_VignetMidPointInt(&mid), ZC_S_OK);
    EXPECT_EQ(mid, 40);
}

TEST_F(CameraObject, ExposureIsStoredWhileNotStarted)
{
    // 50 us is under the minimum of 100 us that get_ExpTimeRange reports for this model.
    EXPECT_EQ(cam_->put_ExpoTime(50), ZC_E_INVALIDARG);
    EXPECT_EQ(cam_->put_ExpoTime(20000), ZC_S_OK);
    uint32_t t = 0;
    EXPECT_EQ(cam_->get_ExpoTime(&t), ZC_S_OK);
    EXPECT_EQ(t, 20000u);
    // 99 and 301 lie one step outside the model's gain range of 100 to 300.
    EXPECT_EQ(cam_->put_ExpoAGain(99), ZC_E_INVALIDARG);
    EXPECT_EQ(cam_->put_ExpoAGain(301), ZC_E_INVALIDARG);
    EXPECT_EQ(cam_->put_ExpoAGain(200), ZC_S_OK);
    uint16_t g = 0;
    cam_->get_ExpoAGain(&g);
    EXPECT_EQ(g, 200);
    EXPECT_EQ(cam_->put_AutoExpoTarget(15), ZC_E_INVALIDARG);
    EXPECT_EQ(cam_->put_AutoExpoTarget(221), ZC_E_INVALIDARG);
    EXPECT_EQ(cam_->put_HZ(3), ZC_E_INVALIDARG);
    int32_t hz = -1;
    ASSERT_EQ(cam_->get_HZ(&hz), ZC_S_OK);
    // Adding 1 modulo 3 picks a valid setting other than the current one, whatever the default is.
    // hz is not read again, so the second call repeats the same value and reports that nothing
    // changed.
    EXPECT_EQ(cam_->put_HZ((hz + 1) % 3), ZC_S_OK);
    EXPECT_EQ(cam_->put_HZ((hz + 1) % 3), ZC_S_FALSE);
}

TEST_F(CameraObject, AutoExposureLimits)
{
    // Defaults: 0 means 350 ms, 0 us, gain 500 (cut to the model's 300) and 100.
    EXPECT_EQ(cam_->put_AutoExpoRange(0, 0, 0, 0), ZC_S_OK);
    uint32_t maxT = 0, minT = 1;
    uint16_t maxG = 0, minG = 0;
    cam_->get_AutoExpoRange(&maxT, &minT, &maxG, &minG);
    EXPECT_EQ(maxT, 350000u);
    EXPECT_EQ(minT, 0u);
    // The getter returns 500, although put_ExpoAGain refuses anything above 300 on this model.
    EXPECT_EQ(maxG, 500);
    EXPECT_EQ(minG, 100);

    EXPECT_EQ(cam_->put_AutoExpoRange(5000001, 0, 0, 0), ZC_E_INVALIDARG);
    // Here the maximum time, 1000, is below the minimum, 2000; the last call makes the same
    // mistake with gains 200 and 300.
    EXPECT_EQ(cam_->put_AutoExpoRange(1000, 2000, 0, 0), ZC_E_INVALIDARG);
    EXPECT_EQ(cam_->put_AutoExpoRange(0, 0, 99, 0), ZC_E_INVALIDARG);
    EXPECT_EQ(cam_->put_AutoExpoRange(0, 0, 200, 300), ZC_E_INVALIDARG);

    // A maximum below the stored minimum is refused and nothing is saved.
    ASSERT_EQ(cam_->put_MinAutoExpoTimeAGain(10000, 150), ZC_S_OK);
    EXPECT_EQ(cam_->put_MaxAutoExpoTimeAGain(5000, 200), ZC_E_INVALIDARG);
    // The fallback 7 comes back when the key is absent, which tells a value never saved from a
    // saved one.
    EXPECT_EQ(obj_->BaseImpl::store()->getUInt("AeMaxTime", 7), 7u);
    EXPECT_EQ(cam_->put_MaxAutoExpoTimeAGain(20000, 200), ZC_S_OK);
    EXPECT_EQ(obj_->BaseImpl::store()->getUInt("AeMaxTime", 7), 20000u);
    // The check works in both directions: a minimum of 30000 is refused against the stored maximum
    // of 20000.
    EXPECT_EQ(cam_->put_MinAutoExpoTimeAGain(30000, 150), ZC_E_INVALIDARG);
}

TEST_F(CameraObject, FiftyHertzRoundsToWholePeriods)
{
    // The result is not checked, because the call may report no change if 1 is already set;
    // reading the value back settles it.
    cam_->put_HZ(1);
    int32_t hz = -1;
    ASSERT_EQ(cam_->get_HZ(&hz), ZC_S_OK);
    ASSERT_EQ(hz, 1);
    struct {
        // Light on 50 Hz mains flickers every 10000 us, and the real time is the nearest multiple
        // of that. 14999 goes down to 10000 and 15000 up to 20000. 100 would round to zero, so it
        // is raised to one period.
        uint32_t set, real;
    } cases[] = {{14999, 10000}, {15000, 20000}, {100, 10000}, {1999999, 2000000}};
    for (const auto& c : cases) {
        ASSERT_EQ(cam_->put_ExpoTime(c.set), ZC_S_OK);
        uint32_t real = 0;
        EXPECT_EQ(cam_->get_RealExpoTime(&real), ZC_S_OK);
        EXPECT_EQ(real, c.real) << c.set;
    }
}

TEST_F(CameraObject, LevelRangeAndWhiteBalance)
{
    // Channel 1 is reversed (200 to 100) and channel 3 is empty (5 to 5), so both are replaced;
    // channels 0 and 2 come back as given.
    uint16_t low[4] = {10, 200, 0, 5}, high[4] = {250, 100, 255, 5};
    EXPECT_EQ(cam_->put_LevelRange(low, high), ZC_S_OK);
    uint16_t lo[4] = {}, hi[4] = {};
    EXPECT_EQ(cam_->get_LevelRange(lo, hi), ZC_S_OK);
    // A channel whose low is not below its high gets the full range.
    EXPECT_EQ((std::vector<uint16_t>(lo, lo + 4)), (std::vector<uint16_t>{10, 0, 0, 0}));
    EXPECT_EQ((std::vector<uint16_t>(hi, hi + 4)), (std::vector<uint16_t>{250, 255, 255, 255}));
    EXPECT_EQ(cam_->put_LevelRangeV2(3, nullptr, low, high), ZC_E_INVALIDARG);
    EXPECT_EQ(cam_->put_LevelRangeV2(0, nullptr, nullptr, high), ZC_E_POINTER);

    EXPECT_EQ(cam_->put_TempTint(1999, 1000), ZC_E_INVALIDARG);
    EXPECT_EQ(cam_->put_TempTint(6500, 2501), ZC_E_INVALIDARG);
    EXPECT_EQ(cam_->put_TempTint(5000, 1200), ZC_S_OK);
    // Setting the same pair again succeeds but reports no change, so callers must not treat every
    // result other than ZC_S_OK as a failure.
    EXPECT_EQ(cam_->put_TempTint(5000, 1200), ZC_S_FALSE);
    int32_t t = 0, n = 0;
    EXPECT_EQ(cam_->get_TempTint(&t, &n), ZC_S_OK);
    EXPECT_EQ(t, 5000);
    EXPECT_EQ(n, 1200);

    // right and bottom are exclusive: 2048 is accepted on a frame 2048 wide, and 2049 is not. The
    // last rectangle has equal left and right, so it is empty and refused.
    RECT r{0, 0, 2048, 1534};
    EXPECT_EQ(cam_->put_AuxRect(&r), ZC_S_OK);
    r.right = 2049;
    EXPECT_EQ(cam_->put_AuxRect(&r), ZC_E_INVALIDARG);
    r = {10, 10, 10, 20};
    EXPECT_EQ(cam_->put_AuxRect(&r), ZC_E_INVALIDARG);
}

TEST(LevelRangeAuto, LowestAndHighestPointsOfTheFourHistograms)
{
    float h[4][256] = {};
    for (auto& c : h) c[128] = 1.0f; // all pixels mid-grey
    for (int i = 0; i < 10; ++i) {
        // The two tails sit in different channels, while channels 0 and 3 have none. The result
        // must therefore take the lowest point over the channels and the highest one, not values
        // from a single histogram.
        h[1][i] = 0.001f;       // one channel with a dark tail: 0.6 % is reached at bin 5
        h[2][255 - i] = 0.001f; // one with a bright tail: reached at bin 250
    }
    uint8_t low = 0, high = 0;
    PlBase::CalcLevelRangeAuto(h, low, high);
    EXPECT_EQ(low, 6);
    // Mirrors the dark side, since 255 - 6 = 249.
    EXPECT_EQ(high, 249);
    float flat[4][256] = {};
    for (auto& c : flat) c[128] = 1.0f;
    PlBase::CalcLevelRangeAuto(flat, low, high);
    // With everything in one bin, both searches stop there, so low equals high.
    EXPECT_EQ(low, 128);
    EXPECT_EQ(high, 128);
}

} // namespace
} // namespace zedra::test
