// One scene serves every simulated device of the process: devices rendering
// at once, sharing and evicting tiles, get the bytes each would get alone.
#include "sim/scene/Scene.h"
#include "sim/scene/SensorRender.h"
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace zedra::sim::scene;

namespace {

TEST(SceneSharing, DevicesRenderingAtOnceGetWhatEachGetsAlone)
{
    // Four devices with overlapping views and focus positions, a cache too
    // small for all their tiles.
    struct Device {
        View view;
        SensorFrame frame;
        std::vector<uint8_t> alone, shared;
    };
    std::vector<Device> devices(4);
    for (size_t i = 0; i < devices.size(); ++i) {
        Device& d = devices[i];
        d.view.stageX = 7000 + 150.0 * i;
        d.view.stageY = 8000 - 90.0 * i;
        d.view.focusUm = i % 2 ? 3.5 : 0;
        d.frame.width = d.frame.sensorWidth = 320;
        d.frame.height = d.frame.sensorHeight = 240;
        d.frame.cfa = int(i) - 1;
        d.frame.seed = i;
        d.alone.resize(frameBytes(d.frame));
        d.shared.resize(d.alone.size());
        Scene own(5);
        ASSERT_TRUE(renderFrame(own, d.view, d.frame, SensorModel{}, d.alone.data()));
    }
    Scene shared(5, size_t(4) << 20);
    std::vector<std::thread> threads;
    for (Device& d : devices)
        threads.emplace_back([&shared, &d] {
            for (int n = 0; n < 2; ++n) renderFrame(shared, d.view, d.frame, SensorModel{}, d.shared.data());
        });
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < devices.size(); ++i) EXPECT_EQ(devices[i].shared, devices[i].alone) << "device " << i;
}

} // namespace
