// Reading firmware packages: the file's size and digest checks, the header
// grammar and its bounds (header area, image places inside the body).
#include "sdk/usb/FwPackage.h"
#include "sdk/usb/FwPackageFormat.h"
#include "sim/usb/SimFwPackage.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace zedra::test {
namespace {

// Checks which firmware packages are accepted and what is recorded from them. The grammar tests
// build a body in memory and parse it directly, so no file size or digest is involved. The file
// tests wrap such a body, write it to a temporary path and load it, which brings in the outer
// checks.
std::vector<uint8_t> bytes(size_t n, uint8_t v = 0x5A) { return std::vector<uint8_t>(n, v); }

// The image area is filler of the given size. The result is copied out even when parsing fails, so
// callers check the return value first.
bool parses(const std::string& header, size_t imageBytes, FwPackage* out = nullptr)
{
    FwPackage p;
    const std::vector<uint8_t> body = sim::fwPackageBody(header, bytes(imageBytes));
    const bool ok = p.parse(body.data(), body.size());
    if (out) *out = p;
    return ok;
}

TEST(FwPackage, HeaderGrammar)
{
    // Offset plus length must stay within the image area: 1 + 1000 is past 1000, while 10 + 20
    // just fits 30. 4294967295 + 2 would wrap to 1 in 32 bits and seem to fit. The two single-line
    // headers are refused, yet FPGA and SENSOR pass without a MODEL line.
    const struct {
        const char* name;
        std::string header;
        // Size of the image area in bytes, not a number of images.
        size_t images;
        bool accepted;
    } cases[] = {
        {"model and firmware", "MODEL:ZX300A\nFIRMWARE:1.2.3.4:0:1000\n", 1000, true},
        {"lower-case keyword, three-part version", "model:ZX300A\nfirmware:1.2.3:0:1000", 1000, true},
        {"firmware alone", "FIRMWARE:1.2.3:0:1000\n", 1000, false},
        {"blank after the colon is a fifth token", "MODEL:ZX300A\nFIRMWARE: 1.2.3:0:1000\n", 1000, false},
        {"image past the body", "MODEL:ZX300A\nFIRMWARE:1.2.3:1:1000\n", 1000, false},
        {"offset that wraps", "MODEL:ZX300A\nSENSOR:4294967295:2\n", 1000, false},
        {"number with a sign", "MODEL:ZX300A\nSENSOR:+0:10\n", 1000, false},
        {"FPGA version needs two numbers", "MODEL:ZX300A\nFPGA:3:0:10\n", 1000, false},
        {"FPGA and sensor", "FPGA:3.1:0:10\nSENSOR:10:20\n", 30, true},
        {"unknown lines are skipped", "# built by hand\nMODEL:*\nVENDOR:x\nSENSOR:0:1\n", 1, true},
        {"a bad line ends the parsing", "MODEL:A\nHARDWARE:1\nSENSOR:0:1\n", 1, false},
        {"one line", "MODEL:A", 1, false},
    };
    for (const auto& c : cases) EXPECT_EQ(parses(c.header, c.images), c.accepted) << c.name;
}

TEST(FwPackage, RecordsWhatTheHeaderSays)
{
    FwPackage p;
    ASSERT_TRUE(parses("model:ZX300A:ZX500A\nMODEL:ZU130M\nfirmware:1.2.3:0:1000\nFPGA:2.7:1000:24\nSENSOR:0:8\n"
                       "HARDWARE:1.5:2.10\nMPFSPI:1\nSPI:0\nGIGE:true\nIIC:1\nFIRMWARE:4.5.6.7:8:16\n",
                       1024, &p));
    // MODEL lines add up, unlike version lines, where the last one counts.
    EXPECT_EQ(p.models, (std::vector<std::string>{"ZX300A", "ZX500A", "ZU130M"}));
    EXPECT_EQ((std::vector<uint32_t>(p.firmwareVersion, p.firmwareVersion + 4)), (std::vector<uint32_t>{4, 5, 6, 7}))
        << "a later line replaces the earlier";
    EXPECT_EQ(p.firmware.offset, 8u);
    EXPECT_EQ(p.firmware.length, 16u);
    EXPECT_EQ(p.fpgaVersion[0], 2u);
    EXPECT_EQ(p.fpgaVersion[1], 7u);
    // 1000 + 24 = 1024 ends exactly at the end of the image area, so this also covers the upper
    // bound.
    EXPECT_EQ(p.fpga.offset, 1000u);
    EXPECT_EQ(p.sensor.length, 8u);
    EXPECT_EQ(p.hardwareLow[1], 5u);
    // Version parts are whole numbers: 2.10 gives 10, not 1.
    EXPECT_EQ(p.hardwareHigh[1], 10u);
    EXPECT_TRUE(p.mpfspi);
    EXPECT_FALSE(p.spi);
    EXPECT_FALSE(p.gige) << "only \"1\" sets a flag";
    EXPECT_TRUE(p.iic);
    // Offsets count from the end of the header area, so this image starts at body byte 1024 + 1000
    // = 2024.
    EXPECT_EQ(p.data(p.fpga), p.body.data() + fwpkg::kHeaderBytes + 1000);

    FwPackage v;
    ASSERT_TRUE(parses("MODEL:A\nfirmware:1.2.3:0:1000\n", 1000, &v));
    // A three-part version leaves the fourth number at 0.
    EXPECT_EQ((std::vector<uint32_t>(v.firmwareVersion, v.firmwareVersion + 4)), (std::vector<uint32_t>{1, 2, 3, 0}));
}

TEST(FwPackage, ParsingStopsAtTheImageArea)
{
    // A header that fills its 1024 bytes: the image after it holds what reads
    // as a header line, which must not count.
    std::string header = "MODEL:A\n";
    // Padding up to the very last header byte leaves no line end or zero byte before the image
    // area.
    header.resize(fwpkg::kHeaderBytes, ' ');
    // The leading line break would end the padded line. Read on, the sensor line would be valid,
    // since 0 + 1 lies within these 12 image bytes.
    const std::string fake = "\nSENSOR:0:1\n";
    std::vector<uint8_t> images(fake.begin(), fake.end());
    FwPackage p;
    const std::vector<uint8_t> body = sim::fwPackageBody(header, images);
    EXPECT_FALSE(p.parse(body.data(), body.size()));
}

// Every load() overwrites the same file and reads it with a fresh FwPackage, so no result depends
// on an earlier one.
class FwPackageFile : public ::testing::Test {
protected:
    std::string path_ = (std::filesystem::temp_directory_path() / ("zedra-fwpkg-" + std::to_string(::getpid()))).string();
    void TearDown() override { std::remove(path_.c_str()); }
    bool load(const std::vector<uint8_t>& file)
    {
        EXPECT_TRUE(sim::writeFile(path_, file));
        FwPackage p;
        return p.load(path_);
    }
};

TEST_F(FwPackageFile, SizeAndDigestAreChecked)
{
    // 16 + 1024 + 1 bytes: the smallest package that is read.
    const std::vector<uint8_t> smallest = sim::fwPackageFile(sim::fwPackageBody("MODEL:A\nSENSOR:0:1\n", bytes(1)));
    ASSERT_EQ(smallest.size(), 1041u);
    EXPECT_TRUE(load(smallest));
    // Without any image byte the file is one byte under the minimum.
    EXPECT_FALSE(load(sim::fwPackageFile(sim::fwPackageBody("MODEL:A\nSENSOR:0:0\n", {})))) << "1040 bytes";
    const std::vector<uint8_t> larger = sim::fwPackageFile(sim::fwPackageBody("MODEL:A\nSENSOR:0:100\n", bytes(100)));
    EXPECT_TRUE(load(larger));
    // 1140 - 10 = 1130 bytes is still above the minimum, so the minimum size alone cannot explain
    // the refusal.
    EXPECT_FALSE(load(std::vector<uint8_t>(larger.begin(), larger.end() - 10))) << "truncated";
    // One position each in the 16 bytes before the body, in the header area and in the image.
    for (size_t at : {size_t(0), size_t(20), smallest.size() - 1}) {
        std::vector<uint8_t> flipped = smallest;
        flipped[at] ^= 0x10;
        EXPECT_FALSE(load(flipped)) << "byte " << at;
    }
    // The header is stored scrambled.
    EXPECT_NE(std::string(smallest.begin() + 16, smallest.begin() + 21), "MODEL");
    FwPackage missing;
    EXPECT_FALSE(missing.load(path_ + ".absent"));
}

} // namespace
} // namespace zedra::test
