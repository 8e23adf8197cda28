// The reduced node map: which features are kept and where their registers
// lie, the byte-exact register reads and writes, a third-party style
// description, and descriptions built to break the parser.
#include "sdk/net/genicam/FeatureAccess.h"
#include "sdk/net/genicam/TLXml.h"
#include "tests/sdk/genicam/RegisterSpace.h"
#include <zedracam.h>
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>

namespace zedra::test {
namespace {

// A TLXml is built from a description text and this table, and keeps a feature when the table
// names it and the description gives it in a usable form of the kind asked for. The tests then
// look up the kept nodes and pass them, or the map itself, to the read and write functions, which
// move bytes through a port onto a simulated register space. Several rows exist to be refused:
// Odd, Empty, Wrong and Loop stand in kPlain in forms that must not survive, and OffsetX does not
// stand there at all.
const FeatureTable kTable = {
    {"Width", FeatureType::Integer},     {"Height", FeatureType::Integer},  {"OffsetX", FeatureType::Integer},
    {"Gain", FeatureType::Integer},      {"Odd", FeatureType::Integer},     {"Big", FeatureType::Integer},
    {"Base", FeatureType::Integer},      {"DeviceUserID", FeatureType::String}, {"Model", FeatureType::String},
    {"Lane", FeatureType::Enumeration},  {"Mode", FeatureType::Enumeration}, {"Empty", FeatureType::Enumeration},
    {"Shutter", FeatureType::Boolean},   {"Start", FeatureType::Command},   {"PixelSize", FeatureType::Float},
    {"Wrong", FeatureType::Command},     {"Loop", FeatureType::Integer},
};

// Fragments need this root element: a well-formed document under another root fails with
// ZC_E_FAIL, as the "no root" case below shows.
std::string wrap(const std::string& body) { return "<?xml version=\"1.0\"?><RegisterDescription>" + body + "</RegisterDescription>"; }

// The plain form our own devices use: registers named in the feature itself.
const std::string kPlain = wrap(R"(
  <Group Comment="image">
    <Integer Name="Width"><pValue>WidthReg</pValue><Min>8</Min><Max>4096</Max><Inc>8</Inc><Value>640</Value></Integer>
    <IntReg Name="WidthReg"><Address>0x1000</Address><Length>2</Length><Endianess>BigEndian</Endianess><Sign>Signed</Sign></IntReg>
    <Integer Name="Height"><Address>0x10</Address><Address>0x4</Address></Integer>
    <Integer Name="Height"><Address>0x99</Address></Integer>
    <Integer Name="Odd"><Address>0x20</Address><Length>3</Length></Integer>
    <Integer Name="Big"><Address>0x30</Address><Length>8</Length><Endianess>BigEndian</Endianess></Integer>
    <Integer Name="Gain"><Address>0x40</Address><Length>4</Length><Endianess>BigEndian</Endianess><Min>100</Min><Max>500</Max></Integer>
    <Integer Name="GainDef"><Value>0x12c</Value></Integer>
    <Integer Name="Base"><pAddress>BaseAddress</pAddress><Address>0x8</Address></Integer>
    <Integer Name="BaseAddress"><Value>0x200</Value></Integer>
  </Group>
  <StringReg Name="Model"><Address>0x300</Address><Length>16</Length></StringReg>
  <StringReg Name="DeviceUserID"><Address>0x320</Address><Length>8</Length></StringReg>
  <Enumeration Name="Lane"><EnumEntry Name="One"><Value>0x101</Value></EnumEntry><EnumEntry Name="Two"><Value>2</Value></EnumEntry><EnumEntry><Value>3</Value></EnumEntry><Address>0x50</Address></Enumeration>
  <Enumeration Name="Mode"><EnumEntry Name="A"><Value>4</Value></EnumEntry><EnumEntry Name="B"><Value>5</Value></EnumEntry><Address>0x54</Address></Enumeration>
  <Enumeration Name="ModeDef"><Value>5</Value></Enumeration>
  <Enumeration Name="Empty"><Address>0x58</Address></Enumeration>
  <Boolean Name="Shutter"><Address>0x60</Address><Length>1</Length></Boolean>
  <Command Name="Start"><Address>0x64</Address><CommandValue>0x5a</CommandValue></Command>
  <Float Name="PixelSize"><Value>2.4</Value><Min>1</Min><Max>10.5</Max></Float>
  <Integer Name="Wrong"><Address>0x70</Address></Integer>
  <Unrelated Name="Loop"><Address>0x80</Address></Unrelated>
)");

// Looks at the parsed nodes alone, with no port involved, so a failure here points at the parser
// and not at the transfer functions.
TEST(TLXml, KeepsTableFeaturesWithTheirRegisters)
{
    TLXml xml(kPlain, &kTable);
    ASSERT_EQ(xml.status(), ZC_S_OK);

    const TLNode* w = xml.findNode("Width");
    ASSERT_NE(w, nullptr); // register from the IntReg, values from the Integer
    EXPECT_EQ(w->address, 0x1000u);
    EXPECT_EQ(w->length, 2u);
    // The flag follows the BigEndian text of WidthReg, and the next check its Signed text; Height
    // below names neither and shows the defaults.
    EXPECT_EQ(w->littleEndian, 0);
    EXPECT_EQ(w->isUnsigned, 0);
    EXPECT_EQ(w->integer.min, 8);
    EXPECT_EQ(w->integer.max, 4096);
    EXPECT_EQ(w->integer.inc, 8);
    EXPECT_EQ(w->integer.value, 640);

    const TLNode* h = xml.findNode("Height"); // first definition wins; addresses add; no length is 4
    ASSERT_NE(h, nullptr);
    // 0x10 + 0x4 = 0x14. The later Height at 0x99 neither replaces the address nor adds to it.
    EXPECT_EQ(h->address, 0x14u);
    EXPECT_EQ(h->length, 4u);
    EXPECT_EQ(h->littleEndian, 1);
    EXPECT_EQ(h->isUnsigned, 1);

    // 0x12c is 300. The default comes from a second node named after the feature with "Def"
    // appended, and GainDef needs no row in the table for that.
    EXPECT_EQ(xml.findNode("Gain")->integer.def, 300);        // from GainDef
    // 0x200 + 0x8 = 0x208: the address named by pAddress is a base, and a literal Address is added
    // to it.
    EXPECT_EQ(xml.findNode("Base")->address, 0x208u);         // pAddress's value + Address
    EXPECT_FALSE(xml.hasNode("Odd"));                         // length 3
    EXPECT_FALSE(xml.hasNode("Empty"));                       // no entries
    EXPECT_FALSE(xml.hasNode("Wrong"));                       // an Integer where a Command is asked
    EXPECT_FALSE(xml.hasNode("Loop"));                        // not a feature element
    EXPECT_FALSE(xml.hasNode("WidthReg"));                    // not in the table

    const TLNode* lane = xml.findNode("Lane"); // entries without a name are skipped
    ASSERT_NE(lane, nullptr);
    EXPECT_EQ(lane->enumeration.names, (std::vector<std::string>{"One", "Two"}));
    // Lane has no LaneDef node, so its default is the value of its first entry.
    EXPECT_EQ(lane->enumeration.def, 0x101);
    // The 9 is there to be replaced: laneTable must not append to what the vector held. An entry
    // value is cut to its low byte, so 0x101 becomes 1 and 2 stays 2.
    std::vector<uint8_t> lanes{9};
    xml.laneTable(lanes);
    EXPECT_EQ(lanes, (std::vector<uint8_t>{1, 2}));
    // ModeDef says 5, which wins over the first entry's value of 4.
    EXPECT_EQ(xml.findNode("Mode")->enumeration.def, 5);

    // Shutter states no value for its on state, so 1 is assumed.
    EXPECT_EQ(xml.findNode("Shutter")->boolean.on, 1);
    EXPECT_EQ(xml.findNode("Start")->commandValue, 0x5au);
    EXPECT_FLOAT_EQ(xml.findNode("PixelSize")->real.value, 2.4f);
    EXPECT_FLOAT_EQ(xml.findNode("PixelSize")->real.max, 10.5f);
    // A float counts as signed without saying so, unlike Height, which became unsigned by default.
    EXPECT_EQ(xml.findNode("PixelSize")->isUnsigned, 0);

    // Takes a full name or a part of one and answers with a pointer to the kept name, or null when
    // nothing matches, so callers must test it before use.
    ASSERT_NE(xml.matchNodeName("Height"), nullptr);
    EXPECT_EQ(*xml.matchNodeName("Height"), "Height");
    ASSERT_NE(xml.matchNodeName("ixel"), nullptr);
    EXPECT_EQ(*xml.matchNodeName("ixel"), "PixelSize");
    EXPECT_EQ(xml.matchNodeName("Nothing"), nullptr);
}

// Reader and writer work on the same register space, so a value written can be read back through
// the map, while dev.at shows the raw bytes and pins the byte order, which a round trip alone
// would not.
TEST(TLXml, RegistersMoveExactBytes)
{
    TLXml xml(kPlain, &kTable);
    RegisterSpace dev;
    auto rd = dev.reader();
    auto wr = dev.writer();

    // The value lies far above Gain's Max of 500 and is still written: WriteIntegral does not
    // enforce the described range, so a caller who needs the limits must apply them first.
    EXPECT_EQ(WriteIntegral(wr, xml.findNode("Gain"), uint32_t(0x12345678)), ZC_S_OK);
    EXPECT_EQ(dev.at(0x40, 4), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));
    uint32_t v = 0;
    EXPECT_EQ(TLReadIntegral(rd, &xml, "Gain", v), ZC_S_OK);
    EXPECT_EQ(v, 0x12345678u);

