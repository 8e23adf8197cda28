// The lens controller end to end: a camera with an electronic lens (a copy of
// a row with the lens and hardware-event flags) on a simulated camera whose
// lens reports motor moves and a focus value that peaks at one position.
#include "tests/sdk/stream/StreamTestSupport.h"
#include "sdk/core/BaseImpl.h"
#include "sdk/usb/LensTable.h"
#include "platform/sync/Event.h"
#include "platform/time/ClockHold.h"
#include <zedracam.h>
#include <cstring>
#include <functional>
#include <thread>

namespace zedra::test {
namespace {

constexpr uint16_t kLensPid = 0x3E16;
constexpr uint32_t kLensStateOption = 107, kAfModeOption = 37, kAfResultOption = 39;
constexpr uint64_t kGuardMs = 30 * 60 * 1000; // of the manual clock

uint16_t lensRowPid()
{
    static const bool done = [] {
        ModelEntry e = *findModelByPid(usbproto::kVendorId, usbproto::kRowPids[kSmallRow][0]);
        e.pid[0] = kLensPid;
        e.pid[1] = e.pid[2] = 0;
        e.info.flag |= mflag::bit(23) | mflag::kHwEvent;
        e.factory = &GenericCamera::create;
        registerModelRow(e);
        return true;
    }();
    (void)done;
    return kLensPid;
}

class Lens : public StreamTest {
protected:
    void openLens(const sim::SimLens::Params& p = {}, const std::string& options = "")
    {
        sim::SimUsbCamera::Options o;
        o.serial = "ZS0005678";
        o.folderBase = dir_.string();
        o.productId = lensRowPid();
        o.sensorModel = false;
        o.lens = true;
        sim_ = std::make_shared<sim::SimUsbCamera>(kSmallRow, o);
        sim_->stream().setStripes(true);
        lens().set(p);
        port_ = sim::plugUsb(sim_, false);
        std::ofstream(dir_ / "c.ini") << "";
        const auto list = enumerateDevices(EnumForm::V2);
        ASSERT_FALSE(list.empty());
        const std::string ini = (dir_ / "c.ini").string() + options;
        const std::u16string id = std::u16string(list[0].id) + u";ini=" + std::u16string(ini.begin(), ini.end());
        cam_ = openCamera(id.c_str());
        ASSERT_NE(cam_, nullptr);
    }
    // Started, so the hardware-event thread hands the lens reports over.
    // Until that thread reads, the lens cannot hold the clock, and the idle
    // controller's rounds would run it on past the frame reads' time-outs:
    // the clock stands still until then.
    void start()
    {
        plat::ClockHold still;
        still.at(clock_->now());
        ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &events_, nullptr, 0), ZC_S_OK);
        while (!lens().hostReading()) std::this_thread::yield();
    }
    EventLog events_;
    sim::SimLens& lens() { return *sim_->lens(); }
    AFState state()
    {
        AFState s{};
        EXPECT_EQ(cam_->get_AFState(&s), ZC_S_OK);
        return s;
    }
    // Waits until the condition holds, looking again whenever the manual
    // clock has moved on (the controller's own sleeps move it). The guard is
    // counted on that clock too, so a failing wait fails alike on any machine.
    bool waitFor(const std::function<bool()>& done)
    {
        const uint64_t guard = clock_->now() + kGuardMs;
        plat::Event never;
        while (!done()) {
            if (clock_->now() > guard) return false;
            never.wait(1);
        }
        return true;
    }
    // Identifies and calibrates the lens; manual operation after it. The
    // manual loop takes the current position as its target when it begins,
    // so the wait lasts until it runs (it asks for the lens switch each time
    // it stands still; the opening asked once).
    void calibrate()
    {
        ASSERT_EQ(cam_->put_AFMode(0, 0, 0, 0), ZC_S_OK);
        ASSERT_TRUE(waitFor([&] { return state().mode == 1 && state().apertureReady && sent(0x300A) >= 2; }));
    }
    // Runs one search of the mode and waits for its end in manual operation.
    uint32_t searchOnce(uint32_t mode = 2, int32_t fixWd = 0, uint32_t nearLimit = 0, uint32_t farLimit = 0)
    {
        // A search always moves the lens, and ends in manual operation.
        const uint32_t moves = lens().moves();
        EXPECT_EQ(cam_->put_AFMode(mode, fixWd, nearLimit, farLimit), ZC_S_OK);
        EXPECT_TRUE(waitFor([&] {
            const AFState s = state();
            return lens().moves() > moves && s.mode == 1 && s.result != 8;
        }));
        return state().result;
    }
    // How often the lens got the command.
    size_t sent(uint16_t reg)
    {
        size_t n = 0;
        for (auto [r, v] : lens().commands()) n += r == reg;
        return n;
    }
};

