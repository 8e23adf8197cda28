// Writes one frame of the simulated scene to a PNG file, as a camera with its
// own colour processor (RGB), a monochrome camera or a raw colour-filter
// mosaic would send it. For the docs and for looking at the slide.
//
//   zedra-scene out.png [--width 2048] [--height 1536] [--x 8192] [--y 8192]
//       [--zoom 1] [--bin 1] [--focus 0] [--exposure 10000] [--gain 1]
//       [--light 1] [--cct 5000] [--seed 1] [--frame 0] [--noise on|off]
//       [--kind rgb|mono|bayer] [--target] [--cast] [--linear]
//
// RGB frames are white-balanced on clear glass unless --cast keeps the
// camera's colour cast, and written sRGB-encoded unless --linear.
#include "sim/scene/Scene.h"
#include "sim/scene/SensorRender.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <png.h>
#include <string>
#include <vector>

using namespace zedra::sim::scene;

namespace {

// Returns 2 so that main can end with "return usage()"; a failed render or write ends with 1
// instead.
int usage()
{
    std::fprintf(stderr,
                 "usage: zedra-scene OUT.png [--width N] [--height N] [--x X] [--y Y] [--zoom F] [--bin N]\n"
                 "       [--focus UM] [--exposure US] [--gain G] [--light L] [--cct K] [--seed N] [--frame N]\n"
                 "       [--noise on|off] [--kind rgb|mono|bayer] [--target] [--cast] [--linear]\n");
    return 2;
}

// Writes 8-bit samples, top row first, from rows packed without padding: an RGB row 2048 pixels
// wide takes 6144 bytes. False when the file can't be opened, libpng reports an error or the close
// fails.
bool writePng(const char* path, const uint8_t* pixels, uint32_t width, uint32_t height, bool rgb)
{
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // With no error handlers given, libpng reports an error by jumping back here with a nonzero
    // value. The block is then skipped with ok still false, and the clean-up below serves both
    // outcomes.
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_compression_level(png, 3);
        png_set_IHDR(png, info, width, height, 8, rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        const size_t stride = size_t(width) * (rgb ? 3 : 1);
        for (uint32_t y = 0; y < height; ++y) png_write_row(png, const_cast<uint8_t*>(pixels + y * stride));
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // The close comes first in the expression, so the file is closed even when ok is false, and
    // data that can't be flushed counts as a failure.
    return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    // The output path has to come first. A leading dash is refused, so a forgotten path doesn't
    // create a file called "--width".
    if (argc < 2 || argv[1][0] == '-') return usage();
    const char* outPath = argv[1];
    View view;
    SensorFrame f;
    f.width = 2048;
    f.height = 1536;
    std::string kind = "rgb";
    uint64_t seed = 1;
    bool cast = false, linear = false;
    // Options apply from left to right and a later one wins. --target looks up the specimen of the
    // seed read so far, so --seed has to precede it; --x or --y after it moves the view off the
    // target's centre.
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--cast" || a == "--linear") {
            (a == "--cast" ? cast : linear) = true;
            continue;
        }
        if (a == "--target") {
            const CalibrationTarget& t = Scene::shared(seed)->specimen().target();
            view.stageX = (t.x0 + t.x1) / 2;
            view.stageY = (t.y0 + t.y1) / 2;
            continue;
        }
        if (i + 1 >= argc) return usage();
        const char* v = argv[++i];
        char* end = nullptr;
        const double d = std::strtod(v, &end);
        // The whole value must be a number: "12px" leaves text behind and an empty value consumes
        // nothing, so both are refused. --kind and --noise are tested before this matters, since
        // they take words.
        const bool number = end && *end == 0 && end != v;
        if (a == "--kind") kind = v;
        else if (a == "--noise") f.noise = std::strcmp(v, "off") != 0;
        else if (!number) return usage();
        else if (a == "--width") f.width = uint32_t(d);
        else if (a == "--height") f.height = uint32_t(d);
        else if (a == "--x") view.stageX = d;
        else if (a == "--y") view.stageY = d;
        else if (a == "--zoom") view.zoom = d;
        else if (a == "--bin") f.bin = uint32_t(d);
        else if (a == "--focus") view.focusUm = d;
        else if (a == "--exposure") f.exposureUs = d;
        else if (a == "--gain") f.gain = d;
        else if (a == "--light") view.light = d;
        else if (a == "--cct") view.colourTempK = d;
        else if (a == "--seed") seed = uint64_t(d);
        else if (a == "--frame") f.frame = uint32_t(d);
        else return usage();
    }
    if (kind != "rgb" && kind != "mono" && kind != "bayer") return usage();
    f.seed = seed;
    // Width and height are those of the picture written, after binning: 2048 pixels at --bin 2
    // cover 4096 sensor pixels.
    f.sensorWidth = f.width * f.bin;
    f.sensorHeight = f.height * f.bin;
    // Mono and bayer frames are both one byte per pixel; only cfa tells them apart.
    f.format = kind == "rgb" ? PixelFormat::Rgb24 : PixelFormat::Raw8;
    f.cfa = kind == "bayer" ? 1 : -1;
    const SensorModel model;
    if (kind == "rgb" && !cast) {
        // Gains that make clear glass grey, as a white balance on it would.
        const auto light = illuminantRgb(view.colourTempK);
        // Each channel is scaled to match green, whose own gain is therefore 1. If red's light
        // times sensitivity is half of green's, red gets a gain of 2.
        for (int c = 0; c < 3; ++c)
            f.channelGain[size_t(c)] = (light[1] * model.qe[1]) / (light[size_t(c)] * model.qe[size_t(c)]);
    }
    std::vector<uint8_t> frame(frameBytes(f));
    // A refused size ends the run before the output file is opened, so an existing picture stays
    // as it was.
    if (!renderFrame(*Scene::shared(seed), view, f, model, frame.data())) {
        std::fprintf(stderr, "zedra-scene: cannot render a frame of that size\n");
        return 1;
    }
    if (!linear) {
        uint8_t srgb[256];
        // The curve is worked out once per level rather than once per byte. Level 1 becomes 13 and
        // level 128 becomes 188; only level 0 falls on the straight part of the curve.
        for (int v = 0; v < 256; ++v) {
            const double l = v / 255.0;
            const double e = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
            srgb[v] = uint8_t(std::lround(e * 255));
        }
        for (uint8_t& b : frame) b = srgb[b];
    }
    if (!writePng(outPath, frame.data(), f.width, f.height, kind == "rgb")) {
        std::fprintf(stderr, "zedra-scene: cannot write %s\n", outPath);
        return 1;
    }
    return 0;
}