    // A 4-byte value in an 8-byte register is widened with zeros, and being big-endian its bytes
    // land in the last four places.
    EXPECT_EQ(WriteIntegral(wr, xml.findNode("Big"), uint32_t(0x12345678)), ZC_S_OK);
    EXPECT_EQ(dev.at(0x30, 8), (std::vector<uint8_t>{0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78}));
    // Reading back narrows the 8-byte register to the 4 bytes of the caller's type; the upper half
    // is zero here, so nothing is lost.
    EXPECT_EQ(TLReadIntegral(rd, &xml, "Big", v), ZC_S_OK);
    EXPECT_EQ(v, 0x12345678u);
    // The signedness of the C++ type passed decides how the value is widened: int32_t -2 fills the
    // upper bytes with 0xff, where the uint32_t above filled them with 0.
    EXPECT_EQ(WriteIntegral(wr, xml.findNode("Big"), int32_t(-2), 0), ZC_S_OK); // sign-extended
    EXPECT_EQ(dev.at(0x30, 8), (std::vector<uint8_t>{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe}));

    EXPECT_EQ(WriteIntegral(wr, xml.findNode("Height"), uint16_t(0x0102)), ZC_S_OK); // little-endian by default
    EXPECT_EQ(dev.at(0x14, 4), (std::vector<uint8_t>{0x02, 0x01, 0, 0}));
    // The last argument is an offset added to the node's address, so this goes to 0x14 + 0x100 =
    // 0x114 and leaves the register at 0x14 alone. The read below must pass the same offset to
    // find the 7.
    EXPECT_EQ(WriteIntegral(wr, xml.findNode("Height"), uint32_t(7), 0x100), ZC_S_OK);
    int32_t s = 0;
    EXPECT_EQ(TLReadIntegral(rd, &xml, "Height", s, 0x100), ZC_S_OK);
    EXPECT_EQ(s, 7);

