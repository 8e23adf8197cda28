#pragma once
// A simulated camera of the second library: its device record, its parameter
// values (kept across opens, as a camera keeps them), and its frames: the
// scene (sim/scene) through its own processing, or its test picture under
// the knob "pattern:stripes".

#include "zedranam/zedranam.h"

#include "sim/isp/SimIspPicture.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zedra::nam {

struct Resolution {
    int32_t width;
    int32_t height;
};

class SimCamera {
public:
    explicit SimCamera(int index);

    const ZnDevice& record() const { return m_record; }
    const std::vector<Resolution>& resolutions() const { return m_resolutions; }
    // The resolution that the next open streams at.
    Resolution currentResolution() const;

    // 0 on success; -1 for a parameter the camera lacks, -2 for a value out of range.
    int32_t getPara(uint32_t id, int32_t* value) const;
    int32_t putPara(uint32_t id, int32_t value);

    // Paints frame number n into a bottom-up, padded 24-bit BGR buffer of w x h.
    void render(uint8_t* out, int w, int h, uint32_t n) const;
    // The picture settings its parameters make.
    sim::IspPicture picture() const;

    // With auto exposure on, moves the exposure time so that the picture's
    // mean level (frame: as render made it) comes to the target; the
    // parameter it changed, or 0.
    uint32_t autoExposureStep(const uint8_t* frame, int w, int h);
    // With automatic white balance on, the temperature follows the lamp; the
    // parameter it changed, or 0.
    uint32_t autoWhiteBalanceStep();

private:
    void renderScene(uint8_t* out, int w, int h, uint32_t n) const;
    void renderTestPicture(uint8_t* out, int w, int h, uint32_t n) const;

    int descriptorOf(uint32_t id) const;

    int m_index = 0;
    ZnDevice m_record{};
    std::vector<Resolution> m_resolutions;
    std::array<int32_t, ZN_MAX_PARAMS> m_values{};
};

// Number of simulated cameras that ZEDRA_SIM names with its word "nam:N".
int simCameraCount();

} // namespace zedra::nam
