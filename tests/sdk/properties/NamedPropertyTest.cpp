// Named properties, feature queries and device slots on simulated cameras:
// the camera's own records (class, statistics, production date, AD offset),
// the names that reach the device, feature answers and raw-format facts.
#include "PropertyFixture.h"
#include "sdk/pipeline/BayerPattern.h"
#include "sdk/usb/IspRegisters.h"
#include <cstring>

namespace zedra::test {
namespace {

// Reads and writes camera data by name on simulated cameras, and checks feature queries, raw
// format facts and direct device requests. Some names are answered from the camera's own records,
// while others go on to the device, whose effect is then looked up in the simulated registers or
// EEPROM. For the text and table names a length of 0 means that no capacity was given, and a
// length that is too short is refused. Buffers are filled with known values first, so a write too
// many or too few shows.
constexpr HRESULT kBadRecord = ZC_E_WRITE_VERIFY; // 0x80070017

TEST_F(PropertyTest, OwnRecordsByName)
{
    sim::SimUsbCamera::Options o;
    o.serial = "ZS2403150012345";
    openRow(24, "", 0, o);
    char text[32] = {};
    ASSERT_EQ(cam_->ReadPtr("cls", text, 0), ZC_S_OK);
    EXPECT_STREQ(text, "ZDC12");
    char date[16];
    std::memset(date, 'x', sizeof date);
    ASSERT_EQ(cam_->ReadPtr("productiondate", date, 0), ZC_S_OK);
    EXPECT_STREQ(date, "20240315");
    EXPECT_EQ(date[9], 'x') << "nine bytes with the terminator";
    // One word more than the record has; the marked last word must survive the read.
    uint32_t stat[15] = {};
    stat[14] = 0xABCD;
    ASSERT_EQ(cam_->ReadPtr("stat", stat, 0), ZC_S_OK);
    EXPECT_EQ(stat[14], 0xABCDu) << "fourteen words";
    uint32_t wb[3] = {};
    ASSERT_EQ(cam_->ReadPtr("wbgain", wb, 0), ZC_S_OK);
    EXPECT_EQ(wb[0], 115u);
    EXPECT_EQ(cam_->ReadPtr("colormatrix", nullptr, 0), ZC_E_POINTER);
    // "ZDC12" needs six bytes with its terminator, so a capacity of three is refused and the text
    // is not cut.
    EXPECT_EQ(cam_->ReadPtr("cls", text, 3), ZC_E_INVALIDARG) << "a capacity given is kept";
}

TEST_F(PropertyTest, AdOffsetRecord)
{
    openRow(24);
    const uint8_t payload[2] = {0x12, 0x34};
    ASSERT_EQ(cam_->WritePtr("adoffset", payload, 2), ZC_S_OK);
    // Shows the record's frame: a three-character mark at 72, the two payload bytes at 75, and the
    // closing mark at 77. The copy also serves below to prove that the refused write changed
    // nothing.
    const auto eeprom = sim_->eeprom();
    EXPECT_EQ(std::string(eeprom.begin() + 72, eeprom.begin() + 75), "$1A");
    EXPECT_EQ(std::string(eeprom.begin() + 77, eeprom.begin() + 80), "#2D");
    uint8_t back[14] = {};
    ASSERT_EQ(cam_->ReadPtr("adoffset", back, 2), ZC_S_OK);
    EXPECT_EQ(back[0], 0x12);
    EXPECT_EQ(back[1], 0x34);
    // With three payload bytes the closing mark would have to start at 78, but it was written at
    // 77.
    EXPECT_EQ(cam_->ReadPtr("adoffset", back, 3), kBadRecord) << "read with another length";
    const uint8_t tooLong[15] = {};
    EXPECT_EQ(cam_->WritePtr("adoffset", tooLong, 15), ZC_E_INVALIDARG);
    EXPECT_EQ(sim_->eeprom(), eeprom) << "nothing written";
}

TEST_F(PropertyTest, NamesTheDeviceAnswers)
{
    openRow(38, "", 2);
    uint16_t v = 0;
    // For this name the length argument carries the register address; it is not a capacity.
    ASSERT_EQ(cam_->ReadPtr("fpga", &v, ispreg::kFpgaVersion), ZC_S_OK);
    EXPECT_EQ(v, 0x0612);
    // The pair is a register address followed by its new value. Length 0 sets no bound, whereas
    // length 1 below cannot cover the pair's four bytes, so the register keeps its 5.
    const uint16_t write[2] = {0x1C00, 5};
    ASSERT_EQ(cam_->WritePtr("fpga", write, 0), ZC_S_OK);
    EXPECT_EQ(sim_->reg(0x1C00), 5);
    const uint16_t other[2] = {0x1C00, 7};
    EXPECT_EQ(cam_->WritePtr("fpga", other, 1), ZC_E_INVALIDARG) << "a length given bounds the read";
    EXPECT_EQ(sim_->reg(0x1C00), 5);
    char mcu[48] = {};
    ASSERT_EQ(cam_->ReadPtr("mcuversion", mcu, sizeof mcu), ZC_S_OK);
    EXPECT_STREQ(mcu, "1.2.5.20240315");
    EXPECT_EQ(cam_->ReadPtr("checkepf", nullptr, 0), ZC_S_FALSE) << "no format list: not listed";
    EXPECT_EQ(cam_->ReadPtr("epf", mcu, 0), ZC_E_NOTIMPL);
    EXPECT_EQ(cam_->ReadPtr("nosuchname", mcu, sizeof mcu), ZC_E_NOTIMPL) << "the device decides";
}

// One count per defect-table mode (three here), within a capacity given in bytes.
TEST_F(PropertyTest, DefectCountsKeepToTheCallersLength)
{
    openRow(38, "", 2);
    // Three counts of four bytes need 12 bytes, so 4 and 11 are both too short, and nothing is
    // written even where one count would fit. The fourth element guards the end.
    uint32_t counts[4] = {9, 9, 9, 9};
    EXPECT_EQ(cam_->ReadPtr("~defect", counts, 4), ZC_E_INVALIDARG);
    EXPECT_EQ(cam_->ReadPtr("~defect", counts, 11), ZC_E_INVALIDARG);
    for (uint32_t c : counts) EXPECT_EQ(c, 9u) << "nothing written";
    ASSERT_EQ(cam_->ReadPtr("~defect", counts, 12), ZC_S_OK);
    EXPECT_EQ(counts[3], 9u);
    // Marked again, since the read before has already replaced it.
    counts[0] = 9;
    ASSERT_EQ(cam_->ReadPtr("~defect", counts, 0), ZC_S_OK) << "no length: the caller's buffer holds every mode";
    EXPECT_NE(counts[0], 9u);
    EXPECT_EQ(counts[3], 9u);
}

TEST_F(PropertyTest, FeatureQueries)
{
    openRow(38, "", 2);
    // A negative answer is not always an error: -100 is the default cooler target itself. A known
    // feature the model lacks gives ZC_E_NOTIMPL, an unknown name ZC_E_INVALIDARG.
    const struct {
        const char* name;
        int32_t want;
    } cases[] = {
        {"issupportgain", 1}, {"supportbandwidth", 1}, {"nosupportbandwidth", 0}, {"deftectarget", -100},
        {"deffanspeed", 1},   {"deftec", 1},           {"defectnum", 3},          {"isepf", 0},
        {"supportenisp", 0},  {"voltagebiasdef", ZC_E_NOTIMPL}, {"whatever", ZC_E_INVALIDARG},
    };
    for (const auto& c : cases) EXPECT_EQ(cam_->query_Feature(c.name), c.want) << c.name;
}

TEST_F(PropertyTest, RawFormatAndRealTime)
{
    openRow(24);
    uint32_t code = 0, bits = 0;
    ASSERT_EQ(cam_->get_RawFormat(&code, &bits), ZC_S_OK);
    // Rows are counted from 1 and the model table from 0, so row 24 is entry 23.
    EXPECT_EQ(code, bayerFourCC(modelTable()[23].bayer));
    EXPECT_EQ(bits, 8u);
    ASSERT_EQ(cam_->get_RawFormat(nullptr, nullptr), ZC_S_OK) << "each output is optional";
    EXPECT_EQ(cam_->put_RealTime(3), ZC_E_INVALIDARG);
    int32_t mode = 9;
    // Putting back the mode just read must answer unchanged, whatever mode the camera starts in.
    ASSERT_EQ(cam_->get_RealTime(&mode), ZC_S_OK);
    EXPECT_EQ(cam_->put_RealTime(mode), ZC_S_FALSE);
    uint32_t byte = 0;
    EXPECT_EQ(cam_->get_DeviceByteList(-1, &byte), ZC_E_NOTIMPL);
}

TEST_F(PropertyTest, MonochromeRawFormat)
{
    openRow(35);
    uint32_t code = 0;
    ASSERT_EQ(cam_->get_RawFormat(&code, nullptr), ZC_S_OK);
    EXPECT_EQ(code, kFourCCMono);
}

TEST_F(PropertyTest, DeviceSlots)
{
    openRow(24);
    ASSERT_EQ(cam_->SetHwEvent(0x4000, 5), ZC_S_OK);
    EXPECT_TRUE(sim_->hwEventEnabled(0x4000));
    uint8_t version = 0;
    uint32_t got = 0;
    ASSERT_EQ(cam_->VenReq(0, 0x10, 0x80, 0, 0, &version, 1, &got), ZC_S_OK);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(version, 60) << "the simulated camera's device version";
    // A masked register write through the vendor request.
    ASSERT_EQ(cam_->VenReq(1, 0x0B, 0x00, 0x1C00, 7, nullptr, 0, nullptr), ZC_S_OK);
    EXPECT_EQ(sim_->reg(0x1C00), 7);
    EXPECT_EQ(cam_->ResetDefect(), ZC_E_FAIL) << "the table is read again: this camera's area holds none";
    FocusMotor m{};
    EXPECT_EQ(cam_->get_FocusMotor(&m), ZC_E_NOTIMPL) << "no focus motor";
}

} // namespace
} // namespace zedra::test