TEST_F(Lens, NewControllerIdlesUntilAModeIsSetThenIdentifiesAndCalibrates)
{
    openLens();
    start();
    EXPECT_EQ(state().mode, 5u);
    clock_->advance(2000);
    EXPECT_TRUE(lens().commands().empty());
    int32_t v = 0;
    EXPECT_EQ(cam_->get_Option(kAfModeOption, &v), ZC_S_OK);
    EXPECT_EQ(v, 5);

    calibrate();
    LensInfo info{};
    ASSERT_EQ(cam_->get_LensInfo(&info), ZC_S_OK);
    EXPECT_EQ(info.lensId, 4146);
    ASSERT_NE(info.lensName, nullptr);
    EXPECT_STREQ(info.lensName, "Canon EF-S 18-55mm f/3.5-5.6 IS STM");
    EXPECT_EQ(info.focalLengthMin, 18);
    EXPECT_EQ(info.focalLengthMax, 55);
    EXPECT_EQ(info.focusNear, 0);
    const sim::SimLens::Params p = lens().params();
    EXPECT_EQ(info.focusFar, p.farStop - p.nearStop);
    EXPECT_EQ(info.focusCur, lens().position());
    EXPECT_EQ(info.apertureWidest, 29);
    EXPECT_EQ(info.apertureNarrowest, 72);
    EXPECT_EQ(info.apertureCur, 29);
    // Widest 29 ("2.5") to narrowest 72 ("16") in third stops.
    ASSERT_EQ(info.apertureCount, 17u);
    EXPECT_STREQ(info.apertureNames[0], "2.5");
    EXPECT_STREQ(info.apertureNames[16], "16");
    EXPECT_TRUE(sent(0x3013) && sent(0x3014) && sent(0x3003));
}

// Codes between the known third stops: the list runs from the known code
// below the widest to the one above the narrowest, with the ends replaced by
// the lens's own codes.
TEST_F(Lens, ApertureListFollowsTheLensCodes)
{
    sim::SimLens::Params p;
    p.widest = 30;
    p.narrowest = 70;
    openLens(p);
    start();
    calibrate();
    LensInfo info{};
    ASSERT_EQ(cam_->get_LensInfo(&info), ZC_S_OK);
    ASSERT_EQ(info.apertureCount, 17u);
    EXPECT_STREQ(info.apertureNames[0], "2.5");
    EXPECT_STREQ(info.apertureNames[16], "16");

    // Index 3 of that list (code 37, "3.5"): the lens closes by the difference.
    ASSERT_EQ(cam_->put_AFAperture(3), ZC_S_OK);
    ASSERT_TRUE(waitFor([&] {
        LensInfo i{};
        cam_->get_LensInfo(&i);
        return i.apertureCur == 37;
    }));
    EXPECT_TRUE(sent(0x3012));
}

