// A camera's model built from its GenICam description: identity and sensor
// size read from the device, formats, Bayer pattern, limits, flags and
// binning from the description, and the model-table row it claims.
#include "sdk/net/genicam/TLCamXml.h"
#include "tests/sdk/genicam/RegisterSpace.h"
#include <zedracam.h>
#include <gtest/gtest.h>

namespace zedra::test {
namespace {

// Builds camera descriptions as XML text, fills a register space with matching values and checks
// the model that TLCamXml derives from both. A CamDesc holds what a test varies, and camXml() puts
// it among fixed nodes whose addresses must agree with the ones the Camera constructor fills.
// Enumeration entries are numbered from 0 in list order, so sensor type 2 means the third name.
// Tests check the status first, then the formats, flags and limits; a finished description can
// also be claimed as a model-table row.
std::string entries(std::initializer_list<const char*> names)
{
    std::string s;
    int i = 0;
    for (const char* n : names) s += "<EnumEntry Name=\"" + std::string(n) + "\"><Value>" + std::to_string(i++) + "</Value></EnumEntry>";
    return s;
}

// The defaults describe a camera that is accepted, so a test sets only the field it is about.
struct CamDesc {
    std::string formats = entries({"BayerRG8", "BayerRG12", "BayerRG12Packed"});
    // Index into the SensorType names in camXml(): 0 is GlobalShutterCMOS, 3 is RollingCMOS.
    int sensorType = 0;
    // XML nodes placed as they are before the closing tag.
    std::string extra;
    bool withCls = true;
};

// SensorType has both an address and a value. Camera leaves the register at 0x88 zero, so sensor
// kinds other than the first can only come from the value.
std::string camXml(const CamDesc& d)
{
    std::string s = "<RegisterDescription>";
    if (d.withCls) s += "<StringReg Name=\"ClsName\"><Address>0x0</Address><Length>16</Length></StringReg>";
    s += R"(
      <StringReg Name="DeviceModelName"><Address>0x10</Address><Length>32</Length></StringReg>
      <StringReg Name="FPGAVersion"><Address>0x30</Address><Length>16</Length></StringReg>
      <StringReg Name="HardwareVersion"><Address>0x40</Address><Length>16</Length></StringReg>
      <StringReg Name="DeviceUserID"><Address>0x60</Address><Length>16</Length></StringReg>
      <Integer Name="SensorWidth"><Address>0x80</Address></Integer>
      <Integer Name="SensorHeight"><Address>0x84</Address></Integer>
      <Enumeration Name="SensorType"><Address>0x88</Address>)" +
         entries({"GlobalShutterCMOS", "ProgressiveCCD", "InterlacedCCD", "RollingCMOS"}) + "<Value>" +
         std::to_string(d.sensorType) + "</Value></Enumeration>" + "<Enumeration Name=\"PixelFormat\"><Address>0x8c</Address>" +
         d.formats + "</Enumeration>" + d.extra + "</RegisterDescription>";
    return s;
}

// Memory that is not filled stays zero, which also ends the strings, since put() copies no
// terminator.
struct Camera : RegisterSpace {
    Camera()
    {
        put(0x0, "ZCLS1");
        put(0x10, "Zedra GT2000");
        put(0x30, "010203040506");
        put(0x40, "HW3");
        put(0x60, "bench");
        put(0x80, {0x80, 0x07, 0, 0}); // 1920, little-endian
        put(0x84, {0x38, 0x04, 0, 0}); // 1080
    }
};

TEST(TLCamXml, DescribesAColourCamera)
{
    Camera dev;
    CamDesc d;
    // The nodes cover limits with their defaults, flags, lines, regions and binning. The gain
    // default of 6000 is deliberately above its maximum of 5000, and there is no BinningMode node.
    d.extra = R"(
      <Integer Name="ExposureTime"><Address>0x100</Address><Min>10</Min><Max>2000000</Max></Integer>
      <Integer Name="ExposureTimeDef"><Value>5000</Value></Integer>
      <Integer Name="Gain"><Address>0x104</Address><Min>100</Min><Max>5000</Max></Integer>
      <Integer Name="GainDef"><Value>6000</Value></Integer>
      <Integer Name="Fan"><Address>0x108</Address><Max>3</Max></Integer>
      <Integer Name="FanDef"><Value>2</Value></Integer>
      <Boolean Name="TECEnable"><Address>0x10c</Address></Boolean>
      <Boolean Name="TECEnableDef"><Value>1</Value></Boolean>
      <Integer Name="TECTarget"><Address>0x110</Address><Min>-500</Min><Max>400</Max></Integer>
      <Integer Name="TECTargetDef"><Value>-100</Value></Integer>
      <Enumeration Name="ConversionGain"><Address>0x114</Address><EnumEntry Name="LCG"><Value>0</Value></EnumEntry><EnumEntry Name="HDR"><Value>2</Value></EnumEntry></Enumeration>
      <Enumeration Name="IOLine"><Address>0x118</Address><EnumEntry Name="L0"><Value>0</Value></EnumEntry><EnumEntry Name="L1"><Value>1</Value></EnumEntry><EnumEntry Name="L2"><Value>2</Value></EnumEntry></Enumeration>
      <Integer Name="HorizontalMultiROINumber"><Address>0x11c</Address><Max>4</Max></Integer>
      <Integer Name="VerticalMultiROINumber"><Address>0x120</Address><Max>2</Max></Integer>
      <Command Name="SoftwareTrigger"><Address>0x124</Address></Command>
      <Enumeration Name="Binning"><Address>0x128</Address><EnumEntry Name="1x1"><Value>1</Value></EnumEntry><EnumEntry Name="2x2"><Value>2</Value></EnumEntry><EnumEntry Name="4x4"><Value>4</Value></EnumEntry></Enumeration>
      <Float Name="PhysicalPixelWidth"><Value>3.76</Value></Float>
      <Integer Name="MultiROIInc"><Value>8</Value></Integer>
      <Integer Name="Sharpen"><Address>0x12c</Address><Max>500</Max></Integer>
      <Boolean Name="TailLight"><Address>0x130</Address></Boolean>
    )";
    TLCamXml xml(camXml(d), dev.reader());
    ASSERT_EQ(xml.status(), ZC_S_OK);
    EXPECT_EQ(xml.clsName, "ZCLS1");
    EXPECT_EQ(xml.modelName, "Zedra GT2000");
    // The register holds 010203040506: the first two pairs become 1 and 2 without their leading
    // zeros, and the other eight digits follow unchanged.
    EXPECT_EQ(xml.fpgaVersion, "1.2.03040506");
    EXPECT_EQ(xml.hardwareVersion, "HW3");
    EXPECT_EQ(xml.userId, "bench");
    // The description has no node for a device id, so the field stays empty.
    EXPECT_EQ(xml.deviceId, "");
    EXPECT_EQ(xml.resolutions[0].width, 1920u);
    EXPECT_EQ(xml.resolutions[0].height, 1080u);
    EXPECT_EQ(xml.resolutions[0].binNum, 1u);

