// Builds a firmware package for Zedracam_Update from image files, as the
// maker's packaging tool would (format: docs/firmware.md). For tests and trials
// with the simulated cameras.
//   zedra-fwpack OUT --model NAME[,NAME...] [--hardware 1.0:2.9]
//                [--firmware VERSION FILE] [--fpga VERSION FILE] [--sensor FILE]
//                [--mpfspi] [--spi] [--gige] [--iic]
#include "sim/usb/SimFwPackage.h"
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns command-line options and image files into one firmware package on disk. The options are
// gathered into a spec, from which the package body is built, wrapped into file form and written
// to the path in the first argument. Nothing is written until the whole command line has been
// accepted and a model named. The exit code is 2 for wrong usage, 1 for a file that cannot be read
// or written, and 0 on success.
bool readFile(const char* path, std::vector<uint8_t>& out)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    // An empty file counts as unreadable, so an image option cannot add an empty image.
    return !out.empty();
}

int usage()
{
    std::fprintf(stderr, "usage: zedra-fwpack OUT --model NAME[,NAME...] [--hardware LO:HI] [--firmware VERSION FILE]\n"
                         "                    [--fpga VERSION FILE] [--sensor FILE] [--mpfspi] [--spi] [--gige] [--iic]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return usage();
    zedra::sim::FwPackageSpec spec;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // True when n more arguments follow: with argc 5 and --firmware at index 3, 3 + 2 is not
        // below 5, so the option falls through to the usage text.
        const auto need = [&](int n) { return i + n < argc; };
        if (a == "--model" && need(1)) {
            std::stringstream names(argv[++i]);
            // Names are appended, so "A,B" gives two models and a repeated --model adds to them.
            for (std::string m; std::getline(names, m, ',');) spec.models.push_back(m);
        } else if (a == "--hardware" && need(1)) {
            spec.hardware = argv[++i];
        } else if ((a == "--firmware" || a == "--fpga") && need(2)) {
            (a == "--firmware" ? spec.firmwareVersion : spec.fpgaVersion) = argv[++i];
            // The version was taken just before, so i now moves to the file name, which the error
            // message then prints.
            if (!readFile(argv[++i], a == "--firmware" ? spec.firmware : spec.fpga)) {
                std::fprintf(stderr, "zedra-fwpack: cannot read %s\n", argv[i]);
                return 1;
            }
        } else if (a == "--sensor" && need(1)) {
            if (!readFile(argv[++i], spec.sensor)) {
                std::fprintf(stderr, "zedra-fwpack: cannot read %s\n", argv[i]);
                return 1;
            }
        } else if (a == "--mpfspi" || a == "--spi" || a == "--gige" || a == "--iic") {
            (a == "--mpfspi" ? spec.mpfspi : a == "--spi" ? spec.spi : a == "--gige" ? spec.gige : spec.iic) = true;
        } else {
            return usage();
        }
    }
    if (spec.models.empty()) return usage();
    if (!zedra::sim::writeFile(argv[1], zedra::sim::fwPackageFile(zedra::sim::fwPackageBody(spec)))) {
        std::fprintf(stderr, "zedra-fwpack: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
