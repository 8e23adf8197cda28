// The package builder (the maker's side of the package format).
#include "sim/usb/SimFwPackage.h"
#include "platform/crypto/Md5.h"
#include "sdk/usb/FwPackageFormat.h"
#include <algorithm>
#include <cstdio>

namespace zedra::sim {

// Lays the body out as a fixed header block followed directly by the images. A shorter header text
// is padded with zero bytes and a longer one is cut at kHeaderBytes, so the images start at the
// same offset either way.
std::vector<uint8_t> fwPackageBody(const std::string& header, const std::vector<uint8_t>& images)
{
    std::vector<uint8_t> body(fwpkg::kHeaderBytes, 0);
    for (size_t i = 0; i < header.size() && i < body.size(); ++i) body[i] = uint8_t(header[i]);
    body.insert(body.end(), images.begin(), images.end());
    return body;
}

std::vector<uint8_t> fwPackageBody(const FwPackageSpec& spec)
{
    std::string header;
    std::vector<uint8_t> images;
    // Takes the offset before appending, and counts it from the first image byte, not from the
    // body's start. A 100-byte sensor image followed by 50 bytes of firmware gives "0:100" and
    // "100:50".
    const auto place = [&](const std::vector<uint8_t>& image) {
        const std::string where = std::to_string(images.size()) + ":" + std::to_string(image.size());
        images.insert(images.end(), image.begin(), image.end());
        return where;
    };
    if (!spec.models.empty()) {
        header += "MODEL";
        for (const std::string& m : spec.models) header += ":" + m;
        header += "\n";
    }
    if (!spec.hardware.empty()) header += "HARDWARE:" + spec.hardware + "\n";
    if (spec.mpfspi) header += "MPFSPI:1\n";
    if (spec.spi) header += "SPI:1\n";
    if (spec.gige) header += "GIGE:1\n";
    if (spec.iic) header += "IIC:1\n";
    if (!spec.sensor.empty()) header += "SENSOR:" + place(spec.sensor) + "\n";
    if (!spec.firmware.empty()) header += "FIRMWARE:" + spec.firmwareVersion + ":" + place(spec.firmware) + "\n";
    if (!spec.fpga.empty()) header += "FPGA:" + spec.fpgaVersion + ":" + place(spec.fpga) + "\n";
    return fwPackageBody(header, images);
}

// The digest is taken after scrambling, so it covers the bytes as they stand in the file. The body
// comes by value because it is scrambled in place.
std::vector<uint8_t> fwPackageFile(std::vector<uint8_t> body)
{
    fwpkg::scramble(body.data(), body.size());
    const auto digest = plat::md5(body.data(), body.size());
    std::vector<uint8_t> file(digest.size() + body.size());
    std::copy(digest.begin(), digest.end(), file.begin());
    std::copy(body.begin(), body.end(), file.begin() + std::ptrdiff_t(digest.size()));
    return file;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first in the expression so that the file is closed even after a short write.
    // Buffered bytes may fail only here, so the result of the close counts too.
    return std::fclose(f) == 0 && ok;
}

} // namespace zedra::sim
