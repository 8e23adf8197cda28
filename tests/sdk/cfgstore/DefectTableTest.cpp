// The stored defect-pixel table: record parsing, per-slot lists, the frame
// check, the shifted copies and the serial text behind the table.
#include "sdk/core/DefectTable.h"
#include "sdk/core/SerialNumber.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace zedra;

namespace {

// Builds test records byte by byte, low byte first: u16(0x0102) appends 02 01. Each call returns
// the same object, so calls chain in the order of the stored fields, and the order of calls is the
// layout under test.
struct Bytes : std::vector<uint8_t> {
    Bytes& u8(uint8_t v) { push_back(v); return *this; }
    Bytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Bytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    Bytes& raw(const std::vector<uint8_t>& v) { insert(end(), v.begin(), v.end()); return *this; }
    Bytes& text(const std::string& s) { insert(end(), s.begin(), s.end()); return *this; }
};

// One group of a list: all pixels share the high bytes.
Bytes group(uint8_t xh, uint8_t yh, const std::vector<std::pair<uint8_t, uint8_t>>& lows)
{
    // Writes the two shared high bytes, a 16-bit pixel count, then all y low parts followed by all
    // x low parts. The pairs are given as (x, y), so the two loops read them in swapped roles. A
    // high byte counts steps of 255, not 256: high 2 and low 10 give 520.
    Bytes b;
    b.u8(xh).u8(yh).u16(uint16_t(lows.size()));
    for (auto& p : lows) b.u8(p.second); // y low parts
    for (auto& p : lows) b.u8(p.first);  // x low parts
    return b;
}

// Wraps a table as it lies in device memory: a 32-bit length, the mark '2', the 32-bit
// uncompressed size, then the bzip2 stream. The length covers the 9 header bytes and the stream
// but not the serial field after them. A nonzero lengthDelta falsifies only that length, leaving
// the stream intact, so a test can make it point past the data or into the stream.
Bytes packRecord(const Bytes& table, const std::string& serial = "", int32_t lengthDelta = 0)
{
    // bzip2 output can be larger than its input, and these tables are only a few bytes long, so
    // the fixed 1024 bytes give the room that doubling alone would not.
    std::vector<uint8_t> packed(table.size() * 2 + 1024);
    // Goes in as the buffer's capacity and comes back as the compressed size, which the resize and
    // the length field below rely on.
    unsigned n = unsigned(packed.size());
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packed.data()), &n,
                                       const_cast<char*>(reinterpret_cast<const char*>(table.data())),
                                       unsigned(table.size()), 9, 0, 30),
              BZ_OK);
    packed.resize(n);
    Bytes r;
    r.u32(uint32_t(9 + n + lengthDelta)).u8('2').u32(uint32_t(table.size())).raw(packed);
    if (!serial.empty()) {
        Bytes field;
        field.text(serial);
        // The serial field is 32 bytes wide. Zero padding ends a shorter text, and a text of 31
        // characters still keeps one terminator.
        field.resize(32, 0);
        r.raw(field);
    }
    return r;
}

// The frame sizes are what the pixel checks compare against. The number of lists is set apart from
// the three resolutions, so a test can ask for more lists than there are frames.
DefectModel model(uint32_t lists, bool skip = false)
{
    DefectModel m;
    m.listCount = lists;
    m.skip = skip;
    m.resolutions = {{1000, 800}, {500, 400}, {250, 200}};
    return m;
}

TEST(DefectTable, ParsesVersionTwoGroups)
{
    Bytes t;
    t.u8('2').u16(2);
    // The leading 3 counts pixels, not groups: groups are read until their pixels add up to it,
    // here 2 + 1.
    t.u32(3).raw(group(1, 0, {{45, 7}, {0, 0}})).raw(group(0, 2, {{9, 10}})); // list 0
    t.u32(0);                                                                 // list 1
    DefectTable table(model(2));
    const Bytes rec = packRecord(t);
    ASSERT_TRUE(table.PlbOnReadDefect(rec.data(), rec.size()));
    EXPECT_TRUE(table.present());
    const DefectList& l = table.list(0);
    ASSERT_EQ(l.count, 3);
    EXPECT_EQ(l.entries[0].x, 300); // 1 * 255 + 45
    EXPECT_EQ(l.entries[0].y, 7);
    EXPECT_EQ(l.entries[1].x, 255);
    EXPECT_EQ(l.entries[2].x, 9);
    EXPECT_EQ(l.entries[2].y, 520);
    EXPECT_EQ(table.list(1).count, 0);
    // An empty list still gets its index, so the slot is set up even when no pixel is stored for
    // it.
    EXPECT_EQ(table.list(1).idx, 1);
    EXPECT_TRUE(table.serial().empty()); // no room behind the table
}

