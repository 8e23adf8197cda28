// Camera presets end to end on a simulated camera: save, list, update,
// replace and apply through IPreset, the list kept in every configuration
// medium across close and reopen, and applied presets reaching the frames.
#include "tests/sdk/stream/StreamTestSupport.h"
#include "sdk/core/Guid.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/IPreset.h"
#include "sdk/core/OptionIds.h"
#include "sdk/core/PlBase.h"
#include "sdk/pipeline/PlEngine.h"
#include <zedracam.h>
#include <cstring>

namespace zedra::test {
namespace {

constexpr size_t kSaturation = 256 + offsetof(PlSetting, saturation);
constexpr size_t kGamma = 256 + offsetof(PlSetting, gamma);

using Entry = std::array<uint8_t, kPresetEntrySize>;

std::u16string nameOf(const Entry& e)
{
    std::u16string s;
    for (size_t i = 0; i < 128 && (e[2 * i] | e[2 * i + 1]); ++i) s.push_back(char16_t(e[2 * i] | e[2 * i + 1] << 8));
    return s;
}
void setName(Entry& e, const std::u16string& name)
{
    std::memset(e.data(), 0, 256);
    for (size_t i = 0; i < name.size(); ++i) {
        e[2 * i] = uint8_t(name[i]);
        e[2 * i + 1] = uint8_t(name[i] >> 8);
    }
}
int32_t at32(const Entry& e, size_t at)
{
    int32_t v;
    std::memcpy(&v, e.data() + at, 4);
    return v;
}
void put32(Entry& e, size_t at, int32_t v) { std::memcpy(e.data() + at, &v, 4); }

class Presets : public StreamTest {
protected:
    // Opens the simulated camera with these store options after its id.
    void openWith(const std::u16string& options)
    {
        if (!sim_) {
            sim_ = makeSim(9, "ZS0005555", genericPid(9));
            port_ = sim::plugUsb(sim_, false);
        }
        const auto list = enumerateDevices(EnumForm::V2);
        ASSERT_FALSE(list.empty());
        cam_ = openCamera((std::u16string(list[0].id) + u";" + options).c_str());
        ASSERT_NE(cam_, nullptr);
        obj_ = dynamic_cast<GenericCamera*>(cam_);
        ASSERT_NE(obj_, nullptr);
        void* p = nullptr;
        ASSERT_EQ(cam_->QueryInterface(IID_IPreset, &p), ZC_S_OK);
        preset_ = static_cast<IPreset*>(p);
    }
    // A settings file of the test's own, empty at first.
    std::u16string iniOption()
    {
        const std::string ini = (dir_ / "c.ini").string();
        std::ofstream(ini) << "";
        return u"ini=" + std::u16string(ini.begin(), ini.end());
    }
    void closeCam()
    {
        cam_->close();
        cam_ = nullptr;
        obj_ = nullptr;
        preset_ = nullptr;
    }
    Entry entry(int32_t i)
    {
        Entry e;
        EXPECT_EQ(preset_->get_Preset(i, e.data()), ZC_S_OK);
        return e;
    }
    int32_t engineSaturation() { return obj_->engine8() ? obj_->engine8()->setting.saturation : obj_->engine16()->setting.saturation; }
    std::u16string currentName()
    {
        zwchar buf[130] = {};
        EXPECT_EQ(preset_->get_CurrentName(buf), ZC_S_OK);
        return std::u16string(reinterpret_cast<const char16_t*>(buf));
    }