TEST_F(Lens, RegionIsCheckedAndReachesTheCamera)
{
    openLens();
    int32_t w = 0, h = 0;
    ASSERT_GE(cam_->get_FinalSize(&w, &h), 0);
    EXPECT_EQ(cam_->put_AFRoi(0, 0, 4, 4), ZC_E_INVALIDARG);
    EXPECT_EQ(cam_->put_AFRoi(uint32_t(w) - 8, 0, 16, 16), ZC_E_INVALIDARG);
    ASSERT_EQ(cam_->put_AFRoi(40, 20, 64, 32), ZC_S_OK);
    EXPECT_EQ(sim_->reg(0x3031), 10);
    EXPECT_EQ(sim_->reg(0x3032), uint16_t(h - 20 - 32));
    EXPECT_EQ(sim_->reg(0x3033), 16);
    EXPECT_EQ(sim_->reg(0x3034), 32);
    uint32_t x = 0, y = 0, rw = 0, rh = 0;
    ASSERT_EQ(cam_->get_AFRoi(&x, &y, &rw, &rh), ZC_S_OK);
    EXPECT_EQ(x, 40u);
    EXPECT_EQ(y, 20u);
    EXPECT_EQ(rw, 64u);
    EXPECT_EQ(rh, 32u);
    EXPECT_EQ(cam_->put_AFRoi(0, 0, 0, 77), ZC_S_OK); // the automatic region
    EXPECT_EQ(cam_->put_AFMode(5, 0, 0, 0), ZC_E_INVALIDARG);
    EXPECT_EQ(cam_->put_Option(kAfModeOption, 9), ZC_E_INVALIDARG);
}

TEST_F(Lens, CamerasWithoutTheLensOrWithItDisabledHaveNoController)
{
    openLens({}, ";disableaf=1");
    LensInfo info{};
    EXPECT_EQ(cam_->get_LensInfo(&info), ZC_E_NOTIMPL);
    EXPECT_EQ(cam_->put_AFMode(0, 0, 0, 0), ZC_E_NOTIMPL);
    EXPECT_EQ(cam_->put_Option(kLensStateOption, 1), ZC_E_UNEXPECTED);
    cam_->close();
    cam_ = nullptr;
    sim::unplugAll();
    open(kSmallRow);
    EXPECT_EQ(cam_->get_LensInfo(&info), ZC_E_NOTIMPL);
    EXPECT_EQ(cam_->put_Option(kLensStateOption, 1), ZC_E_NOTIMPL);
    EXPECT_EQ(cam_->get_Option(kAfResultOption, nullptr), ZC_E_NOTIMPL);
}

TEST_F(Lens, ManualOperationFollowsTheTarget)
{
    openLens();
    start();
    calibrate();
    ASSERT_EQ(cam_->put_AFFMPos(800), ZC_S_OK);
    ASSERT_TRUE(waitFor([&] { return lens().position() == 800; }));
    ASSERT_TRUE(waitFor([&] {
        LensInfo i{};
        cam_->get_LensInfo(&i);
        return i.focusCur == 800 && i.focusTarget == 800;
    }));
}

TEST_F(Lens, SingleSearchFindsThePeak)
{
    sim::SimLens::Params p;
    p.peak = 1700;
    openLens(p);
    start();
    calibrate();
    EXPECT_EQ(searchOnce(2), 1u);
    EXPECT_NEAR(lens().fromNearStop(), 1700, 60);
    int32_t v = 0;
    ASSERT_EQ(cam_->get_Option(kAfResultOption, &v), ZC_S_OK);
    EXPECT_EQ(v, 1);
}

// Without a peak the sweep's best stays where it began, at the near end: the
// search reports the peak at the near bound, never "in focus".
TEST_F(Lens, FlatFocusValuesAreNotReportedInFocus)
{
    sim::SimLens::Params p;
    p.flat = true;
    openLens(p);
    start();
    calibrate();
    EXPECT_EQ(searchOnce(2), 3u);
    EXPECT_EQ(state().mode, 1u);
    EXPECT_LE(lens().fromNearStop(), 40);
}