    const ModelEntry& m = xml.model;
    // Codes for BayerRG8, BayerRG12 and BayerRG12Packed, in the order of the description.
    EXPECT_EQ(xml.pixelFormats, (std::vector<uint8_t>{0, 2, 12}));
    EXPECT_EQ(m.bayer, 1);
    EXPECT_EQ(m.defpixelformat, 0);
    const uint64_t f = m.info.flag;
    // Some values hold several bits, such as 0x4003000000, so the result is compared with the
    // whole value instead of with zero.
    for (uint64_t bit : {0x80000000ull, 0x2000ull, 0x20000000000000ull, 0x1000000001ull, 0x4003000000ull, 0x10000ull,
                         0x20080ull, 0x4000000ull, 0x800000000ull, 0x100000ull, 0x8ull, 0x80000ull, 0x10000000000000ull})
        EXPECT_EQ(f & bit, bit) << std::hex << bit;
    EXPECT_EQ(f & 0x10, 0u);                // colour
    EXPECT_EQ(f & 0x8000000000000ull, 0u); // no Camera Link configuration
    EXPECT_EQ(m.expomin, 10u);
    EXPECT_EQ(m.expomax, 2000000u);
    EXPECT_EQ(m.expodef, 5000u);
    EXPECT_EQ(m.gaindef, 100); // out of range: the minimum
    EXPECT_EQ(m.info.maxfanspeed, 3u);
    EXPECT_EQ(m.deffanspeed, 2);
    EXPECT_EQ(m.deftec, 1);
    EXPECT_EQ(m.tectargetmin, -500);
    EXPECT_EQ(m.deftectarget, -100);
    // One for each of the three IOLine entries.
    EXPECT_EQ(m.info.ioctrol, 3u);
    // The horizontal and vertical maxima multiplied: 4 * 2 = 8.
    EXPECT_EQ(m.maxroin, 8);
    EXPECT_EQ(m.sharpenscale, 500);
    EXPECT_EQ(m.info.maxspeed, 9u);
    EXPECT_EQ(m.info.preview, 1u);
    EXPECT_FLOAT_EQ(m.info.xpixsz, 3.76f);
    // Only the pixel width is described, and the height takes the same value.
    EXPECT_FLOAT_EQ(m.info.ypixsz, 3.76f);
    EXPECT_EQ(std::u16string(m.info.name), u"Zedra GT2000");
    EXPECT_STREQ(m.cls, "ZCLS1");
    EXPECT_EQ(xml.multiRoiInc, 8u);
    // Neither this value nor the auto exposure step below is in the description; both are
    // defaults.
    EXPECT_EQ(xml.sequencerInc, 16u);
    EXPECT_EQ(xml.autoExposureStep, 3u);
    EXPECT_EQ(xml.binNames, (std::vector<std::string_view>{"1x1", "2x2", "4x4"}));
    // The single mode expected when the description has binning but no BinningMode.
    EXPECT_EQ(xml.binModes, (std::vector<std::string_view>{"Skip"}));
    EXPECT_EQ(featureBits(xml), 0x8u | 0x10u);

