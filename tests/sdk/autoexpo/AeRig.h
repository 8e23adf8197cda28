// A small camera for the auto-exposure tests: brightness proportional to
// exposure time × gain, clipping at full scale, wired to an engine whose
// exposure-apply callback sets the camera.
#pragma once
#include "sdk/pipeline/FrameExposure.h"
#include "sdk/pipeline/PlAutoExposure.h"
#include "sdk/pipeline/PlGrabSteps.h"
#include "tests/sdk/pipeline/PipelineTestSupport.h"

#include <zedracam.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace zedra::test {

template <typename T = uint8_t>
struct AeRig {
    static constexpr int W = 40, H = 30;
    PlModelInfo model = colourModel();
    EnginePtr<T> e;
    double k = 0.01;                 // brightness (0..255) per microsecond at gain 100
    uint32_t camTime = 0;            // what the camera exposes with
    uint16_t camGain = 0;
    std::vector<uint32_t> events;
    std::vector<std::pair<uint32_t, uint16_t>> applied;
    std::vector<uint32_t> asked;     // times handed to the device's query
    std::function<uint32_t(uint32_t)> actual = [](uint32_t t) { return t; };

    explicit AeRig(uint8_t policy = 0, uint8_t hz50 = 2, uint32_t mode = 1, uint8_t pixelFormat = 0) {
        PlParam p = makeParam(&model, nullptr, W, H);
        p.pixelFormat = pixelFormat;
        p.callbacks.eventNotify = [this](uint32_t c) { events.push_back(c); };
        p.callbacks.exposureApply = [this](uint16_t g) {
            camTime = e->setting.expoTime;
            camGain = g;
            applied.emplace_back(camTime, g);
            return int32_t(0);
        };
        p.callbacks.actualExposureTime = [this](uint32_t t) {
            asked.push_back(t);
            return actual(t);
        };
        e = newEngine<T>(p);
        PL_SetAutoExpoRange(e.get(), 1'000'000, 100, 1000, 100);
        auto& s = e->setting;
        s.aeMode = mode;
        s.aePolicy = policy;
        s.hz50 = hz50;
        s.aeTarget = 120;
        e->aeThreshold = s.aeThreshold; // as loading the settings does
        s.expoTime = e->lastTime = 1000;
        s.gain = e->lastGain = 100;
        camTime = 1000;
        camGain = 100;
    }

    int sceneBrightness() const { return int(std::min(255.0, k * camTime * camGain / 100.0 + 1e-6)); }
    int64_t product() const { return int64_t(camTime) * camGain; }

    // One frame as the camera took it; showSettings false leaves the frame's
    // exposure fields empty, as a frame still on its way from before a change.
    void frame(bool showSettings = true) {
        const int b = sceneBrightness();
        const T v = sizeof(T) == 1 ? T(b) : T(b * 16); // the 16-bit rig runs 12-bit samples
        std::vector<T> px(size_t(W) * H, v);
        FrameInfo fi{};
        if (showSettings) setFrameExposure(fi, camTime, camGain);
        PL_AutoExposure(e.get(), px.data(), nullptr, &fi);
    }
    void run(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    bool nearTarget() const { return std::abs(sceneBrightness() - int(e->setting.aeTarget)) < 5; }
    size_t count(uint32_t ev) const { return size_t(std::count(events.begin(), events.end(), ev)); }
};

} // namespace zedra::test
