/*
 * Turns the compressed defect record in a camera's memory into one list of defect pixels per slot.
 * PlbInitDefect reads the memory, PlbOnReadDefect checks the outer header and picks up the serial
 * number, and PlbOnReadDefectV2 unpacks the table and has ParseDefectList read each list. The
 * lists are then filtered against the frame size of their slot. DefectListFor hands out a stored
 * list or a copy shifted by the model's offsets, which is built on first use and kept until
 * DefectClear.
 */
#include "sdk/core/DefectTable.h"

#include "sdk/runtime/Trace.h"
#include "sdk/core/Bzip.h"
#include "sdk/core/SerialNumber.h"

#include <zedracam.h>

#include <algorithm>
#include <cstring>

namespace zedra {

namespace {

constexpr uint32_t kMaxGroupCount = 0xFFFFF;
constexpr uint32_t kMaxV4Count = 0x100000;
constexpr size_t kStoredHeader = 9; // length, format mark, uncompressed length

// The top byte is widened to unsigned before the shift, so that it is not shifted into an int's
// sign bit.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

bool inFrame(int x, int y, const DefectModel::Size& s) { return x >= 0 && y >= 0 && x < s.width && y < s.height; }

// Drops single-pixel entries whose pixel, or a neighbour its kind reads, lies
// outside the frame. Segments (kinds 6 and 7) hold a first and last column or
// row in x and y, not a pixel: the engine clamps them to each frame.
void keepInFrame(DefectList& list, const DefectModel::Size& frame)
{
    const size_t before = list.entries.size();
    std::erase_if(list.entries, [&](const DefectEntry& e) {
        if (e.kind == 6 || e.kind == 7)
            return false;
        if (!inFrame(e.x, e.y, frame))
            return true;
        // For kinds 0 to 4 the kind is itself the number of neighbours; higher kinds that get here
        // have none to check.
        const int used = e.kind <= 4 ? e.kind : 0;
        for (int k = 0; k < used; ++k)
            if (!inFrame(e.x + e.dx[k], e.y + e.dy[k], frame))
                return true;
        return false;
    });
    if (list.entries.size() != before)
        ZTRACE_ERROR("%s: out of frame, slot %hu, %u x %u, dropped %u", "PlbOnReadDefectV2", list.idx,
                     frame.width, frame.height, unsigned(before - list.entries.size()));
    list.count = int32_t(list.entries.size());
}

} // namespace

// Returns the number of bytes used, so the caller can find the next list, or -1. The groups come
// first, followed by a section of 13-byte records from version 3 and one of 7-byte records in
// version 4. After -1 the list may be partly filled; PlbOnReadDefect then clears the whole table.
int ParseDefectList(DefectList& list, const uint8_t* data, size_t length, char version)
{
    list.entries.clear();
    list.count = 0;
    size_t pos = 0;
    auto left = [&] { return length - pos; };

    if (left() < 4)
        return -1;
    const uint32_t count = le32(data);
    pos += 4;
    if (count > kMaxGroupCount) { // also catches a negative count
        ZTRACE_ERROR("%s: bad defect, %d", "PlbOnReadDefectV2", int32_t(count));
        return -1;
    }
    // Each entry needs two bytes of the data: a larger count cannot be read.
    if (count > left() / 2)
        return -1;
    std::vector<DefectEntry>& e = list.entries;
    e.reserve(count);
    // A group with n = 0 adds no entry but still uses up four bytes, so the loop ends when the
    // data runs out.
    while (e.size() < count) {
        if (left() < 4)
            return -1;
        const uint8_t xh = data[pos], yh = data[pos + 1];
        const uint16_t n = le16(data + pos + 2);
        pos += 4;
        if (e.size() + n > count) {
            ZTRACE_ERROR("%s: bad defect, overflow", "PlbOnReadDefectV2");
            return -1;
        }
        if (left() < size_t(2) * n)
            return -1;
        // The low bytes of a group are stored as all n y values and then all n x values, not as
        // pairs.
        const uint8_t* ylo = data + pos;
        const uint8_t* xlo = data + pos + n;
        for (uint16_t i = 0; i < n; ++i) {
            DefectEntry d;
            // The high byte counts in steps of 255, not 256: xh = 2 with a low byte of 10 gives x
            // = 520.
            d.x = int16_t(xh * 255 + xlo[i]);
            d.y = int16_t(yh * 255 + ylo[i]);
            e.push_back(d);
        }
        pos += size_t(2) * n;
    }
    list.count = int32_t(e.size());
    // The later sections are optional: with fewer than four bytes left there is no count to read,
    // and the list ends here.
    if (version == '2' || left() < 4)
        return int(pos);

    const uint32_t count3 = le32(data + pos);
    pos += 4;
    if (count3 > kMaxGroupCount) {
        ZTRACE_ERROR("%s: bad defect, v3size = %u", "PlbOnReadDefectV2", count3);
        return -1;
    }
    // Whole records must remain: 40 bytes left allow at most three.
    if (left() / 13 < count3)
        return -1;
    for (uint32_t i = 0; i < count3; ++i) {
        DefectEntry d;
        // The stored record is laid over the first 13 bytes of DefectEntry, so changing that
        // type's field order or padding changes what is read.
        std::memcpy(static_cast<void*>(&d), data + pos, 13);
        e.push_back(d);
        pos += 13;
    }
    list.count = int32_t(e.size());
    if (version == '3' || left() < 4)
        return int(pos);

    const uint32_t count4 = le32(data + pos);
    pos += 4;
    if (count4 == 0)
        return int(pos);
    if (count4 >= kMaxV4Count) {
        ZTRACE_ERROR("%s: bad defect, v4size = %u", "PlbOnReadDefectV2", count4);
        return -1;
    }
    if (left() / 7 < count4)
        return -1;
    for (uint32_t i = 0; i < count4; ++i) {
        const uint8_t* p = data + pos;
        DefectEntry d;
        d.dx[0] = int8_t(p[0]);
        d.dx[1] = int8_t(p[1]);
        d.x = int16_t(le16(p + 2));
        d.y = int16_t(le16(p + 4));
        // A stored 0 becomes kind 6 and a stored 1 becomes kind 7, the segment kinds that
        // keepInFrame leaves alone.
        d.kind = uint8_t(p[6] + 6);
        e.push_back(d);
        pos += 7;
    }
    list.count = int32_t(e.size());
    return int(pos);
}

DefectTable::DefectTable(DefectModel model) : model_(std::move(model)) {}

// Runs the model's clearEngine callback, so whatever that callback refers to must outlive the
// table.
DefectTable::~DefectTable() { DefectClear(); }

// Drops the stored and shifted lists together, since the shifted ones are derived from the stored
// ones. The serial number is kept.
void DefectTable::DefectClear()
{
    ZTRACE_DEBUG("%s", "DefectClear");
    present_ = false;
    lists_ = {};
    shiftedLists_ = {};
    if (model_.clearEngine)
        model_.clearEngine();
}

// The reverse of slotFor. With skip, slot 0 is resolution 0, slots 1 and 2 are resolution 1, and
// slots 3 and 4 are resolution 2.
uint32_t DefectTable::resolutionOfSlot(uint32_t slot) const
{
    if (!model_.skip)
        return slot;
    return slot == 0 ? 0 : (slot - 1) / 2 + 1;
}

// With skip, each resolution above 0 has two slots: r = 2 gives slot 3 with skipOn false and slot
// 4 with it true.
uint32_t DefectTable::slotFor(uint32_t r, bool skipOn) const
{
    if (!model_.skip)
        return r;
    return r == 0 ? 0 : (skipOn ? 2 * r : 2 * r - 1);
}

// Leaves size untouched when it returns false, which is why callers start from a zeroed one.
bool DefectTable::frameOf(uint32_t r, DefectModel::Size& size) const
{
    if (r >= model_.resolutions.size())
        return false;
    size = model_.resolutions[r];
    return true;
}

// Once a table is present, further calls return ZC_S_FALSE without reading the device or calling
// the hook. Otherwise the hook gets the raw bytes even if the table in them was rejected, or null
// when nothing usable was read.
int32_t DefectTable::PlbInitDefect(IDefectMemory& device,
                                   const std::function<void(const std::vector<uint8_t>*)>& hook)
{
    if (present_)
        return ZC_S_FALSE;
    std::vector<uint8_t> data;
    const uint32_t length = device.ReadDefect(data);
    ZTRACE_DEBUG("%s: %u", "PlbInitDefect", length);
    const bool have = length != 0 && data.size() >= length;
    if (have)
        PlbOnReadDefect(data.data(), length);
    if (hook)
        hook(have ? &data : nullptr);
    return present_ ? ZC_S_OK : ZC_E_FAIL;
}

// The old table is cleared before the checks, so a rejected record leaves none. L counts from the
// start of the record, header included, while memLength covers everything that was read.
bool DefectTable::PlbOnReadDefect(const uint8_t* record, size_t memLength)
{
    ZTRACE_DEBUG("%s: eepromlength = %u", "PlbOnReadDefect", unsigned(memLength));
    DefectClear();
    if (!record || memLength < kStoredHeader)
        return false;
    const uint32_t L = le32(record);
    // The compressed table must lie inside what was read.
    if (L < kStoredHeader || record[4] != '2' || L > memLength)
        return false;
    // The serial number follows directly after the table. The subtraction cannot wrap, because L
    // was checked against memLength above. It is taken before the table is unpacked and so
    // survives a table that fails.
    if (!model_.remote && memLength - L >= kSerialField) {
        const char* text = reinterpret_cast<const char*>(record + L);
        serialLength_ = ValidateSN(text, kSerialField);
        if (serialLength_ > 0) {
            serial_.assign(text, size_t(serialLength_));
            ZTRACE_DEBUG("%s: sn = %s", "PlbOnReadDefect", serial_.c_str());
        }
    }
    // Lists parsed before the bad one are already stored, so a failure has to clear them all.
    if (!PlbOnReadDefectV2(record + 4, L, memLength)) {
        DefectClear();
        return false;
    }
    present_ = true;
    if (traceFlags() & 0x400)
        traceLists();
    return true;
}

bool DefectTable::PlbOnReadDefectV2(const uint8_t* fromMark, uint32_t L, size_t memLength)
{
    if (L < kStoredHeader || L > memLength)
        return false;
    const uint32_t orgLength = le32(fromMark + 1);
    ZTRACE_DEBUG("%s: bytelength = %u, eepromlength = %u", "PlbOnReadDefectV2", L, unsigned(memLength));
    // Limits the claimed size before unpacking: 64 KiB of memory allows at most 2 MiB. The product
    // is formed in 64 bits so that it cannot wrap.
    if (uint64_t(orgLength) > uint64_t(32) * memLength) {
        ZTRACE_DEBUG("%s: bad, orglength = %u, eepromlength = %u", "PlbOnReadDefectV2", orgLength,
                     unsigned(memLength));
        return false;
    }
    auto table = bzDecompress(fromMark + 5, L - kStoredHeader, orgLength);
    if (!table) {
        ZTRACE_DEBUG("%s: decompress failed", "PlbOnReadDefectV2");
        return false;
    }
    // bzDecompress refuses output above orgLength, so this catches a stream that ends short of it.
    if (table->size() != orgLength) {
        ZTRACE_DEBUG("%s: bad, bzlength = %u, orglength = %u", "PlbOnReadDefectV2", unsigned(table->size()),
                     orgLength);
        return false;
    }
    const std::vector<uint8_t>& t = *table;
    if (t.empty())
        return false;
    const char version = char(t[0]);
    if (version < '2' || version > '4') {
        ZTRACE_DEBUG("%s: bad ver, %c", "PlbOnReadDefectV2", version);
        return false;
    }
    if (t.size() < 3)
        return false;
    const uint16_t number = le16(t.data() + 1);
    // The second test keeps the index into lists_ within its bounds, whatever the model's
    // listCount says.
    if (number != model_.listCount || number > kMaxDefectLists) {
        ZTRACE_DEBUG("%s: bad number, %hu, %u", "PlbOnReadDefectV2", number, model_.listCount);
        return false;
    }
    // Skips the version byte and the 16-bit list count.
    size_t pos = 3;
    for (uint32_t i = 0; i < number; ++i) {
        DefectList& list = lists_[i];
        int used = ParseDefectList(list, t.data() + pos, t.size() - pos, version);
        if (used < 0)
            return false;
        pos += size_t(used);
        list.idx = uint16_t(i);
        list.res = uint16_t(!model_.skip ? i : (i == 0 ? 0 : (i - 1) / 2));
        DefectModel::Size frame{};
        if (frameOf(resolutionOfSlot(i), frame)) {
            keepInFrame(list, frame);
        } else if (!list.entries.empty()) {
            // Without a frame size the entries cannot be checked, so the slot is emptied instead
            // of being used unchecked.
            ZTRACE_ERROR("%s: no frame for slot %u", "PlbOnReadDefectV2", i);
            list.entries.clear();
            list.count = 0;
        }
    }
    ZTRACE_DEBUG("%s: ok, ret = %d, orglength = %u", "PlbOnReadDefectV2", int(pos), orgLength);
    return true;
}

void DefectTable::traceLists() const
{
    for (uint32_t i = 0; i < model_.listCount && i < kMaxDefectLists; ++i) {
        const DefectList& l = lists_[i];
        if (l.entries.empty())
            continue;
        DefectModel::Size s{};
        frameOf(resolutionOfSlot(i), s);
        if (model_.skip && i > 0 && i % 2 == 0)
            ZTRACE_VERBOSE("%s: defect, %d, %u x %u, %s", "PlbOnReadDefect", l.count, s.width, s.height, "Bin");
        else
            ZTRACE_VERBOSE("%s: defect, %d, %u x %u", "PlbOnReadDefect", l.count, s.width, s.height);
        for (const DefectEntry& e : l.entries)
            ZTRACE_VERBOSE("%s: xy = %hd, %hd", "PlbOnReadDefect", e.x, e.y);
    }
}

// Returns null just for a slot out of range; a slot without defects gives an empty list. The
// pointer refers to storage inside this table, whose content the next DefectClear drops.
const DefectList* DefectTable::DefectListFor(uint32_t r, bool ispInUse, bool skipOn)
{
    const uint32_t slot = slotFor(r, skipOn);
    if (slot >= kMaxDefectLists)
        return nullptr;
    if (!ispInUse && model_.ispOffsets) {
        std::array<int16_t, 32> offsets{};
        if (model_.ispOffsets(offsets) > 0) {
            MakeShiftedDefectList(r, skipOn);
            // The shifted list stays empty when the offsets are zero or do not fit the model, and
            // the stored list is used instead.
            if (!shiftedLists_[slot].entries.empty())
                return &shiftedLists_[slot];
        }
    }
    return &lists_[slot];
}

void DefectTable::MakeShiftedDefectList(uint32_t r, bool skipOn)
{
    const uint32_t slot = slotFor(r, skipOn);
    // A list already shifted is kept, so changed offsets take effect only after DefectClear.
    if (slot >= kMaxDefectLists || !model_.ispOffsets || !shiftedLists_[slot].entries.empty())
        return;
    std::array<int16_t, 32> off{};
    const uint32_t n = std::min<uint32_t>(model_.ispOffsets(off), 32);
    int dx, dy;
    // The number of offsets tells their layout: one pair for everything, one pair per slot, or one
    // pair per resolution. With a pair per slot, slot 3 reads off[6] and off[7].
    if (n == 2) {
        dx = off[0], dy = off[1];
    } else if (n == 2 * model_.listCount && 2 * slot + 1 < n) {
        dx = off[2 * slot], dy = off[2 * slot + 1];
    } else if (n == 2 * model_.resolutions.size() && 2 * r + 1 < n) {
        dx = off[2 * r], dy = off[2 * r + 1];
    } else {
        return;
    }
    DefectModel::Size frame{};
    // The size test also keeps the upper bound of the clamps below from falling under 0, which
    // std::clamp does not allow.
    if ((dx == 0 && dy == 0) || !frameOf(r, frame) || frame.width == 0 || frame.height == 0)
        return;
    const DefectList& src = lists_[slot];
    DefectList& copy = shiftedLists_[slot];
    copy.idx = src.idx;
    copy.res = src.res;
    copy.raw = 1;
    copy.entries = src.entries;
    for (DefectEntry& e : copy.entries) {
        // A pixel pushed over the edge stays on it: x = 1915 moved by 10 in a frame 1920 wide
        // becomes 1919.
        e.x = int16_t(std::clamp(e.x + dx, 0, frame.width - 1));
        e.y = int16_t(std::clamp(e.y + dy, 0, frame.height - 1));
    }
    // Needed again after the move, since a pixel now at the edge may have neighbours outside the
    // frame.
    keepInFrame(copy, frame);
}

} // namespace zedra