TEST(DefectTable, ParsesVersionThreeAndFourEntries)
{
    // Version 4 stores three sections for a list, each with its own count: grouped pixels, 13-byte
    // entries and 7-byte entries. Version 3 stops after the second and version 2 after the first.
    // All sections land in one list in that order, hence entries 0, 1 and 2 below.
    Bytes t;
    t.u8('4').u16(1);
    t.u32(1).raw(group(0, 0, {{5, 5}}));
    // One 13-byte entry: x, y, four x offsets, four y offsets, kind 2.
    t.u32(1).u16(20).u16(30).u8(1).u8(0xFF).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(2);
    // One 7-byte entry: two x offsets, x, y, kind byte.
    t.u32(1).u8(2).u8(0xFE).u16(40).u16(50).u8(1);
    DefectTable table(model(1));
    const Bytes rec = packRecord(t);
    ASSERT_TRUE(table.PlbOnReadDefect(rec.data(), rec.size()));
    const DefectList& l = table.list(0);
    ASSERT_EQ(l.count, 3);
    EXPECT_EQ(l.entries[1].x, 20);
    // Offsets are signed bytes: 0xFF reads as -1, and 0xFE in the short entry as -2.
    EXPECT_EQ(l.entries[1].dx[1], -1);
    EXPECT_EQ(l.entries[1].kind, 2);
    EXPECT_EQ(l.entries[2].x, 40);
    EXPECT_EQ(l.entries[2].y, 50);
    EXPECT_EQ(l.entries[2].dx[1], -2);
    // The short entry's kind byte is not stored as it is: the 1 written above comes out as kind 7.
    EXPECT_EQ(l.entries[2].kind, 7);
}

TEST(DefectTable, DropsPixelsOutsideTheFrame)
{
    Bytes t;
    t.u8('3').u16(2);
    // List 0 (1000 x 800): x = 3 * 255 + 250 = 1015 lies outside; 999 lies inside.
    t.u32(2).raw(group(3, 0, {{250, 1}, {234, 1}}));
    // Entries whose neighbour lies outside, negative ones, and one far out.
    t.u32(4);
    t.u16(0).u16(0).u8(0xFF).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(1);   // left of column 0
    t.u16(0).u16(0).u8(0xFF).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);   // kind 0 reads none
    t.u16(0xFFFF).u16(3).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0); // x = -1
    t.u16(30000).u16(3).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
    // List 1 (500 x 400): y = 2 * 255 = 510 is outside this smaller frame.
    t.u32(1).raw(group(0, 2, {{3, 0}}));
    // Version 3 expects a count of 13-byte entries for every list, so list 1 needs this zero even
    // though it has none.
    t.u32(0);
    DefectTable table(model(2));
    const Bytes rec = packRecord(t);
    ASSERT_TRUE(table.PlbOnReadDefect(rec.data(), rec.size()));
    // Six pixels go in and two stay: x = 999 from the group, and the kind 0 entry at column 0.
    // Dropped pixels do not fail the record; the list is only shorter.
    ASSERT_EQ(table.list(0).count, 2);
    EXPECT_EQ(table.list(0).entries[0].x, 999);
    EXPECT_EQ(table.list(0).entries[1].kind, 0);
    EXPECT_EQ(table.list(1).count, 0);
    EXPECT_EQ(table.DefectListFor(1, false)->count, 0);

    // A list for a resolution the model does not have is never handed out.
    Bytes u;
    // Four lists against three resolutions: the fourth holds a pixel that would fit any frame, so
    // its empty result comes from the missing resolution and not from the position.
    u.u8('2').u16(4).u32(0).u32(0).u32(0).u32(1).raw(group(0, 0, {{1, 1}}));
    DefectTable extra(model(4));
    const Bytes rec2 = packRecord(u);
    ASSERT_TRUE(extra.PlbOnReadDefect(rec2.data(), rec2.size()));
    EXPECT_EQ(extra.list(3).count, 0);
}