    IPreset* preset_ = nullptr;
};

TEST_F(Presets, SaveListUpdateReplaceAndApply)
{
    openWith(iniOption());
    uint32_t defaultTime = 0;
    ASSERT_GE(cam_->get_ExpoTime(&defaultTime), 0);
    EXPECT_EQ(preset_->get_Count(), 0);
    EXPECT_EQ(currentName(), u"");

    ASSERT_GE(cam_->put_ExpoTime(12345), 0);
    EXPECT_EQ(preset_->SavePreset(u"day"), 0);
    EXPECT_EQ(preset_->SavePreset(u"day"), -3) << "a name already in the list";
    EXPECT_EQ(preset_->SavePreset(u""), -2);
    EXPECT_EQ(preset_->SavePreset(std::u16string(128, u'x').c_str()), ZC_E_INVALIDARG) << "no room for the name";
    ASSERT_GE(cam_->put_ExpoTime(54321), 0);
    EXPECT_EQ(preset_->SavePreset(u"Day"), 0) << "names compare with case";
    EXPECT_EQ(preset_->get_Count(), 2);
    EXPECT_EQ(currentName(), u"Day");
    EXPECT_EQ(nameOf(entry(0)), u"day");
    EXPECT_EQ(at32(entry(0), 264), 12345) << "the exposure time in the record";
    EXPECT_EQ(at32(entry(1), 264), 54321);
    Entry zeros{};
    EXPECT_EQ(entry(2), zeros) << "past the end: zero bytes";
    EXPECT_EQ(entry(-1), zeros);

    // Applying brings the settings back.
    ASSERT_EQ(preset_->ApplyPreset(0), ZC_S_OK);
    uint32_t t = 0;
    ASSERT_GE(cam_->get_ExpoTime(&t), 0);
    EXPECT_EQ(t, 12345u);
    EXPECT_EQ(currentName(), u"day");
    EXPECT_EQ(preset_->ApplyPreset(2), -1);
    EXPECT_EQ(preset_->ApplyPreset(-2), -1);

    // Update keeps the name and takes the settings of now.
    ASSERT_GE(cam_->put_ExpoTime(777), 0);
    EXPECT_EQ(preset_->UpdatePreset(1), 0);
    EXPECT_EQ(nameOf(entry(1)), u"Day");
    EXPECT_EQ(at32(entry(1), 264), 777);
    EXPECT_EQ(preset_->UpdatePreset(2), -1);

    // Replacing the whole list deletes a preset; a record out of range is
    // brought into range when it is applied.
    Entry keep = entry(1), odd = entry(0);
    setName(odd, u"odd");
    put32(odd, kGamma, 500);
    const Entry both[2] = {keep, odd};
    EXPECT_EQ(preset_->SetAll(both, 2), 0);
    EXPECT_EQ(preset_->get_Count(), 2);
    EXPECT_EQ(nameOf(entry(0)), u"Day");
    ASSERT_EQ(preset_->ApplyPreset(1), ZC_S_OK);
    EXPECT_EQ(obj_->engine8() ? obj_->engine8()->setting.gamma : obj_->engine16()->setting.gamma, 180);
    EXPECT_EQ(preset_->SetAll(nullptr, 1), ZC_E_POINTER);
    EXPECT_EQ(preset_->get_Count(), 2) << "a refused replacement keeps the list";

    // The defaults: a record of its own, not one of the list.
    ASSERT_EQ(preset_->ApplyPreset(-1), ZC_S_OK);
    ASSERT_GE(cam_->get_ExpoTime(&t), 0);
    EXPECT_EQ(t, defaultTime);
    EXPECT_EQ(currentName(), u"default");
    EXPECT_EQ(preset_->SetAll(nullptr, 0), 0);
    EXPECT_EQ(preset_->get_Count(), 0);
    EXPECT_EQ(obj_->BaseImpl::store()->getBlob("pgt").size(), 0u) << "an empty list is an empty blob";
}

// The list reaches the store's medium when the store is written back and is
// there again after close and reopen, whichever medium the store uses.
TEST_F(Presets, SurviveCloseAndReopenInEveryMedium)
{
    const std::string json = (dir_ / "c.json").string();
    std::ofstream(json) << "{}";
    const std::u16string media[] = {
        iniOption(),
        u"json=" + std::u16string(json.begin(), json.end()),
        u"registry",
        u"eeprom=1024",
    };
    for (const std::u16string& m : media) {
        SCOPED_TRACE(std::string(m.begin(), m.end()));
        openWith(m);
        const int32_t before = preset_->get_Count();
        ASSERT_GE(cam_->put_ExpoTime(4321), 0);
        ASSERT_EQ(preset_->SavePreset(u"kept"), 0);
        ASSERT_GE(cam_->put_Option(opt::kDumpCfg, -1), 0);
        closeCam();
        openWith(m);
        ASSERT_EQ(preset_->get_Count(), before + 1);
        EXPECT_EQ(nameOf(entry(0)), u"kept");
        EXPECT_EQ(at32(entry(0), 264), 4321);
        ASSERT_EQ(preset_->SetAll(nullptr, 0), 0); // the next medium starts empty
        ASSERT_GE(cam_->put_Option(opt::kDumpCfg, -1), 0);
        closeCam();
    }
}

// While streaming, an applied preset changes the frames that follow; a
// preset that cannot be applied leaves the stream running as it was.
TEST_F(Presets, ApplyingChangesTheNextFrames)
{
    openWith(iniOption());
    const int32_t n = cam_->get_ResolutionNumber();
    ASSERT_GE(cam_->put_eSize(uint32_t(n - 1)), 0);
    w_ = obj_->FrameWidth();
    h_ = obj_->FrameHeight();
    sim_->stream().setGeometry(w_, h_, 1);

    ASSERT_EQ(preset_->SavePreset(u"colour"), 0);
    Entry gray = entry(0);
    setName(gray, u"gray");
    put32(gray, kSaturation, 0);
    const Entry both[2] = {entry(0), gray};
    ASSERT_EQ(preset_->SetAll(both, 2), 0);

    EventLog log;
    const auto stopFirst = stopOnExit();
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    std::vector<uint8_t> buf(size_t(w_) * h_ * 3);
    // The second frame pulled after a change was made entirely after it: the
    // one the pipeline may be working on is the first.
    auto frameAfterChange = [&] {
        FrameInfo info{};
        cam_->Flush();
        for (int i = 0; i < 2; ++i) EXPECT_EQ(cam_->WaitImage(kWaitMs, buf.data(), 24, 0, &info), ZC_S_OK);
        return info;
    };
    auto grayPixels = [&] {
        size_t gray = 0;
        for (size_t i = 0; i + 2 < buf.size(); i += 3) gray += buf[i] == buf[i + 1] && buf[i + 1] == buf[i + 2];
        return gray;
    };
    const size_t pixels = size_t(w_) * h_;

    frameAfterChange();
    ASSERT_LT(grayPixels(), pixels) << "the colour preset's frames have colour";
    ASSERT_EQ(preset_->ApplyPreset(1), ZC_S_OK);
    EXPECT_EQ(engineSaturation(), 0);
    frameAfterChange();
    EXPECT_EQ(grayPixels(), pixels) << "saturation 0: every pixel gray";
    ASSERT_EQ(preset_->ApplyPreset(0), ZC_S_OK);
    frameAfterChange();
    EXPECT_LT(grayPixels(), pixels);

    // Refused presets: nothing stops, frames keep coming.
    EXPECT_EQ(preset_->ApplyPreset(7), -1);
    Entry unnamed = entry(1);
    setName(unnamed, u"");
    const Entry withUnnamed[3] = {entry(0), entry(1), unnamed};
    ASSERT_EQ(preset_->SetAll(withUnnamed, 3), 0);
    EXPECT_EQ(preset_->ApplyPreset(2), -1) << "an unnamed record is unusable";
    EXPECT_TRUE(obj_->BaseImpl::started());
    frameAfterChange();
    EXPECT_LT(grayPixels(), pixels) << "the camera runs with the settings it had";

    // A preset of another binning restarts the threads in place: the frames
    // that follow are binned.
    Entry binned = entry(0);
    setName(binned, u"binned");
    binned[453] = 2;
    const Entry withBinned[3] = {entry(0), entry(1), binned};
    ASSERT_EQ(preset_->SetAll(withBinned, 3), 0);
    ASSERT_EQ(preset_->ApplyPreset(2), ZC_S_OK);
    EXPECT_TRUE(obj_->BaseImpl::started());
    int32_t fw = 0, fh = 0;
    ASSERT_EQ(cam_->get_FinalSize(&fw, &fh), ZC_S_OK);
    EXPECT_EQ(uint32_t(fw), (w_ / 2) & ~1u);
    const FrameInfo binnedInfo = frameAfterChange();
    EXPECT_EQ(binnedInfo.width, uint32_t(fw));
    EXPECT_EQ(binnedInfo.height, uint32_t(fh));

    // The defaults at another resolution restart the stream at the default one.
    const uint8_t def = obj_->defaultResolution();
    ASSERT_NE(obj_->resolution, def);
    int32_t dw = 0, dh = 0;
    ASSERT_EQ(cam_->get_Resolution(def, &dw, &dh), ZC_S_OK);
    sim_->stream().setGeometry(uint32_t(dw), uint32_t(dh), 1);
    ASSERT_EQ(preset_->ApplyPreset(-1), ZC_S_OK);
    EXPECT_TRUE(obj_->BaseImpl::started());
    EXPECT_EQ(obj_->resolution, def);
    buf.assign(size_t(dw) * dh * 3, 0);
    FrameInfo info{};
    ASSERT_EQ(cam_->WaitImage(kWaitMs, buf.data(), 24, 0, &info), ZC_S_OK);
    EXPECT_EQ(info.width, uint32_t(dw));
    EXPECT_EQ(info.height, uint32_t(dh));
}

} // namespace
} // namespace zedra::test
