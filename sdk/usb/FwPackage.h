// A firmware package read from its file: the checked and de-scrambled body,
// the header's model names, hardware range, versions, flags and the place of
// each image (sensor data, firmware, FPGA) in the body.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zedra {

struct FwImage {
    uint32_t offset = 0; // from the end of the header
    uint32_t length = 0; // 0: the package has no such image
};

class FwPackage {
public:
    // Reads, checks (size, digest) and parses the file; false for any fault.
    bool load(const std::string& path);
    // Parses a de-scrambled body, which the package keeps.
    bool parse(const uint8_t* body, size_t length);

    // The image's bytes (valid while the package lives).
    const uint8_t* data(const FwImage& image) const;

    std::vector<uint8_t> body;
    std::vector<std::string> models;
    uint32_t hardwareLow[2] = {}, hardwareHigh[2] = {}; // (major, minor)
    uint32_t firmwareVersion[4] = {};
    FwImage firmware;
    uint32_t fpgaVersion[2] = {};
    FwImage fpga;
    FwImage sensor;
    bool mpfspi = false, gige = false, iic = false, spi = false;
};

} // namespace zedra
