// The "CFBZ" record of the configuration store and the "XW" accessory block
// in device EEPROM, and how both keep clear of the camera's name record.
#include "MemEeprom.h"
#include "sdk/core/EepromCfgBlock.h"
#include "sdk/core/Implcfg.h"

#include <boost/property_tree/ptree.hpp>
#include <bzlib.h>
#include <gtest/gtest.h>

using namespace zedra;
using zedra::test::MemEeprom;

namespace {

constexpr int32_t kRecordInUse = int32_t(0x800700B7);
constexpr int32_t kFail = int32_t(0x80004005);
constexpr int32_t kGenFailure = int32_t(0x8007001F);

std::vector<uint8_t> bz(const std::string& text)
{
    std::vector<uint8_t> out(text.size() * 2 + 1024);
    unsigned n = unsigned(out.size());
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &n, const_cast<char*>(text.data()),
                                       unsigned(text.size()), 9, 0, 30),
              BZ_OK);
    out.resize(n);
    return out;
}

void le32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}

// A "CFBZ" record written by hand, with the lengths open to forgery.
std::vector<uint8_t> cfbz(const std::vector<uint8_t>& packed, uint32_t plainLength, uint32_t packedLength)
{
    std::vector<uint8_t> r = {'C', 'F', 'B', 'Z'};
    le32(r, packedLength);
    le32(r, plainLength);
    r.insert(r.end(), packed.begin(), packed.end());
    return r;
}

std::unique_ptr<Implcfg> eepromStore(const char16_t* options = u"eeprom=256")
{
    return std::make_unique<Implcfg>(u"Model", options, ImplcfgDefaults{});
}

TEST(CfgEeprom, RecordRoundTripsThroughTheDevice)
{
    MemEeprom mem;
    {
        auto cfg = eepromStore();
        cfg->putUInt("Expo", 12345);
        cfg->putBlob("pgt", std::vector<uint8_t>{1, 2, 3}.data(), 3);
        const int32_t wrote = cfg->dump(&mem);
        ASSERT_EQ(wrote, int32_t(12 + (mem.mem[260] | mem.mem[261] << 8)));
    }
    EXPECT_EQ(std::string(mem.mem.begin() + 256, mem.mem.begin() + 260), "CFBZ");

    auto cfg = eepromStore();
    EXPECT_EQ(cfg->getUInt("Expo", 0), 0u); // loaded only at first open
    cfg->init_eeprom(mem);
    EXPECT_EQ(cfg->getUInt("Expo", 0), 12345u);
    EXPECT_EQ(cfg->getBlob("pgt"), (std::vector<uint8_t>{1, 2, 3}));

    // An explicit address overrides the location.
    ASSERT_GT(cfg->dump_to_eeprom(mem, 0x400), 0);
    auto other = eepromStore(u"eeprom=1024");
    other->init_eeprom(mem);
    EXPECT_EQ(other->getUInt("Expo", 0), 12345u);
}

