// Fixture of the option tests on a streaming camera opened through the flat
// interface (so the handle is registered as a host's would be).
#pragma once
#include "tests/support/GenericRow.h"
#include "OptionsTestSupport.h"

namespace zedra::test {

class OptionStreamTest : public OptionsTest {
protected:
    void TearDown() override
    {
        if (h_) {
            Zedracam_Stop(h_);
            Zedracam_Close(h_);
        }
        h_ = nullptr;
        OptionsTest::TearDown();
    }

    // Opens the plugged camera through the exports (so the handle is registered).
    // generic: a sensorless copy of the row that opens as the generic camera,
    // whose frames follow the geometry the test sets.
    void openExport(int row, bool generic = false)
    {
        sim::SimUsbCamera::Options o;
        o.folderBase = dir_.string();
        if (generic) {
            o.productId = genericPid(row);
            o.sensorModel = false;
        }
        sim_ = std::make_shared<sim::SimUsbCamera>(row, o);
        sim::plugUsb(sim_);
        std::ofstream(ini()) << "";
        const auto list = enumerateDevices(EnumForm::V2);
        ASSERT_FALSE(list.empty());
        const std::string path = ini().string();
        const std::u16string id = std::u16string(list[0].id) + u";ini=" + std::u16string(path.begin(), path.end());
        h_ = Zedracam_Open(id.c_str());
        ASSERT_NE(h_, nullptr);
        const int32_t n = Zedracam_get_ResolutionNumber(h_);
        ASSERT_GE(Zedracam_put_eSize(h_, uint32_t(n - 1)), 0);
        ASSERT_GE(Zedracam_get_Size(h_, &w_, &hh_), 0);
        sim_->stream().setGeometry(uint32_t(w_), uint32_t(hh_), 1);
        buf_.resize(size_t(w_) * size_t(hh_) * 4);
    }

    HRESULT waitFrame(FrameInfoV4* info)
    {
        return Zedracam_WaitImageV4(h_, kWaitMs, buf_.data(), 0, 24, 0, info);
    }

    int32_t option(uint32_t id)
    {
        int32_t v = 0;
        EXPECT_EQ(Zedracam_get_Option(h_, id, &v), ZC_S_OK);
        return v;
    }

    HZedracam h_ = nullptr;
    int32_t w_ = 0, hh_ = 0;
    std::vector<uint8_t> buf_;
};

inline void ignoreEvent(uint32_t, void*) {}

} // namespace zedra::test
