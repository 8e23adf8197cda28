// How a camera's preset list is kept in its configuration store.
#include "sdk/core/Implcfg.h"
#include "sdk/core/Preset.h"

#include <boost/crc.hpp>
#include <gtest/gtest.h>

#include <cstring>

using namespace zedra;

namespace {

// Checks how preset blobs are read, converted from older layouts and rebuilt, and then how a
// Preset saves and reloads them through an Implcfg. The blob tests build their input byte by byte,
// so the reader is not merely tested against the library's own writer. Several tests pass one list
// to successive reads, and later expectations rely on what the last successful read left in it.
// The 16-byte magics hold a GUID in memory order, with its first three fields little-endian.
const uint8_t kCurrent[16] = {0x62, 0xA0, 0x88, 0x92, 0x7B, 0x4C, 0x07, 0x43,
                              0xAE, 0xC1, 0x50, 0x56, 0x48, 0x8A, 0xEA, 0x8C};
// {46DF005E-5A10-496D-A8DB-3D6EDC00742D}, the first old version
const uint8_t kVersion1[16] = {0x5E, 0x00, 0xDF, 0x46, 0x10, 0x5A, 0x6D, 0x49,
                               0xA8, 0xDB, 0x3D, 0x6E, 0xDC, 0x00, 0x74, 0x2D};
// {E921124D-DB59-4BF4-8073-3B8345AF0156}, version 10
const uint8_t kVersion10[16] = {0x4D, 0x12, 0x21, 0xE9, 0x59, 0xDB, 0xF4, 0x4B,
                                0x80, 0x73, 0x3B, 0x83, 0x45, 0xAF, 0x01, 0x56};

// {261CEAF3-0D57-4E15-ABA1-838B13719CD1}, version 14 (128-byte owner field)
const uint8_t kVersion14[16] = {0xF3, 0xEA, 0x1C, 0x26, 0x57, 0x0D, 0x15, 0x4E,
                                0xAB, 0xA1, 0x83, 0x8B, 0x13, 0x71, 0x9C, 0xD1};

const std::u16string kOwner = u"Scope 2000";

// A blob of any version laid out by hand: magic, owner field, records, CRC.
std::vector<uint8_t> blob(const uint8_t* magic, size_t ownerBytes, size_t recordSize,
                          const std::vector<std::vector<uint8_t>>& records, const std::u16string& owner = kOwner)
{
    // The owner field starts zeroed, so a name shorter than the field is terminated without
    // further work.
    std::vector<uint8_t> b(16 + ownerBytes, 0);
    std::memcpy(b.data(), magic, 16);
    // The bound admits a UTF-16 unit only when both its bytes fit, so a longer owner is cut at the
    // field's end and then has no terminator.
    for (size_t i = 0; i < owner.size() && 2 * i + 1 < ownerBytes; ++i) {
        b[16 + 2 * i] = uint8_t(owner[i]);
        b[17 + 2 * i] = uint8_t(owner[i] >> 8);
    }
    // Taken by value, so that padding or cutting to recordSize leaves the caller's record alone.
    for (auto r : records) {
        r.resize(recordSize, 0);
        b.insert(b.end(), r.begin(), r.end());
    }
    // The check value covers everything before it and is appended in host byte order. With a
    // 128-byte owner field and no records the blob is 16 + 128 + 4 = 148 bytes.
    boost::crc_32_type crc;
    crc.process_bytes(b.data(), b.size());
    const uint32_t v = crc.checksum();
    b.insert(b.end(), reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + 4);
    return b;
}

// The name is copied without a terminator, so size must exceed 2 * name.size() for the zero fill
// to end it.
std::vector<uint8_t> namedRecord(const std::u16string& name, size_t size)
{
    std::vector<uint8_t> r(size, 0);
    std::memcpy(r.data(), name.data(), 2 * name.size());
    return r;
}

// Copying the bytes avoids an unaligned or aliased 32-bit access into the record.
uint32_t at32(const PresetRecord& r, size_t at)
{
    uint32_t v;
    std::memcpy(&v, r.data() + at, 4);
    return v;
}

TEST(PresetBlob, CurrentVersionSizesAndCheckValue)
{
    std::vector<PresetRecord> list;
    auto empty = blob(kCurrent, 128, 520, {});
    ASSERT_EQ(empty.size(), 148u);
    // Starting from three records shows that a valid empty blob clears the list instead of leaving
    // it as it was.
    list.resize(3);
    EXPECT_EQ(Preset::ReadBlob(empty.data(), empty.size(), kOwner, list), 0);
    EXPECT_TRUE(list.empty());

    auto two = blob(kCurrent, 128, 520, {namedRecord(u"day", 520), namedRecord(u"night", 520)});
    EXPECT_EQ(Preset::ReadBlob(two.data(), 132, kOwner, list), -2); // too short
    // One byte less than 148 + 2 * 520 = 1188 no longer divides into whole records, so this is a
    // size error like the one above.
    EXPECT_EQ(Preset::ReadBlob(two.data(), two.size() - 1, kOwner, list), -2);
    // The blob itself is intact here; just the expected owner differs, which has its own code, -3.
    EXPECT_EQ(Preset::ReadBlob(two.data(), two.size(), u"Scope 2000@WBRGB", list), -3);
    EXPECT_EQ(Preset::ReadBlob(two.data(), two.size(), kOwner, list), 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(Preset::RecordName(list[1]), u"night");

    // Changing any byte makes the check value fail, and the list stays.
    for (size_t pos = 0; pos < two.size(); ++pos) {
        auto bad = two;
        bad[pos] ^= 0x01;
        EXPECT_LT(Preset::ReadBlob(bad.data(), bad.size(), kOwner, list), 0) << pos;
        EXPECT_EQ(list.size(), 2u);
    }
    // Besides testing the writer, byte equality proves that the failed reads above left the
    // records' contents alone, not just their number.
    EXPECT_EQ(Preset::BuildBlob(list, kOwner), two);
}

TEST(PresetBlob, DampingAboveOneThousandReadsAsZero)
{
    auto r = namedRecord(u"a", 520);
    // Both values are 16-bit, low byte first: 1001 becomes 0xE9, 0x03. One lies just past the
    // limit and the other exactly on it, so the pair pins the comparison.
    r[346] = 1001 & 0xFF, r[347] = 1001 >> 8;
    r[370] = 1000 & 0xFF, r[371] = 1000 >> 8;
    auto b = blob(kCurrent, 128, 520, {r});
    std::vector<PresetRecord> list;
    ASSERT_EQ(Preset::ReadBlob(b.data(), b.size(), kOwner, list), 0);
    EXPECT_EQ(list[0][346] | list[0][347] << 8, 0);
    EXPECT_EQ(list[0][370] | list[0][371] << 8, 1000);
}

TEST(PresetBlob, OldVersionsConvert)
{
    auto r1 = namedRecord(u"old", 376);
    r1[300] = 0x77; // carried in place
    r1[368] = 1, r1[369] = 2, r1[370] = 3; // carried to 448..450
    auto v1 = blob(kVersion1, 64, 376, {r1, r1});
    // Here the frame around the records is 16 + 64 + 4 = 84 bytes, because the owner field is 64
    // bytes instead of 128.
    ASSERT_EQ(v1.size(), 84u + 376 * 2);
    std::vector<PresetRecord> list;
    ASSERT_EQ(Preset::ReadBlob(v1.data(), v1.size(), kOwner, list), 0);
    ASSERT_EQ(list.size(), 2u);
    for (const PresetRecord& r : list) {
        EXPECT_EQ(Preset::RecordName(r), u"old");
        EXPECT_EQ(r[300], 0x77);
        EXPECT_EQ(r[448], 1);
        EXPECT_EQ(r[450], 3);
        EXPECT_EQ(r[453], 1);
        // Offset 400 lies past the end of the 376-byte source record, as do the 32-bit fields
        // below, so these values must be filled in by the conversion.
        EXPECT_EQ(r[400], 1);
        EXPECT_EQ(at32(r, 408), 5u);
        EXPECT_EQ(at32(r, 412), 5u);
        EXPECT_EQ(at32(r, 468), 350000u);
        EXPECT_EQ(at32(r, 472), 500u);
        EXPECT_EQ(r[368], 0); // the old place of the moved bytes is not filled
    }

    std::vector<std::vector<uint8_t>> many(57, namedRecord(u"p", 464));
    for (auto& r : many)
        r[457] = 9, r[400] = 3; // 457 moves to 481; 400 is replaced by its default
    auto v10 = blob(kVersion10, 64, 464, many);
    // 84 + 57 * 464 = 26532.
    ASSERT_EQ(v10.size(), 26532u);
    ASSERT_EQ(Preset::ReadBlob(v10.data(), v10.size(), kOwner, list), 0);
    ASSERT_EQ(list.size(), 57u);
    EXPECT_EQ(list[56][481], 9);
    EXPECT_EQ(list[56][400], 1);
    // Cut by one record: the size fits but the check value no longer does.
    EXPECT_LT(Preset::ReadBlob(v10.data(), v10.size() - 464, kOwner, list), 0);
    EXPECT_LT(Preset::ReadBlob(v10.data(), v10.size() - 1, kOwner, list), 0);

    auto r14 = namedRecord(u"v14", 488);
    // Bytes 468 and 474 should both move up by 24, to 492 and 498, while 400 keeps its 3.
    r14[468] = 7, r14[474] = 5, r14[400] = 3;
    auto v14 = blob(kVersion14, 128, 488, {r14});
    ASSERT_EQ(Preset::ReadBlob(v14.data(), v14.size(), kOwner, list), 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0][492], 7);
    EXPECT_EQ(list[0][498], 5);
    EXPECT_EQ(list[0][400], 3); // no defaults in this version
    EXPECT_EQ(Preset::RecordName(list[0]), u"v14");
    // Reloads the 57 records, so that the rejected blob below can be seen to leave the list
    // unchanged.
    ASSERT_EQ(Preset::ReadBlob(v10.data(), v10.size(), kOwner, list), 0);

    // The layout, owner and check value of this blob are valid, which leaves the magic as the
    // reason for its rejection.
    const uint8_t unknown[16] = {1};
    auto other = blob(unknown, 128, 520, {});
    EXPECT_LT(Preset::ReadBlob(other.data(), other.size(), kOwner, list), 0);
    EXPECT_EQ(list.size(), 57u);
}

TEST(PresetBlob, OwnerNameIsReadWithinItsField)
{
    // A field filled to its end with no terminator, with more text behind it.
    std::vector<uint8_t> mem(200, 0);
    // Writing every second byte gives 100 UTF-16 letters, well beyond the 64 that a 128-byte field
    // holds.
    for (size_t i = 0; i < 100; ++i)
        mem[2 * i] = 'A';
    EXPECT_EQ(Preset::MatchName(mem.data(), 128, std::u16string(64, u'A')), 0);
    // The 65th letter is present in memory but outside the field, so a match here would mean the
    // reader ran past the field's end.
    EXPECT_EQ(Preset::MatchName(mem.data(), 128, std::u16string(65, u'A')), -1);
    EXPECT_EQ(Preset::MatchName(mem.data(), 64, std::u16string(32, u'A')), 0);

    PresetRecord r;
    r.fill('B'); // a name with no terminator anywhere in the record
    EXPECT_EQ(Preset::RecordName(r).size(), kPresetNameChars);
}

TEST(PresetStore, ListsLiveUnderTheKeyOfTheWhiteBalanceMode)
{
    // One Implcfg outlives both Preset objects, so the second one can only get its list from what
    // the first saved there.
    Implcfg tt(u"Scope", u"eeprom", ImplcfgDefaults{});
    {
        Preset p(tt, u"Scope");
        EXPECT_EQ(p.key(), "pgt");
        EXPECT_TRUE(p.presets().empty());
        p.presets().push_back(PresetRecord{});
        // Eight bytes are the four letters; the zeroed record supplies the terminator.
        std::memcpy(p.presets()[0].data(), u"warm", 8);
        ASSERT_EQ(p.SavePresets(), 0);
    }
    Preset again(tt, u"Scope");
    ASSERT_EQ(again.presets().size(), 1u);
    EXPECT_EQ(Preset::RecordName(again.presets()[0]), u"warm");

    again.presets().clear();
    ASSERT_EQ(again.SavePresets(), 0);
    // An empty list is stored as no bytes at all, not as a 148-byte blob without records.
    EXPECT_EQ(tt.getBlob("pgt").size(), 0u);
    EXPECT_TRUE(Preset(tt, u"Scope").presets().empty());

    // An RGB-gain list is invisible in temperature-and-tint mode, and back.
    Implcfg rgb(u"Scope", u"eeprom;wb=rgb", ImplcfgDefaults{});
    Preset pr(rgb, u"Scope");
    EXPECT_EQ(pr.key(), "pgt@WBRGB");
    EXPECT_EQ(pr.ownerName(), u"Scope@WBRGB");
    pr.presets().resize(2);
    ASSERT_EQ(pr.SavePresets(), 0);
    const auto stored = rgb.getBlob("pgt@WBRGB");
    ASSERT_EQ(stored.size(), 148u + 2 * 520);
    std::vector<PresetRecord> list;
    // The separate keys are not the sole barrier: handed the other mode's bytes directly, the
    // reader still refuses them because the owner lacks the suffix.
    EXPECT_LT(Preset::ReadBlob(stored.data(), stored.size(), u"Scope", list), 0);
}

} // namespace
