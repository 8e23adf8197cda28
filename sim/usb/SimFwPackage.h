// Builds firmware package files as the maker's packaging tool does: a header
// text naming models, hardware range, versions, flags and images, the images
// after it, the body scrambled and an MD5 digest in front. For tests and the
// zedra-fwpack tool; the library only reads packages.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zedra::sim {

struct FwPackageSpec {
    std::vector<std::string> models;  // one MODEL line; "*" fits every camera
    std::string hardware;             // "1.0:2.9" for a HARDWARE line; empty: none
    std::string firmwareVersion = "1.0.0";
    std::vector<uint8_t> firmware;    // empty: no FIRMWARE line
    std::string fpgaVersion = "1.0";
    std::vector<uint8_t> fpga;
    std::vector<uint8_t> sensor;
    bool mpfspi = false, spi = false, gige = false, iic = false;
};

// The header text and images laid out as a package body (not yet scrambled).
std::vector<uint8_t> fwPackageBody(const FwPackageSpec& spec);
// A body with its own header text: images are appended after the 1024 header bytes.
std::vector<uint8_t> fwPackageBody(const std::string& header, const std::vector<uint8_t>& images);
// The file: digest + scrambled body.
std::vector<uint8_t> fwPackageFile(std::vector<uint8_t> body);
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace zedra::sim