    // A signed 2-byte register reads as its signed value.
    dev.put(0x1000, {0xff, 0xf6});
    // The bytes 0xff 0xf6 are 65526 unsigned, and 65526 - 65536 = -10. Without the register's
    // Signed mark, widening to 32 bits would give 65526.
    EXPECT_EQ(TLReadIntegral(rd, &xml, "Width", s, 0), ZC_S_OK);
    EXPECT_EQ(s, -10);

    // The text is shorter than the 16-byte register; the string must end after "ABC" and replace
    // the old content.
    dev.put(0x300, "ABC");
    std::string text = "old";
    EXPECT_EQ(TLReadString(rd, &xml, "Model", text), ZC_S_OK);
    EXPECT_EQ(text, "ABC");

    // No feature name is passed: the function writes DeviceUserID, as the bytes at 0x320 show. The
    // text is padded with zeros to the full 8 bytes, so no tail of a longer earlier name remains.
    EXPECT_EQ(TLWriteString(wr, &xml, "cam"), ZC_S_OK);
    EXPECT_EQ(dev.at(0x320, 8), (std::vector<uint8_t>{'c', 'a', 'm', 0, 0, 0, 0, 0}));
    // Nine characters do not fit the 8-byte register, and the text is refused instead of being
    // cut.
    EXPECT_EQ(TLWriteString(wr, &xml, "ninechars"), ZC_E_INVALIDARG);
    // A null text is a request to clear: the whole register is written with zeros.
    EXPECT_EQ(TLWriteString(wr, &xml, nullptr), ZC_S_OK);
    EXPECT_EQ(dev.at(0x320, 8), std::vector<uint8_t>(8, 0));
}

TEST(TLXml, TransferFailuresAndMissingFeatures)
{
    TLXml xml(kPlain, &kTable);
    RegisterSpace dev;
    auto rd = dev.reader();
    auto wr = dev.writer();
    uint32_t v = 0;
    std::string text;

    // The error codes tell two cases apart: a feature the map did not keep is ZC_E_NOTIMPL, while
    // a null map, a null node or an empty port is ZC_E_UNEXPECTED.
    EXPECT_EQ(TLReadIntegral(rd, &xml, "Odd", v), ZC_E_NOTIMPL);
    EXPECT_EQ(TLReadIntegral(rd, nullptr, "Gain", v), ZC_E_UNEXPECTED);
    EXPECT_EQ(WriteIntegral(wr, nullptr, uint32_t(1)), ZC_E_UNEXPECTED);
    EXPECT_EQ(TLReadIntegral(rd, &xml, "Model", v), ZC_E_INVALIDARG); // 16-byte register
    // The refusals above must come before any transfer, so the device has seen no read so far.
    EXPECT_EQ(dev.reads, 0);
    EXPECT_EQ(TLReadIntegral(RegisterPort(), &xml, "Gain", v), ZC_E_UNEXPECTED);

    dev.shortBy = 1; // a short transfer is never a success
    // A marker value: after the short read it must still be 99, since a partly filled number must
    // not reach the caller.
    v = 99;
    EXPECT_EQ(TLReadIntegral(rd, &xml, "Gain", v), ZC_E_MOREDATA);
    EXPECT_EQ(v, 99u);
    EXPECT_EQ(WriteIntegral(wr, xml.findNode("Gain"), uint32_t(1)), ZC_E_MOREDATA);
    EXPECT_EQ(TLWriteString(wr, &xml, "x"), ZC_E_MOREDATA);
    dev.put(0x300, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(TLReadString(rd, &xml, "Model", text), ZC_S_OK); // only the bytes that arrived
    EXPECT_EQ(text, "ABCDEFGHIJKLMNO");

    dev.shortBy = 0;
    // An error from the port itself is passed on unchanged, not turned into a code of the map's
    // own.
    dev.failWith = ZC_E_GEN_FAILURE;
    EXPECT_EQ(TLReadIntegral(rd, &xml, "Gain", v), ZC_E_GEN_FAILURE);
    EXPECT_EQ(WriteIntegral(wr, xml.findNode("Gain"), uint8_t(1)), ZC_E_GEN_FAILURE);
    EXPECT_EQ(TLReadString(rd, &xml, "Model", text), ZC_E_GEN_FAILURE);
    // The string is sized to the register before the transfer, so after a failed read it holds 16
    // zero characters and is not empty. Callers must judge by the returned code, not by
    // text.empty().
    EXPECT_EQ(text, std::string(16, '\0'));

    // Here the table asks for DeviceUserID as an Integer and the description agrees, so the node
    // is kept but is no string; the write answers ZC_E_INVALIDARG, unlike the ZC_E_NOTIMPL for a
    // map without the feature.
    const std::string noUserId = wrap(R"(<Integer Name="DeviceUserID"><Address>0</Address></Integer>)");
    const FeatureTable intUserId = {{"DeviceUserID", FeatureType::Integer}};
    TLXml wrongType(noUserId, &intUserId);
    EXPECT_EQ(TLWriteString(wr, &wrongType, "x"), ZC_E_INVALIDARG);
    TLXml none(wrap(""), &kTable);
    EXPECT_EQ(TLWriteString(wr, &none, "x"), ZC_E_NOTIMPL);
}

// A feature the description gives only a value has no register: reads answer
// the value without a transfer (never device memory at address 0) and writes
// are refused; kinds without a value worth keeping are left out.
TEST(TLXml, ValueNodesAnswerTheirValue)
{
    // None of these elements has an Address. Mode's own Value of 5 differs from its first entry's
    // 4, so the read below shows which one is used.
    const std::string x = wrap(R"(
      <Integer Name="Width"><Value>1280</Value><Min>8</Min><Max>4096</Max></Integer>
      <Enumeration Name="Mode"><EnumEntry Name="A"><Value>4</Value></EnumEntry><EnumEntry Name="B"><Value>5</Value></EnumEntry><Value>5</Value></Enumeration>
      <Float Name="PixelSize"><Value>2.4</Value></Float>
      <Boolean Name="Shutter"><Value>true</Value></Boolean>
      <Command Name="Start"><CommandValue>1</CommandValue></Command>
      <String Name="Model"><Value>Zedra</Value><Length>8</Length></String>
    )");
    TLXml xml(x, &kTable);
    ASSERT_EQ(xml.status(), ZC_S_OK);
    RegisterSpace dev;
    // Nonzero bytes at address 0 make a stray read visible, as it could not return 1280 or 5.
    dev.put(0, {0xAA, 0xBB, 0xCC, 0xDD});
    auto rd = dev.reader();
    auto wr = dev.writer();
    FeaturePort port{&xml, rd, wr};

    ASSERT_TRUE(xml.hasNode("Width"));
    // A kept node does not imply a register; code that wants to transfer has to ask hasRegister,
    // or handle ZC_E_NOTIMPL.
    EXPECT_FALSE(xml.hasRegister("Width"));
    uint32_t v = 0;
    EXPECT_EQ(TLReadIntegral(rd, &xml, "Width", v), ZC_S_OK);
    EXPECT_EQ(v, 1280u);
    EXPECT_EQ(TLReadIntegral(rd, &xml, "Mode", v), ZC_S_OK);
    EXPECT_EQ(v, 5u);
    int32_t s = 0;
    EXPECT_EQ(TLReadIntegral(rd, &xml, "Width", s, 4), ZC_E_NOTIMPL); // nothing lies beside a value
    EXPECT_FLOAT_EQ(xml.findNode("PixelSize")->real.value, 2.4f);
    EXPECT_EQ(WriteIntegral(wr, xml.findNode("Width"), uint32_t(640)), ZC_E_NOTIMPL);
    // "A" is a valid entry, so the refusal comes from the lack of a register and not from the
    // name.
    EXPECT_EQ(TLWriteEnum(port, "Mode", "A"), ZC_E_NOTIMPL);
    // Left unset because neither call may get as far as using it; the zero counters below confirm
    // that no transfer took place.
    uint8_t block[4];
    EXPECT_EQ(TLReadData(port, "Width", block, 4), ZC_E_NOTIMPL);
    EXPECT_EQ(TLWriteData(port, "Width", block, 4), ZC_E_NOTIMPL);
    EXPECT_EQ(dev.reads, 0);
    EXPECT_EQ(dev.writes, 0);

    for (const char* gone : {"Shutter", "Start", "Model"}) EXPECT_FALSE(xml.hasNode(gone)) << gone;
}

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string and no
// error, so callers have to check for that.
std::string readSource(const char* rel)
{
    std::ifstream in(std::string(ZEDRA_SOURCE_DIR) + "/" + rel, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A description in the form third-party cameras ship (standard names, value
// chains, converters, masked and struct registers, float registers).
TEST(TLXml, ThirdPartyDescriptionReadsWhatItCan)
{
    const std::string text = readSource("tests/sdk/genicam/data/sfnc_camera.xml");
    ASSERT_FALSE(text.empty());
    const FeatureTable table = {
        {"Width", FeatureType::Integer},        {"Height", FeatureType::Integer},      {"OffsetX", FeatureType::Integer},
        {"OffsetY", FeatureType::Integer},      {"ExposureTime", FeatureType::Integer}, {"Gain", FeatureType::Integer},
        {"SensorWidth", FeatureType::Integer},  {"BlackLevel", FeatureType::Integer},  {"SensorTemperature", FeatureType::Integer},
        {"PixelFormat", FeatureType::Enumeration}, {"Binning", FeatureType::Enumeration}, {"TriggerSource", FeatureType::Enumeration},
        {"TriggerMode", FeatureType::Boolean},  {"AcquisitionStart", FeatureType::Command}, {"DeviceModelName", FeatureType::String},
    };
    // The table fixes the kinds: ExposureTime is asked for as an Integer although its register
    // holds a double, and the reads below convert.
    TLXml xml(text, &table);
    ASSERT_EQ(xml.status(), ZC_S_OK);
    // Values computed by the device have no register to read.
    EXPECT_FALSE(xml.hasNode("Gain"));
    EXPECT_FALSE(xml.hasNode("OffsetY"));
    EXPECT_FALSE(xml.hasNode("SensorTemperature"));

    RegisterSpace dev;
    dev.put(0x100, {0, 0, 0x02, 0x80});
    dev.put(0x104, {0, 0, 0x01, 0xe0});
    dev.put(0x108, {0x01, 0x08, 0x00, 0x09});
    // Bits around the field are set on purpose: from 0xfffffff2 Binning must read as 2, which
    // fails if the mask is left out.
    dev.put(0x10c, {0xff, 0xff, 0xff, 0xf2});
    // OffsetX must come out as 0x20 alone; 0x34 and 0x12 are neighbours in the same word that must
    // not leak in.
    dev.put(0x110, {0x34, 0x12, 0x20, 0x00});
    // This word holds more than one field: from 0x05, binary 101, TriggerMode reads 1 and
    // TriggerSource reads 2, so neither may return the whole word.
    dev.put(0x144, {0, 0, 0, 0x05});
    // 0xffc0 is -64 as a signed 16-bit number. The table below expects uint32_t(-64), that is
    // 0xffffffc0, because the sign is extended even when the caller reads into an unsigned type.
    dev.put(0x150, {0xff, 0xc0});
    dev.put(0x204, {0, 0, 0x07, 0x80});
    dev.put(0x400, "TC-1000");
    // The fraction tells rounding from truncation: the integer read must give 1235, not 1234.
    const double exposure = 1234.6;
    uint64_t bits;
    std::memcpy(&bits, &exposure, 8);
    // Stores the double with its highest byte first, whatever the host's byte order: i = 0 shifts
    // by 56 and i = 7 by 0.
    for (int i = 0; i < 8; ++i) dev.mem[0x120 + i] = uint8_t(bits >> (56 - 8 * i));
    auto rd = dev.reader();
    auto wr = dev.writer();

    struct Case {
        const char* name;
        uint32_t expect;
    } cases[] = {
        {"Width", 640},          {"Height", 480},      {"PixelFormat", 0x01080009}, {"Binning", 2},
        {"OffsetX", 0x20},       {"TriggerMode", 1},   {"TriggerSource", 2},        {"SensorWidth", 1920},
        {"ExposureTime", 1235},  {"BlackLevel", uint32_t(-64)},
    };
    for (const Case& c : cases) {
        uint32_t v = 0;
        EXPECT_EQ(TLReadIntegral(rd, &xml, c.name, v), ZC_S_OK) << c.name;
        EXPECT_EQ(v, c.expect) << c.name;
    }
    std::string model;
    EXPECT_EQ(TLReadString(rd, &xml, "DeviceModelName", model), ZC_S_OK);
    EXPECT_EQ(model, "TC-1000");

    const TLNode* width = xml.findNode("Width");
    EXPECT_EQ(width->integer.max, 4096);
    EXPECT_EQ(width->integer.inc, 16);
    const TLNode* expo = xml.findNode("ExposureTime");
    // The node takes the kind the table asked for, not that of the register behind it.
    EXPECT_EQ(expo->type, FeatureType::Integer);
    EXPECT_EQ(expo->integer.min, 10);
    EXPECT_EQ(expo->integer.max, 1000000);
    const TLNode* trigger = xml.findNode("TriggerMode");
    EXPECT_EQ(trigger->boolean.on, 1);
    EXPECT_EQ(trigger->boolean.off, 0);
    EXPECT_EQ(xml.findNode("PixelFormat")->enumeration.count(), 3u);

    // A float register takes the value as a float; a bit field is never
    // written whole over its neighbours.
    EXPECT_EQ(WriteIntegral(wr, expo, uint32_t(5000)), ZC_S_OK);
    uint32_t v = 0;
    EXPECT_EQ(TLReadIntegral(rd, &xml, "ExposureTime", v), ZC_S_OK);
    EXPECT_EQ(v, 5000u);
    // 5000 is about 1.22 times 2 to the 12th, so the biased exponent is 1023 + 12 = 0x40b and the
    // first byte is 0x40. An integer 5000 would have left 0 there.
    EXPECT_EQ(dev.mem[0x120], 0x40); // 5000.0 as a big-endian double
    EXPECT_EQ(WriteIntegral(wr, xml.findNode("TriggerMode"), uint32_t(0)), ZC_E_NOTIMPL);
    EXPECT_EQ(dev.at(0x144, 4), (std::vector<uint8_t>{0, 0, 0, 0x05}));
    // A command is run by writing the node's own commandValue to its register, so callers should
    // take the value from the node and not assume 1.
    EXPECT_EQ(WriteIntegral(wr, xml.findNode("AcquisitionStart"), xml.findNode("AcquisitionStart")->commandValue), ZC_S_OK);
    EXPECT_EQ(dev.at(0x140, 4), (std::vector<uint8_t>{0, 0, 0, 1}));
}

// Two outcomes are kept apart. A text that cannot be parsed as a whole, or that holds an
// unreadable number, fails with ZC_E_FAIL; a readable one with a single unusable feature stays
// ZC_S_OK and just lacks that feature. A caller therefore has to check status and hasNode both.
TEST(TLXml, HostileDescriptionsFailCleanly)
{
    const FeatureTable table = {{"Width", FeatureType::Integer}, {"Model", FeatureType::String}};
    std::string deep;
    // The 200000 levels are properly closed, so the text is well-formed and is refused for its
    // depth. A parser that recursed through each level could run out of stack.
    for (int i = 0; i < 200000; ++i) deep += "<a>";
    for (int i = 0; i < 200000; ++i) deep += "</a>";

    // The cycle case has A and B naming each other, so following pValue must stop by itself. The
    // bad bit field asks for bit 40 in a 2-byte register, which has bits 0 to 15. The last case is
    // the counterpart to the deep nesting: a few levels of Group must not cost the feature.
    const struct {
        const char* what;
        std::string text;
        int32_t status;
        bool widthKept;
    } cases[] = {
        {"no root", "<Other><Integer Name=\"Width\"><Address>0</Address></Integer></Other>", ZC_E_FAIL, false},
        {"malformed", "<RegisterDescription><Integer Name=\"Width\">", ZC_E_FAIL, false},
        {"empty", "", ZC_E_FAIL, false},
        {"deep nesting", "<RegisterDescription>" + deep + "</RegisterDescription>", ZC_E_FAIL, false},
        {"bad number", wrap("<Integer Name=\"Width\"><Address>zz</Address></Integer>"), ZC_E_FAIL, false},
        {"pValue cycle", wrap("<Integer Name=\"Width\"><pValue>A</pValue></Integer><Integer Name=\"A\"><pValue>B</pValue></Integer>"
                              "<Integer Name=\"B\"><pValue>A</pValue></Integer>"), ZC_S_OK, false},
        {"missing pValue", wrap("<Integer Name=\"Width\"><pValue>Nowhere</pValue></Integer>"), ZC_S_OK, false},
        {"unknown pAddress", wrap("<Integer Name=\"Width\"><pAddress>Calc</pAddress></Integer><IntSwissKnife Name=\"Calc\"/>"), ZC_S_OK, false},
        {"huge string", wrap("<StringReg Name=\"Model\"><Address>0</Address><Length>0xffffffff</Length></StringReg>"), ZC_S_OK, false},
        {"bad bit field", wrap("<Integer Name=\"Width\"><pValue>R</pValue></Integer><MaskedIntReg Name=\"R\"><Address>0</Address>"
                               "<Length>2</Length><LSB>4</LSB><MSB>40</MSB><Endianess>LittleEndian</Endianess></MaskedIntReg>"), ZC_S_OK, false},
        {"deep but fine", wrap("<Group><Group><Group><Integer Name=\"Width\"><Address>4</Address></Integer></Group></Group></Group>"), ZC_S_OK, true},
    };
    for (const auto& c : cases) {
        TLXml xml(c.text, &table);
        EXPECT_EQ(xml.status(), c.status) << c.what;
        EXPECT_EQ(xml.hasNode("Width"), c.widthKept) << c.what;
        // Model is described in the huge string case alone, where its length of 0xffffffff must
        // get it dropped. Asking for nodes stays valid after a failed parse and answers false.
        EXPECT_FALSE(xml.hasNode("Model")) << c.what;
    }
}

} // namespace
} // namespace zedra::test