TEST(CfgEeprom, BadRecordsLeaveTheTreeEmpty)
{
    const std::string ini = "Expo=5\n";
    const auto packed = bz(ini);
    const uint32_t plen = uint32_t(packed.size()), ulen = uint32_t(ini.size());
    auto corrupt = packed;
    corrupt[corrupt.size() / 2] ^= 0x55;
    auto magic = cfbz(packed, ulen, plen);
    magic[0] = 'X';

    struct Case {
        const char* what;
        std::vector<uint8_t> record;
    } cases[] = {
        {"erased memory", {}},
        {"wrong magic", magic},
        {"plain length 70000", cfbz(packed, 70000, plen)},
        {"packed length 65536", cfbz(packed, ulen, 65536)},
        {"zero plain length", cfbz(packed, 0, plen)},
        {"plain length too small", cfbz(packed, ulen - 1, plen)},
        {"plain length too large", cfbz(packed, ulen + 1, plen)},
        {"truncated stream", cfbz({packed.begin(), packed.end() - 8}, ulen, plen - 8)},
        {"corrupt stream", cfbz(corrupt, ulen, plen)},
        {"bad ini text", cfbz(bz("[open\n"), 6, uint32_t(bz("[open\n").size()))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemEeprom mem(512);
        mem.put(0, c.record);
        auto cfg = eepromStore(u"eeprom");
        cfg->init_eeprom(mem);
        EXPECT_TRUE(cfg->tree()->empty());
    }

    // A record that runs past the end of the memory is a short read.
    MemEeprom small(40);
    const auto longRecord = cfbz(packed, ulen, 200);
    small.put(0, {longRecord.begin(), longRecord.begin() + 40});
    auto cfg = eepromStore(u"eeprom");
    cfg->init_eeprom(small);
    EXPECT_TRUE(cfg->tree()->empty());

    MemEeprom failing;
    failing.readError = kGenFailure;
    cfg->init_eeprom(failing);
    EXPECT_TRUE(cfg->tree()->empty());
}

TEST(CfgEeprom, OnlyEepromModeLoads)
{
    MemEeprom mem;
    auto cfg = eepromStore();
    cfg->putUInt("A", 1);
    ASSERT_GT(cfg->dump(&mem), 0);
    MemEeprom zero;
    zero.put(0, {mem.mem.begin() + 256, mem.mem.begin() + 512});
    Implcfg json(u"M", u"json", ImplcfgDefaults{}); // no location: no tree
    json.init_eeprom(zero);
    EXPECT_EQ(json.getUInt("A", 0), 0u);
    EXPECT_EQ(zero.reads, 0);
}

TEST(CfgEeprom, WritesRefuseToOverwriteTheNameRecord)
{
    MemEeprom mem;
    mem.putName("Bench scope");
    const auto before = mem.mem;

    auto cfg = eepromStore(u"eeprom"); // default address 0
    cfg->putUInt("Expo", 1);
    EXPECT_EQ(cfg->dump(&mem), kRecordInUse);
    EXPECT_EQ(cfg->dump_to_eeprom(mem, 0x40), kRecordInUse); // 0x40 still lies inside the 72 bytes
    uint8_t four[4] = {1, 2, 3, 4};
    EXPECT_EQ(SaveEEPROMCfg(mem, 1, four, 4, 192), kRecordInUse);
    EXPECT_EQ(mem.mem, before);
    EXPECT_EQ(mem.writes, 0);

    EXPECT_GT(cfg->dump_to_eeprom(mem, 72), 0); // behind the name record is free
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 72, mem.mem.begin()));

    // With no name record at 0, the default address is used as before.
    MemEeprom blank;
    EXPECT_GT(cfg->dump(&blank), 0);
    cfg->putUInt("Changed", 1);
    EXPECT_GT(cfg->dump(&blank), 0); // its own record may be replaced
    // ...but the accessory block does not overwrite it, nor it the block.
    EXPECT_EQ(SaveEEPROMCfg(blank, 1, four, 4, 192), kRecordInUse);
    MemEeprom wheel;
    ASSERT_EQ(SaveEEPROMCfg(wheel, 1, four, 4, 192), 0);
    EXPECT_EQ(cfg->dump(&wheel), kRecordInUse);
    EXPECT_EQ(LoadEEPROMCfg(wheel).payload, (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(CfgEeprom, OnlyAChangedStoreIsWritten)
{
    // Every stop dumps the store: the EEPROM is written only when it would change.
    MemEeprom mem;
    {
        auto cfg = eepromStore();
        cfg->putUInt("Expo", 100);
        ASSERT_GT(cfg->dump(&mem), 0);
        EXPECT_EQ(cfg->dump(&mem), 0);
        EXPECT_EQ(mem.writes, 1);
        cfg->putUInt("Expo", 100); // the same value again
        EXPECT_EQ(cfg->dump(&mem), 0);
        cfg->putUInt("Expo", 200);
        EXPECT_GT(cfg->dump(&mem), 0);
        EXPECT_EQ(mem.writes, 2);
    }
    // A store read from the EEPROM is what the EEPROM holds: nothing to write.
    auto cfg = eepromStore();
    cfg->init_eeprom(mem);
    EXPECT_EQ(cfg->dump(&mem), 0);
    EXPECT_EQ(mem.writes, 2);
    // Another EEPROM (or one changed behind the store's back) gets the record.
    MemEeprom other;
    EXPECT_GT(cfg->dump(&other), 0);
    EXPECT_EQ(other.writes, 1);
    // A failed write leaves the store to be written the next time.
    cfg->putUInt("Expo", 300);
    mem.writeError = kGenFailure;
    EXPECT_EQ(cfg->dump(&mem), kGenFailure);
    mem.writeError = 0;
    EXPECT_GT(cfg->dump(&mem), 0);
}

TEST(CfgEeprom, WriteResultsArePassedOn)
{
    MemEeprom mem;
    auto cfg = eepromStore();
    EXPECT_EQ(cfg->dump(&mem), kFail); // an empty tree makes empty INI text
    cfg->putUInt("A", 1);
    mem.writeError = kGenFailure;
    EXPECT_EQ(cfg->dump(&mem), kGenFailure);
    EXPECT_EQ(cfg->dump(nullptr), int32_t(0x80070057));

    // Text the reader would never take back is not written at all.
    MemEeprom big(1 << 20);
    auto large = eepromStore(u"eeprom=0");
    for (int i = 0; i < 5000; ++i)
        large->putUInt("Key" + std::to_string(i), 1000000u + i);
    EXPECT_EQ(large->dump(&big), kFail);
    EXPECT_EQ(big.writes, 0);
}

TEST(AccessoryBlock, SavesAndLoads)
{
    MemEeprom mem;
    const uint8_t slots[4] = {7, 0, 0, 0};
    ASSERT_EQ(SaveEEPROMCfg(mem, 1, slots, 4, 192), 0);
    EXPECT_EQ(mem.mem[0], 0x58);
    EXPECT_EQ(mem.mem[1], 0x57);
    EepromCfg got = LoadEEPROMCfg(mem);
    EXPECT_EQ(got.version, 1);
    EXPECT_EQ(got.payload, std::vector<uint8_t>(slots, slots + 4));

    // Too little room to compress into writes nothing.
    MemEeprom tight;
    EXPECT_EQ(SaveEEPROMCfg(tight, 2, slots, 4, 20), kFail);
    EXPECT_EQ(tight.writes, 0);
    EXPECT_EQ(SaveEEPROMCfg(tight, 2, slots, 4, 3), kFail);
}

TEST(AccessoryBlock, BadBlocksLoadAsNothing)
{
    auto block = [](uint8_t version, const std::vector<uint8_t>& packed, uint16_t n) {
        std::vector<uint8_t> b = {0x58, 0x57, version, uint8_t(n), uint8_t(n >> 8)};
        b.insert(b.end(), packed.begin(), packed.end());
        return b;
    };
    const auto small = bz("abcd");
    const auto large = bz(std::string(129, 'a')); // decompresses past 128 bytes
    ASSERT_LE(large.size() + 5, 128u);
    auto corrupt = small;
    corrupt[small.size() / 2] ^= 0x40;

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t memSize;
    } cases[] = {
        {"no marker", {0x57, 0x58, 1, 4, 0, 1, 2, 3, 4}, 4096},
        {"124 packed bytes", block(1, std::vector<uint8_t>(124, 0), 124), 4096},
        {"zero length", block(1, {}, 0), 4096},
        {"payload over 128 bytes", block(1, large, uint16_t(large.size())), 4096},
        {"corrupt stream", block(1, corrupt, uint16_t(corrupt.size())), 4096},
        {"short memory", block(1, small, uint16_t(small.size())), 20},
        {"short header", {0x58, 0x57, 1}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemEeprom mem(c.memSize);
        mem.put(0, {c.bytes.begin(), c.bytes.begin() + std::min(c.bytes.size(), c.memSize)});
        EepromCfg got = LoadEEPROMCfg(mem);
        EXPECT_EQ(got.version, 0);
        EXPECT_TRUE(got.payload.empty());
    }
}

} // namespace