// With a fixed working distance the curve of the lens at its focal length
// bounds the search: 26 to 100 are positions 287 to 1086 at 18 mm.
TEST_F(Lens, FixedWorkingDistanceBoundsTheSearchByTheFocusCurve)
{
    const LensEntry* e = findLens(4146);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->curves[0].position(26), 287);
    EXPECT_EQ(e->curves[0].position(100), 1086);
    EXPECT_EQ(e->curves[0].position(183), 1155);
    EXPECT_EQ(e->curves.size(), 34u);

    sim::SimLens::Params p;
    p.peak = 700;
    openLens(p);
    start();
    calibrate();
    EXPECT_EQ(searchOnce(2, 1, 26, 100), 1u);
    EXPECT_NEAR(lens().fromNearStop(), 700, 60);

    // A peak beyond the far bound: the search stays inside and ends at its far edge.
    p.peak = 1600;
    lens().set(p);
    EXPECT_NE(searchOnce(2, 1, 26, 100), 2u);
    EXPECT_NEAR(lens().fromNearStop(), 1086, 40);
}

// Continuous focus: after the search the monitor watches the focus value and
// searches again when the scene's focus moves the peak.
TEST_F(Lens, MonitorSearchesAgainWhenTheSceneChanges)
{
    sim::SimLens::Params p;
    p.peak = 1200;
    openLens(p);
    start();
    calibrate();
    ASSERT_EQ(cam_->put_AFMode(3, 0, 0, 0), ZC_S_OK);
    ASSERT_TRUE(waitFor([&] { return state().result == 1; }));
    EXPECT_NEAR(lens().fromNearStop(), 1200, 60);
    const uint32_t moves = lens().moves();
    // The scene changes once the monitor watches (it asks for the lens switch
    // every round): the search takes its reference value after the result.
    const size_t asked = sent(0x300A);
    ASSERT_TRUE(waitFor([&] { return sent(0x300A) > asked; }));

    p.peak = 1800;
    lens().set(p);
    ASSERT_TRUE(waitFor([&] { return lens().moves() > moves + 3 && state().result == 1; }));
    ASSERT_TRUE(waitFor([&] { return std::abs(lens().fromNearStop() - 1800) <= 60; }));
    EXPECT_EQ(state().mode, 3u);
    ASSERT_EQ(cam_->put_AFMode(1, 0, 0, 0), ZC_S_OK);
    EXPECT_TRUE(waitFor([&] { return state().mode == 1; }));
}

// Option 107 keeps the aperture index and target in EEPROM; a record of
// another lens is refused.
TEST_F(Lens, LensStateIsSavedAndRestoredForTheSameLensOnly)
{
    openLens();
    start();
    calibrate();
    ASSERT_EQ(cam_->put_AFFMPos(900), ZC_S_OK);
    ASSERT_TRUE(waitFor([&] { return lens().position() == 900; }));
    ASSERT_GE(cam_->put_Option(kLensStateOption, 1), 0);
    ASSERT_EQ(cam_->put_AFFMPos(300), ZC_S_OK);
    ASSERT_TRUE(waitFor([&] { return lens().position() == 300; }));
    ASSERT_EQ(cam_->put_Option(kLensStateOption, 0), ZC_S_OK);
    ASSERT_TRUE(waitFor([&] { return lens().position() == 900; }));

    sim_->setEeprom(106 + 2, {0x34, 0x12}); // the record's lens id, another lens
    EXPECT_EQ(cam_->put_Option(kLensStateOption, 0), HRESULT(0x80070017));
}


TEST(LensTable, NamesAndTerminator)
{
    EXPECT_STREQ(lensNameById(241), "Canon EF 50mm f/1.2L USM");
    EXPECT_EQ(lensNameById(1), nullptr);
    EXPECT_EQ(lensTable().size(), 24u);
    EXPECT_EQ(lensTable().back().id, 0);
    const LensEntry* e = findLens(36912);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->curves.size(), 49u);
    EXPECT_EQ(e->curves.back().focalLength, 135u);
    EXPECT_EQ(e->curves.back().c[6], -4977.6);
}

} // namespace
} // namespace zedra::test