TEST(DefectTable, RefusesBadRecordsAndKeepsNoLists)
{
    Bytes good;
    good.u8('2').u16(1).u32(1).raw(group(0, 0, {{1, 1}}));
    auto withTable = [](std::function<void(Bytes&)> edit) {
        Bytes t;
        edit(t);
        return packRecord(t);
    };
    Bytes badMark = packRecord(good);
    // Byte 4 is the format mark, right behind the 32-bit length.
    badMark[4] = '3';
    Bytes corrupt = packRecord(good);
    // The stream starts at byte 9, so byte 20 is its twelfth byte, inside the checksum of the
    // first bzip2 block. The header stays valid and the failure has to come from decompression.
    corrupt[20] ^= 0x5A;
    Bytes hugeOrig = packRecord(good);
    // Bytes 5 to 8 hold the uncompressed size; this makes it 0x7FFFFFFF, far more than the stream
    // yields.
    hugeOrig[5] = 0xFF, hugeOrig[6] = 0xFF, hugeOrig[7] = 0xFF, hugeOrig[8] = 0x7F;

    // Each record breaks one rule while the parts read before it stay valid. For example, "v4
    // entry cut short" claims two 7-byte entries but supplies exactly one.
    struct Case {
        const char* what;
        Bytes record;
    } cases[] = {
        {"list count differs from the model", withTable([&](Bytes& t) { t.u8('2').u16(2).u32(0).u32(0); })},
        {"bad version", withTable([&](Bytes& t) { t.u8('5').u16(1).u32(0); })},
        {"table too short", withTable([&](Bytes& t) { t.u8('2').u8(1); })},
        {"count above limit", withTable([&](Bytes& t) { t.u8('2').u16(1).u32(0x100000); })},
        {"negative count", withTable([&](Bytes& t) { t.u8('2').u16(1).u32(0xFFFFFFFF); })},
        {"count beyond the data", withTable([&](Bytes& t) { t.u8('2').u16(1).u32(5000).raw(group(0, 0, {{1, 1}})); })},
        {"group overflows count", withTable([&](Bytes& t) { t.u8('2').u16(1).u32(1).raw(group(0, 0, {{1, 1}, {2, 2}})); })},
        {"group cut short", withTable([&](Bytes& t) { t.u8('2').u16(1).u32(2).u8(0).u8(0).u16(2).u8(1); })},
        {"v3 count above limit", withTable([&](Bytes& t) { t.u8('3').u16(1).u32(0).u32(0x100000); })},
        {"v3 entry cut short", withTable([&](Bytes& t) { t.u8('3').u16(1).u32(0).u32(1).u32(0); })},
        {"v4 count above limit", withTable([&](Bytes& t) { t.u8('4').u16(1).u32(0).u32(0).u32(0x100000); })},
        {"v4 entry cut short", withTable([&](Bytes& t) { t.u8('4').u16(1).u32(0).u32(0).u32(2).u32(0).u16(0).u8(0); })},
        {"format mark", badMark},
        {"corrupt stream", corrupt},
        {"length below header", Bytes().u32(8).u8('2').u32(0)},
        {"length past the memory", packRecord(good, "", 1000)},
        {"length cuts the stream", packRecord(good, "", -6)},
        {"uncompressed length too large", hugeOrig},
        {"empty memory", Bytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int cleared = 0;
        DefectModel m = model(1);
        // A refused record must also clear the engine, or it could go on using an earlier list.
        // The counter is declared before the table, so it outlives the callback that refers to it.
        m.clearEngine = [&] { ++cleared; };
        DefectTable table(std::move(m));
        EXPECT_FALSE(table.PlbOnReadDefect(c.record.data(), c.record.size()));
        EXPECT_FALSE(table.present());
        EXPECT_EQ(table.list(0).count, 0);
        EXPECT_TRUE(table.list(0).entries.empty());
        EXPECT_GE(cleared, 1);
    }
}

TEST(DefectTable, KeepsTheSerialTextBehindTheTable)
{
    Bytes t;
    t.u8('2').u16(1).u32(0);
    const std::string sn = "AB2403151230450123456789ABCDEFG"; // 31 characters
    ASSERT_EQ(sn.size(), 31u);
    DefectTable table(model(1));
    const Bytes rec = packRecord(t, sn);
    ASSERT_TRUE(table.PlbOnReadDefect(rec.data(), rec.size()));
    EXPECT_EQ(table.serial(), sn);
    EXPECT_EQ(table.serialLength(), 31);

    // A field with no terminator is read within its 32 bytes.
    Bytes full = packRecord(t);
    // Packed without a serial and then extended by hand, because packRecord would pad the field.
    // All 32 bytes are used, and the 'Z' in the last one is dropped.
    full.text("XY240315123045ABCDEFGHIJKLMNOPQ").u8('Z');
    DefectTable unterminated(model(1));
    ASSERT_TRUE(unterminated.PlbOnReadDefect(full.data(), full.size()));
    EXPECT_EQ(unterminated.serial(), "XY240315123045ABCDEFGHIJKLMNOPQ");

    // The serial stays when the table behind it fails; network models read none.
    Bytes bad;
    // Claims three lists where the model has one, so the table is refused after it has been
    // unpacked.
    bad.u8('2').u16(3);
    DefectTable failing(model(1));
    const Bytes rec2 = packRecord(bad, "XX24031512");
    EXPECT_FALSE(failing.PlbOnReadDefect(rec2.data(), rec2.size()));
    EXPECT_EQ(failing.serial(), "XX24031512");
    DefectModel net = model(1);
    net.remote = true;
    DefectTable remote(net);
    ASSERT_TRUE(remote.PlbOnReadDefect(rec.data(), rec.size()));
    EXPECT_TRUE(remote.serial().empty());
}

TEST(DefectTable, SkipModelsUseTwoSlotsPerResolution)
{
    Bytes t;
    t.u8('2').u16(5);
    for (int i = 0; i < 5; ++i)
        t.u32(1).raw(group(0, 0, {{uint8_t(10 + i), 1}}));
    // Resolution 0 uses slot 0; a later resolution r uses slot 2r - 1 or, with the last argument
    // true, slot 2r. Resolution 2 thus maps to slots 3 and 4, and three resolutions need five
    // lists. Each list's x is 10 plus its slot, which shows which one was returned.
    DefectTable table(model(5, true));
    const Bytes rec = packRecord(t);
    ASSERT_TRUE(table.PlbOnReadDefect(rec.data(), rec.size()));
    EXPECT_EQ(table.DefectListFor(0, true)->entries[0].x, 10);
    EXPECT_EQ(table.DefectListFor(1, true, false)->entries[0].x, 11);
    EXPECT_EQ(table.DefectListFor(2, true, false)->idx, 3);
    EXPECT_EQ(table.DefectListFor(2, true, true)->idx, 4);
    // The res field does not match the first argument of DefectListFor: list 3 is returned for 2
    // above, yet holds 1.
    EXPECT_EQ(table.list(3).res, 1);
}

TEST(DefectTable, ShiftedCopiesFollowTheIspOffset)
{
    Bytes t;
    t.u8('2').u16(1).u32(2).raw(group(3, 0, {{230, 4}, {0, 5}})); // x = 995 and 765
    for (auto [offsets, expectX] : std::vector<std::pair<std::vector<int16_t>, std::vector<int>>>{
             {{3, 0}, {998, 768}},
             {{10, 0}, {999, 775}},   // clamped to the last column
             {{0, 0}, {995, 765}},    // no shift: the list as read
             {{3, 0, 4, 0, 5}, {995, 765}}}) { // an odd count matches nothing
        DefectModel m = model(1);
        // The callback fills the front of a fixed array of 32 and returns how many values count.
        // The first value shifts x at resolution 0: 995 + 3 = 998, while 995 + 10 = 1005 is held
        // at 999.
        m.ispOffsets = [offsets](std::array<int16_t, 32>& out) {
            std::copy(offsets.begin(), offsets.end(), out.begin());
            return uint32_t(offsets.size());
        };
        DefectTable table(m);
        const Bytes rec = packRecord(t);
        ASSERT_TRUE(table.PlbOnReadDefect(rec.data(), rec.size()));
        const DefectList* l = table.DefectListFor(0, false);
        ASSERT_EQ(l->count, 2);
        EXPECT_EQ(l->entries[0].x, expectX[0]);
        EXPECT_EQ(l->entries[1].x, expectX[1]);
        EXPECT_EQ(table.DefectListFor(0, true)->entries[0].x, 995); // the ISP in use sees the list as read
    }
}

TEST(DefectTable, LoadsFromTheDeviceOnce)
{
    struct Device : IDefectMemory {
        uint32_t ReadDefect(std::vector<uint8_t>& data) override
        {
            ++reads;
            data = record;
            // A nonzero claimed size replaces the true one, so the reported size and the delivered
            // data can disagree.
            return claimed ? claimed : uint32_t(record.size());
        }
        Bytes record;
        uint32_t claimed = 0;
        int reads = 0;
    } dev;
    Bytes t;
    t.u8('2').u16(1).u32(1).raw(group(0, 0, {{1, 2}}));
    dev.record = packRecord(t);

    DefectTable table(model(1));
    int hooked = 0;
    // Adds 1 for a call with data and 100 for a call with null, so one total shows both kinds. The
    // final 101 means one successful load and one failure reported with null.
    auto hook = [&](const std::vector<uint8_t>* data) { hooked += data ? 1 : 100; };
    EXPECT_EQ(table.PlbInitDefect(dev, hook), 0);
    EXPECT_EQ(table.PlbInitDefect(dev, hook), 1); // S_FALSE: already loaded
    EXPECT_EQ(dev.reads, 1);
    EXPECT_EQ(hooked, 1);

    // A size larger than the data handed over is not parsed.
    DefectTable other(model(1));
    dev.claimed = uint32_t(dev.record.size() + 100);
    // 0x80004005 is E_FAIL. The hook still runs on this path, but with null.
    EXPECT_EQ(other.PlbInitDefect(dev, hook), int32_t(0x80004005));
    EXPECT_EQ(hooked, 101);
}

TEST(SerialNumber, AcceptsTheTwoForms)
{
    // The expected number is the accepted length, or 0 for a refused text. The 31-character form
    // checks the date and time digits and wants a tail without lower-case letters; the shorter
    // form accepts lower case after its date.
    const std::pair<const char*, int> cases[] = {
        {"AB2403151230450123456789ABCDEFG", 31},
        {"AB2403151230600123456789ABCDEFG", 0}, // second 60
        {"AB1003151230450123456789ABCDEFG", 0}, // year 10
        {"AB2413151230450123456789ABCDEFG", 0}, // month 13
        {"AB240315123045012345678aABCDEFG", 0}, // lower-case tail
        {"a12403151230450123456789ABCDEFG", 0}, // lower-case first
        {"XY2403ab", 0},                        // 8 characters
        {"XY240315abcd", 12},
        {"XYab0315abcd", 0},
        {"XY2403 5abcd", 0}, // a blank
        {"", 0},
    };
    for (auto [text, len] : cases)
        EXPECT_EQ(ValidateSN(text), len) << text;
    // 32 characters without a terminator read as 31 within the field.
    char field[32];
    std::memcpy(field, "AB2403151230450123456789ABCDEFGH", 32);
    EXPECT_EQ(ValidateSN(field, sizeof field), 31);
    // The limit cuts the text to its first 6 characters, too few for either form, although the
    // whole text gave 12 above.
    EXPECT_EQ(ValidateSN("XY240315abcd", 6), 0);
}

} // namespace