    // The row outlives the description and is claimed once per class.
    const ModelInfoV2* row = claimCameraModel(xml);
    ASSERT_NE(row, nullptr);
    // Compares addresses, not text: the row must have its own copy of the name, or it would dangle
    // once xml is gone.
    EXPECT_NE(row->name, m.info.name);
    EXPECT_EQ(std::u16string(row->name), u"Zedra GT2000");
    EXPECT_EQ(row->res[0].width, 1920u);
    TLCamXml again(camXml(d), dev.reader());
    // A second description with the same class name gets the very same row, not a new one.
    EXPECT_EQ(claimCameraModel(again), row);
}

TEST(TLCamXml, PixelFormatsAndSensorKinds)
{
    const struct {
        const char* what;
        std::string formats;
        int sensorType;
        // Expected format codes. They depend on depth and packing, not on the colour pattern:
        // BayerRG8, Mono8, BayerGB8 and BayerBG8 all give 0. A repeated format is listed once.
        std::vector<uint8_t> codes;
        uint8_t bayer;
        uint64_t flags;    // must be set
        // Sensor types 0 and 3, the two CMOS kinds, give 1; type 1 gives 3 and type 2 gives 4.
        uint64_t sensor;   // the low three flag bits
    } cases[] = {
        {"bayer", entries({"BayerRG8", "BayerRG12", "BayerRG12Packed"}), 3, {0, 2, 12}, 1, 0x80000000ull | 0x2000 | 0x20000000000000ull, 0x1},
        {"mono packed", entries({"Mono8", "Mono10Packed"}), 1, {0, 19}, 4, 0x10ull | 0x80000000 | 0x200000000000000ull, 0x3},
        {"repeated", entries({"BayerGB8", "BayerGB8", "BayerGB16"}), 2, {0, 4}, 0, 0x80000000ull | 0x8000, 0x4},
        {"unknown depths ignored", entries({"BayerBG8", "BayerBG9", "RGB8", "BayerGR10"}), 0, {0, 1}, 3, 0x1000, 0x1},
    };
    for (const auto& c : cases) {
        Camera dev;
        CamDesc d;
        d.formats = c.formats;
        d.sensorType = c.sensorType;
        TLCamXml xml(camXml(d), dev.reader());
        ASSERT_EQ(xml.status(), ZC_S_OK) << c.what;
        EXPECT_EQ(xml.pixelFormats, c.codes) << c.what;
        EXPECT_EQ(xml.model.bayer, c.bayer) << c.what;
        // Other flags may be set as well; the three sensor bits below must match exactly.
        EXPECT_EQ(xml.model.info.flag & c.flags, c.flags) << c.what;
        EXPECT_EQ(xml.model.info.flag & 0x7, c.sensor) << c.what;
    }
}

// Offsets fixed in the description give no region of interest; offsets in
// registers do.
TEST(TLCamXml, RegionNeedsOffsetsTheCameraTakes)
{
    // A fixed value cannot be written to the camera, so it does not count. A single offset with an
    // address is enough for the flag.
    const struct {
        const char* extra;
        bool roi;
    } cases[] = {
        {"", false},
        {R"(<Integer Name="OffsetX"><Value>0</Value></Integer><Integer Name="OffsetY"><Value>0</Value></Integer>)", false},
        {R"(<Integer Name="OffsetX"><Address>0x140</Address></Integer>)", true},
    };
    for (const auto& c : cases) {
        Camera dev;
        CamDesc d;
        d.extra = c.extra;
        TLCamXml xml(camXml(d), dev.reader());
        ASSERT_EQ(xml.status(), ZC_S_OK) << c.extra;
        // 0x8 is the flag bit for a region of interest.
        EXPECT_EQ((xml.model.info.flag & 0x8) != 0, c.roi) << c.extra;
    }
}

