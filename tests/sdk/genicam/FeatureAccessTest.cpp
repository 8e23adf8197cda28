// Feature access by name, shared by the GenTL and PCIe cameras: each integer
// kind's width and sign at the address plus offset, the typed writes, data
// blocks and their transfer results, and ports that lack a side.
#include "sdk/net/genicam/FeatureAccess.h"
#include "sdk/net/genicam/TLXml.h"
#include "tests/sdk/genicam/RegisterSpace.h"
#include <zedracam.h>
#include <gtest/gtest.h>

namespace zedra::test {
namespace {

// Writes and reads named features and checks the bytes that land in a flat register array. The
// table gives each name its type, the XML gives it an address, length and byte order, and the
// fixture joins both with the array's reader and writer into a port. Tests steer transfers by
// setting a shortfall or an error on the array, then look at its memory and transfer counters.
// Each test gets a fresh fixture, so memory and counters start at zero.
const FeatureTable kTable = {
    {"Le4", FeatureType::Integer},        {"Be8", FeatureType::Integer},      {"Le2", FeatureType::Integer},
    {"Byte", FeatureType::Integer},       {"Block", FeatureType::Integer},    {"Trigger", FeatureType::Boolean},
    {"Mode", FeatureType::Enumeration},   {"Start", FeatureType::Command},
};

// Registers lie far enough apart for the offsets used below to stay clear of the next one. The
// boolean's 7 and 2 differ from 1 and 0, so the tests can tell that the described values are
// written.
const std::string kXml = R"(<?xml version="1.0"?><RegisterDescription>
  <Integer Name="Le4"><Address>0x100</Address><Length>4</Length><Endianess>LittleEndian</Endianess></Integer>
  <Integer Name="Be8"><Address>0x200</Address><Length>8</Length><Endianess>BigEndian</Endianess></Integer>
  <Integer Name="Le2"><Address>0x300</Address><Length>2</Length><Endianess>LittleEndian</Endianess></Integer>
  <Integer Name="Byte"><Address>0x310</Address><Length>1</Length></Integer>
  <Integer Name="Block"><Address>0x400</Address><Length>4</Length></Integer>
  <Boolean Name="Trigger"><Address>0x500</Address><Length>1</Length><OnValue>7</OnValue><OffValue>2</OffValue></Boolean>
  <Enumeration Name="Mode"><EnumEntry Name="Slow"><Value>4</Value></EnumEntry><EnumEntry Name="Fast"><Value>9</Value></EnumEntry><Address>0x600</Address><Length>4</Length><Endianess>LittleEndian</Endianess></Enumeration>
  <Command Name="Start"><Address>0x700</Address><Length>4</Length><Endianess>LittleEndian</Endianess><CommandValue>0x5a</CommandValue></Command>
</RegisterDescription>)";

struct FeatureAccessTest : ::testing::Test {
    TLXml xml{kXml, &kTable};
    RegisterSpace regs;
    // The port points at this fixture's xml, and its reader and writer capture regs, so it must
    // not outlive the fixture.
    FeaturePort port() { return {&xml, regs.reader(), regs.writer()}; }
};

TEST_F(FeatureAccessTest, IntegerKindsCutOrExtendToTheRegister)
{
    ASSERT_EQ(xml.status(), ZC_S_OK);
    struct Case {
        const char* name;
        // Sets the width and sign of the value; the register's length and byte order come from the
        // XML.
        IntKind kind;
        // Holds the raw bits: -2 as I32 is passed as 0xFFFFFFFE. U16 cuts 0x12345 to 0x2345, which
        // a little-endian 4-byte register stores as 45 23 00 00.
        uint64_t value;
        uint32_t offset;
        // Register address plus offset, for example 0x100 + 8 = 0x108.
        uint64_t at;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        // The U32 kind at offset 0 and at an offset: the same encoding, moved by the offset.
        {"Le4", IntKind::U32, 0x11223344, 0, 0x100, {0x44, 0x33, 0x22, 0x11}},
        {"Le4", IntKind::U32, 0x11223344, 8, 0x108, {0x44, 0x33, 0x22, 0x11}},
        {"Le4", IntKind::I32, uint32_t(-2), 12, 0x10C, {0xFE, 0xFF, 0xFF, 0xFF}},
        // Into an 8-byte register the signed kind sign-extends, the unsigned one does not.
        {"Be8", IntKind::I32, uint32_t(-2), 0, 0x200, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"Be8", IntKind::U32, 0xFFFFFFFE, 0, 0x200, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"Be8", IntKind::U64, 0x0102030405060708, 0, 0x200, {1, 2, 3, 4, 5, 6, 7, 8}},
        // The narrow kinds cut the value to their width first.
        {"Le4", IntKind::U16, 0x12345, 0, 0x100, {0x45, 0x23, 0, 0}},
        {"Le2", IntKind::U8, 0x1FF, 0, 0x300, {0xFF, 0}},
        {"Byte", IntKind::U32, 0x1234, 0, 0x310, {0x34}},
    };
    for (const Case& c : cases) {
        // Filling with 0xAA proves that expected zero bytes were really written, and lets the
        // check after the register notice a write that is too long.
        regs.mem.assign(regs.mem.size(), 0xAA);
        EXPECT_EQ(TLWriteIntegral(port(), c.name, c.kind, c.value, c.offset), ZC_S_OK) << c.name;
        EXPECT_EQ(regs.at(c.at, c.bytes.size()), c.bytes) << c.name << " at 0x" << std::hex << c.at;
        EXPECT_EQ(regs.mem[c.at + c.bytes.size()], 0xAA) << c.name << ": nothing written past the register";
    }

    // Reads give the same bits back, signed, at the offset.
    int32_t v = 0;
    // -2 in little-endian order at 0x100 + 8, matching the offset passed to the read.
    regs.put(0x108, {0xFE, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(TLReadSigned(port(), "Le4", v, 8), ZC_S_OK);
    EXPECT_EQ(v, -2);
}

TEST_F(FeatureAccessTest, TypedWritesAndTheirRefusals)
{
    EXPECT_EQ(TLWriteBool(port(), "Trigger", true), ZC_S_OK);
    EXPECT_EQ(regs.mem[0x500], 7);
    EXPECT_EQ(TLWriteBool(port(), "Trigger", false), ZC_S_OK);
    EXPECT_EQ(regs.mem[0x500], 2);
    EXPECT_EQ(TLWriteEnum(port(), "Mode", "Fast"), ZC_S_OK);
    EXPECT_EQ(regs.at(0x600, 4), (std::vector<uint8_t>{9, 0, 0, 0}));
    EXPECT_EQ(TLWriteCommand(port(), "Start"), ZC_S_OK);
    EXPECT_EQ(regs.at(0x700, 4), (std::vector<uint8_t>{0x5a, 0, 0, 0}));

    // From here on the writer's call count must stand still, so each refusal has to come before
    // the transfer.
    const int writes = regs.writes;
    EXPECT_EQ(TLWriteEnum(port(), "Mode", "fast"), ZC_E_INVALIDARG) << "entries match exactly";
    // A feature of the wrong type is an invalid argument, an unknown name is not implemented, and
    // a port without a description is unexpected.
    EXPECT_EQ(TLWriteBool(port(), "Mode", true), ZC_E_INVALIDARG);
    EXPECT_EQ(TLWriteEnum(port(), "Trigger", "Fast"), ZC_E_INVALIDARG);
    EXPECT_EQ(TLWriteCommand(port(), "Le4"), ZC_E_INVALIDARG);
    EXPECT_EQ(TLWriteIntegral(port(), "Missing", IntKind::U32, 1), ZC_E_NOTIMPL);
    EXPECT_EQ(TLWriteCommand(FeaturePort{nullptr, regs.reader(), regs.writer()}, "Start"), ZC_E_UNEXPECTED);
    EXPECT_EQ(regs.writes, writes) << "a refused write sends nothing";

    // The writer moves 3 of the 4 bytes and reports success, so the caller has to compare the byte
    // counts itself.
    regs.shortBy = 1;
    EXPECT_EQ(TLWriteEnum(port(), "Mode", "Slow"), ZC_E_MOREDATA);
    regs.shortBy = 0;
    // The cast makes the code negative, and only a negative failWith makes the register space
    // fail.
    regs.failWith = int32_t(0x80070005);
    EXPECT_EQ(TLWriteIntegral(port(), "Le4", IntKind::U32, 1), int32_t(0x80070005)) << "the writer's failure";
}

TEST_F(FeatureAccessTest, DataBlocksMoveInOneTransfer)
{
    // Twelve bytes go to a feature whose described length is 4: for data blocks the caller's size
    // decides.
    const uint8_t block[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(TLWriteData(port(), "Block", block, sizeof block), ZC_S_OK);
    // The counter started at zero, so the whole block went out in a single call.
    EXPECT_EQ(regs.writes, 1);
    EXPECT_EQ(regs.at(0x400, 12), std::vector<uint8_t>(block, block + 12));

    // A read answers with the number of bytes that arrived, not S_OK.
    uint8_t back[16] = {};
    EXPECT_EQ(TLReadData(port(), "Block", back, 12), 12);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 12), std::vector<uint8_t>(block, block + 12));
    regs.shortBy = 5;
    // 12 - 5 = 7 bytes arrive. A caller must compare the result with the size it asked for, as a
    // short read is not negative.
    EXPECT_EQ(TLReadData(port(), "Block", back, 12), 7) << "a short read is its length";
    EXPECT_EQ(TLWriteData(port(), "Block", block, sizeof block), ZC_E_MOREDATA) << "a short write fails";
    regs.shortBy = 0;
    regs.failWith = int32_t(0x80070005);
    EXPECT_EQ(TLReadData(port(), "Block", back, 12), int32_t(0x80070005));
    EXPECT_EQ(TLWriteData(port(), "Block", block, sizeof block), int32_t(0x80070005));
    // The transfer error is still set, yet the missing name is reported: the lookup comes before
    // the transfer.
    EXPECT_EQ(TLReadData(port(), "Missing", back, 12), ZC_E_NOTIMPL);
}

TEST_F(FeatureAccessTest, APortWithoutAReaderOrWriterRefusesThatSide)
{
    // A frame grabber is only ever written: its port has no reader.
    const FeaturePort writeOnly{&xml, {}, regs.writer()};
    uint8_t b[4];
    int32_t v;
    EXPECT_EQ(TLReadData(writeOnly, "Block", b, 4), ZC_E_UNEXPECTED);
    EXPECT_EQ(TLReadSigned(writeOnly, "Le4", v), ZC_E_UNEXPECTED);
    // The missing reader does not stand in the way of a write, so writing an enumeration needs no
    // read first.
    EXPECT_EQ(TLWriteEnum(writeOnly, "Mode", "Slow"), ZC_S_OK);
    const FeaturePort readOnly{&xml, regs.reader(), {}};
    EXPECT_EQ(TLWriteData(readOnly, "Block", b, 4), ZC_E_UNEXPECTED);
    EXPECT_EQ(TLWriteIntegral(readOnly, "Le4", IntKind::U32, 1), ZC_E_UNEXPECTED);
}

} // namespace
} // namespace zedra::test
