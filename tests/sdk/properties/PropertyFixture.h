// Fixture of the property tests: a camera on a simulated USB camera of a row,
// opened through the library's open path with options of the test's choosing
// and a settings file of its own.
#pragma once
#include "tests/sdk/stream/StreamTestSupport.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/PlBase.h"
#include "sdk/pipeline/PlEngine.h"
#include <fstream>
#include <string>

namespace zedra::test {

class PropertyTest : public StreamTest {
protected:
    // Opens row's camera (its own driver when it has one) with the options
    // (e.g. "wb=rgb") at resolution res; the stream shows the stripe pattern.
    void openRow(int row, const std::string& options = "", uint32_t res = 0, sim::SimUsbCamera::Options o = {})
    {
        o.folderBase = dir_.string();
        sim_ = std::make_shared<sim::SimUsbCamera>(row, o);
        sim_->stream().setStripes(true);
        port_ = sim::plugUsb(sim_);
        std::ofstream(dir_ / "c.ini") << "";
        const auto list = enumerateDevices(EnumForm::V2);
        ASSERT_FALSE(list.empty());
        const std::string ini = (dir_ / "c.ini").string();
        std::string opts = options.empty() ? "" : ";" + options;
        opts += ";ini=" + ini;
        const std::u16string id = std::u16string(list[0].id) + std::u16string(opts.begin(), opts.end());
        cam_ = openCamera(id.c_str());
        ASSERT_NE(cam_, nullptr);
        base_ = dynamic_cast<BaseImpl*>(cam_);
        ASSERT_NE(base_, nullptr);
        ASSERT_GE(cam_->put_eSize(res), 0);
        w_ = base_->FrameWidth();
        h_ = base_->FrameHeight();
        if (!sim_->sensor()) sim_->stream().setGeometry(w_, h_, 1);
    }
    PlBase& settings() { return *base_->settingsPart(); }
    Implcfg& store() { return *base_->store(); }

    BaseImpl* base_ = nullptr;
};

} // namespace zedra::test