TEST(TLCamXml, RefusesIncompleteCameras)
{
    {
        Camera dev; // no class name: refused before any register is read
        CamDesc d;
        d.withCls = false;
        TLCamXml xml(camXml(d), dev.reader());
        EXPECT_EQ(xml.status(), ZC_E_NOTIMPL);
        // The read counter shows that the refusal came from the description alone.
        EXPECT_EQ(dev.reads, 0);
    }
    {
        Camera dev;
        // The explicit length is needed because the literal consists of zero bytes and would
        // otherwise be taken as empty. Clearing the first four characters makes the name read as
        // empty, though its tail is still in memory.
        dev.put(0x10, std::string_view("\0\0\0\0", 4));
        TLCamXml xml(camXml(CamDesc()), dev.reader());
        EXPECT_EQ(xml.status(), ZC_E_INVALIDARG);
    }
    {
        Camera dev;
        // The width stays 1920, so a zero height alone is enough for the refusal.
        dev.put(0x84, {0, 0, 0, 0});
        TLCamXml xml(camXml(CamDesc()), dev.reader());
        EXPECT_EQ(xml.status(), ZC_E_INVALIDARG);
        // A refused description must not get a row in the model table.
        EXPECT_EQ(claimCameraModel(xml), nullptr);
    }
    {
        Camera dev;
        dev.failWith = ZC_E_GEN_FAILURE; // strings read as empty, so the model name is missing
        TLCamXml xml(camXml(CamDesc()), dev.reader());
        EXPECT_EQ(xml.status(), ZC_E_INVALIDARG);
        EXPECT_EQ(xml.modelName, "");
    }
    {
        Camera dev;
        CamDesc d;
        // Unknown formats are skipped when others remain, but here nothing is left, and a camera
        // without any usable format is refused.
        d.formats = entries({"RGB8", "YUV422"});
        TLCamXml xml(camXml(d), dev.reader());
        EXPECT_EQ(xml.status(), ZC_E_INVALIDARG);
    }
    {
        Camera dev;
        // The tag is never closed, so the XML itself cannot be read. This gives a different code
        // from a well-formed description that lacks something.
        TLCamXml xml("<RegisterDescription", dev.reader());
        EXPECT_EQ(xml.status(), ZC_E_FAIL);
    }
}

TEST(TLCamXml, DefaultExposureOutsideItsRangeAndBinningModes)
{
    Camera dev;
    CamDesc d;
    d.extra = R"(
      <Integer Name="ExposureTime"><Address>0x100</Address><Min>100</Min><Max>1000</Max></Integer>
      <Integer Name="ExposureTimeDef"><Value>50</Value></Integer>
      <Enumeration Name="Binning"><Address>0x128</Address><EnumEntry Name="1"><Value>1</Value></EnumEntry><EnumEntry Name="2"><Value>2</Value></EnumEntry></Enumeration>
      <Enumeration Name="BinningMode"><Address>0x12c</Address><EnumEntry Name="Average"><Value>0</Value></EnumEntry><EnumEntry Name="Sum"><Value>1</Value></EnumEntry></Enumeration>
      <Enumeration Name="ClConfiguration"><Address>0x130</Address><EnumEntry Name="Base"><Value>0</Value></EnumEntry></Enumeration>
    )";
    TLCamXml xml(camXml(d), dev.reader());
    ASSERT_EQ(xml.status(), ZC_S_OK);
    // The described default of 50 is below the minimum of 100. The expected value is a fixed
    // 10000, not the minimum as with gain.
    EXPECT_EQ(xml.model.expodef, 10000u);
    // The description's own modes replace the single Skip entry.
    EXPECT_EQ(xml.binModes, (std::vector<std::string_view>{"Average", "Sum"}));
    // The mask covers bits 51 and 52. Bit 51 comes with the Camera Link configuration node; bit
    // 52, which the colour camera above has, must be clear here.
    EXPECT_EQ(xml.model.info.flag & 0x18000000000000ull, 0x8000000000000ull);
}

} // namespace
} // namespace zedra::test
