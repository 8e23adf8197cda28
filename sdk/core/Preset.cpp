/*
 * Keeps a list of fixed-size preset records in the settings store as one binary block: a 16-byte
 * magic, the owner's name, the records and a closing CRC-32. Construction works out the owner name
 * and loads the block at once; saving writes the whole list again in the current layout. Reading
 * also accepts older layouts, told apart by their magic, and moves their fields to the current
 * offsets, so the rest of the code sees one record form. A block is taken only if its length,
 * owner and checksum all fit.
 */
#include "sdk/core/Preset.h"

#include "sdk/core/Implcfg.h"

#include <boost/crc.hpp>
#include <cstring>

namespace zedra {

namespace {

using Guid = std::array<uint8_t, 16>;

// A GUID in its standard byte form: the first three groups little-endian.
constexpr Guid guid(uint32_t d1, uint16_t d2, uint16_t d3, uint64_t d4)
{
    // The last group is written with its highest byte first, unlike the others: 0x9288A062 becomes
    // 62 A0 88 92, while a last group starting 0xAEC1 becomes AE C1.
    Guid g{};
    for (int i = 0; i < 4; ++i) g[i] = uint8_t(d1 >> (8 * i));
    for (int i = 0; i < 2; ++i) g[4 + i] = uint8_t(d2 >> (8 * i));
    for (int i = 0; i < 2; ++i) g[6 + i] = uint8_t(d3 >> (8 * i));
    for (int i = 0; i < 8; ++i) g[8 + i] = uint8_t(d4 >> (8 * (7 - i)));
    return g;
}

constexpr Guid kCurrentMagic = guid(0x9288A062, 0x4C7B, 0x4307, 0xAEC15056488AEA8Cull);
constexpr size_t kHeader = 16 + 2 * kPresetOwnerChars; // 144
constexpr size_t kCheck = 4;

// Copies length bytes from offset from in an old record to offset to in a current one. ReadBlob
// does not check the ranges, so each must fit both record sizes.
struct Carry {
    uint16_t from, to, length;
};

// Chooses the values ReadBlob writes into fields an old record lacks. B sets fewer than A because
// its versions carry bytes 453, 468 and 472 over from the old record.
enum class Defaults { None, A, B };

struct OldVersion {
    Guid magic;
    uint16_t recordSize;
    Defaults defaults;
    std::vector<Carry> carry;
};

// The order is part of the logic: ReadBlob knows the version with the wide owner field by its
// index, 13, so a row inserted before it would break that test. As an example of a row, {376, 448,
// 3} moves old bytes 376 to 378 to 448 to 450.
const std::vector<OldVersion>& oldVersions()
{
    static const std::vector<OldVersion> v = {
        {guid(0x46DF005E, 0x5A10, 0x496D, 0xA8DB3D6EDC00742Dull), 376, Defaults::A, {{256, 256, 112}, {368, 448, 3}}},
        {guid(0xB510FC6A, 0xD235, 0x45E2, 0x85E4E5E5EB397F15ull), 384, Defaults::A, {{256, 256, 120}, {376, 448, 3}}},
        {guid(0xF3EA2626, 0x2CA5, 0x4100, 0x88B405339ACA7D57ull), 392, Defaults::A,
         {{256, 256, 120}, {376, 448, 5}, {384, 456, 4}}},
        {guid(0xDAA4FF31, 0xF63F, 0x4BD8, 0x803F0ADDB3091416ull), 400, Defaults::A,
         {{256, 256, 120}, {376, 448, 5}, {384, 456, 4}, {388, 460, 4}, {392, 464, 4}}},
        {guid(0x33A78603, 0x4F01, 0x4753, 0x8CFF7982B793B1AFull), 400, Defaults::A,
         {{256, 256, 120}, {376, 448, 5}, {384, 456, 4}, {388, 460, 4}, {392, 464, 4}, {382, 454, 2}}},
        {guid(0x7B7DF5C5, 0xD0F3, 0x4E55, 0xBB74B8AD97EEB288ull), 416, Defaults::A,
         {{256, 256, 136}, {392, 448, 5}, {398, 454, 2}, {400, 456, 12}}},
        {guid(0xAE84A8CD, 0x517A, 0x4012, 0x851280E7CAA43225ull), 432, Defaults::B,
         {{256, 256, 144}, {400, 448, 6}, {406, 454, 2}, {408, 456, 20}}},
        {guid(0x958DEC2A, 0x2D7C, 0x4D85, 0xB4B5B701CBC1455Dull), 440, Defaults::B,
         {{256, 256, 152}, {408, 448, 6}, {414, 454, 2}, {416, 456, 20}}},
        {guid(0xFFADEB38, 0x63A4, 0x4D38, 0x89141DBD469D32CBull), 456, Defaults::B,
         {{256, 256, 168}, {424, 448, 6}, {430, 454, 2}, {432, 456, 20}}},
        {guid(0xE921124D, 0xDB59, 0x4BF4, 0x80733B8345AF0156ull), 464, Defaults::B,
         {{256, 256, 168}, {424, 448, 6}, {430, 454, 2}, {432, 456, 20}, {457, 481, 1}}},
        {guid(0x475E4FBF, 0x291B, 0x451C, 0x8AF3BC4F26ADAFA8ull), 464, Defaults::None, {{0, 0, 464}}},
        {guid(0xC64206B8, 0x1DE1, 0x4B4E, 0x9A2428D5F735C04Bull), 472, Defaults::None, {{0, 0, 472}}},
        {guid(0xE62EB917, 0x504C, 0x4A6F, 0xB923C1226CCD0658ull), 472, Defaults::None, {{0, 0, 472}}},
        {guid(0x261CEAF3, 0x0D57, 0x4E15, 0xABA1838B13719CD1ull), 488, Defaults::None,
         {{256, 256, 168}, {424, 448, 6}, {430, 454, 2}, {432, 456, 24}, {456, 480, 4}, {460, 484, 2},
          {462, 486, 5}, {468, 492, 6}, {474, 498, 1}}},
    };
    return v;
}

uint32_t crc32(const uint8_t* data, size_t length)
{
    boost::crc_32_type crc;
    crc.process_bytes(data, length);
    return crc.checksum();
}

bool checkValueOk(const uint8_t* blob, size_t size)
{
    // The size must be at least kCheck or the subtraction wraps; ReadBlob makes sure of that
    // first. The CRC covers everything before its own four bytes.
    uint32_t stored;
    std::memcpy(&stored, blob + size - kCheck, 4);
    return stored == crc32(blob, size - kCheck);
}

void put8(PresetRecord& r, size_t at, uint8_t v) { r[at] = v; }
void put32(PresetRecord& r, size_t at, uint32_t v) { std::memcpy(r.data() + at, &v, 4); }

// The two damping values read as 0 above 1000.
void clampDamping(PresetRecord& r)
{
    // These are offsets in the current layout, so old records are clamped after their fields have
    // been moved. 1000 stays, 1001 becomes 0.
    for (size_t at : {size_t(346), size_t(370)}) {
        uint16_t v;
        std::memcpy(&v, r.data() + at, 2);
        if (v > 1000)
            r[at] = r[at + 1] = 0;
    }
}

// Reads low byte first and stops at the first zero unit or after chars units, so a full field
// needs no terminator and bytes after one are ignored.
std::u16string wideField(const uint8_t* field, size_t chars)
{
    std::u16string s;
    for (size_t i = 0; i < chars; ++i) {
        char16_t c = char16_t(field[2 * i] | field[2 * i + 1] << 8);
        if (!c)
            break;
        s.push_back(c);
    }
    return s;
}

} // namespace

Preset::Preset(Implcfg& store, const char16_t* modelName) : store_(store)
{
    if (modelName)
        owner_ = modelName;
    if (!store_.tempTint())
        owner_ += u"@WBRGB";
    // The suffix counts towards the limit. A longer name would be cut by BuildBlob and then no
    // longer equal owner_ when read back.
    if (owner_.size() > kPresetOwnerChars - 1) // room for the terminator in the field
        owner_.resize(kPresetOwnerChars - 1);
    // Comes last because loading compares the block with the finished owner_.
    LoadPresets();
}

std::string Preset::key() const { return store_.tempTint() ? "pgt" : "pgt@WBRGB"; }

std::vector<uint8_t> Preset::BuildBlob(const std::vector<PresetRecord>& list, const std::u16string& owner)
{
    // The zero fill supplies the owner's terminator and padding. With no records the block is 144
    // + 4 = 148 bytes.
    std::vector<uint8_t> blob(kHeader + kPresetRecordSize * list.size() + kCheck, 0);
    std::memcpy(blob.data(), kCurrentMagic.data(), 16);
    for (size_t i = 0; i < owner.size() && i < kPresetOwnerChars - 1; ++i) {
        blob[16 + 2 * i] = uint8_t(owner[i]);
        blob[16 + 2 * i + 1] = uint8_t(owner[i] >> 8);
    }
    for (size_t i = 0; i < list.size(); ++i)
        std::memcpy(blob.data() + kHeader + kPresetRecordSize * i, list[i].data(), kPresetRecordSize);
    // Computed after all other bytes are in place, since it covers the magic, owner and records.
    const uint32_t crc = crc32(blob.data(), blob.size() - kCheck);
    std::memcpy(blob.data() + blob.size() - kCheck, &crc, 4);
    return blob;
}

int Preset::MatchName(const uint8_t* field, size_t fieldBytes, const std::u16string& owner)
{
    return wideField(field, fieldBytes / 2) == owner ? 0 : -1;
}

std::u16string Preset::RecordName(const PresetRecord& record) { return wideField(record.data(), kPresetNameChars); }

// Returns 0 on success, -1 for a null or too short block, -2 for a length that is no whole number
// of records, -3 for another owner, -4 for a wrong checksum and -5 for an unknown magic. list is
// replaced only on success.
int Preset::ReadBlob(const uint8_t* blob, size_t size, const std::u16string& owner, std::vector<PresetRecord>& list)
{
    // 84 is the smallest old block: an 80-byte header, no records and the checksum.
    if (!blob || size < 84)
        return -1;
    if (std::memcmp(blob, kCurrentMagic.data(), 16) == 0) {
        // The minimum is tested first because the unsigned subtraction would wrap on a shorter
        // block.
        if (size < kHeader + kCheck || (size - kHeader - kCheck) % kPresetRecordSize)
            return -2;
        if (MatchName(blob + 16, 2 * kPresetOwnerChars, owner) != 0)
            return -3;
        if (!checkValueOk(blob, size))
            return -4;
        const size_t n = (size - kHeader - kCheck) / kPresetRecordSize;
        std::vector<PresetRecord> out(n);
        for (size_t i = 0; i < n; ++i) {
            std::memcpy(out[i].data(), blob + kHeader + kPresetRecordSize * i, kPresetRecordSize);
            clampDamping(out[i]);
        }
        list = std::move(out);
        return 0;
    }
    for (size_t v = 0; v < oldVersions().size(); ++v) {
        const OldVersion& old = oldVersions()[v];
        if (std::memcmp(blob, old.magic.data(), 16) != 0)
            continue;
        const bool wideOwner = v == 13; // the last old version has the 128-byte owner field
        // The 80-byte header leaves 64 bytes, or 32 characters, for the owner, so a longer owner
        // name cannot match these versions. Two records of 376 bytes make a block of 80 + 752 + 4
        // = 836 bytes.
        const size_t header = wideOwner ? kHeader : 80;
        if (size < header + kCheck || (size - header - kCheck) % old.recordSize)
            return -2;
        if (MatchName(blob + 16, header - 16, owner) != 0)
            return -3;
        if (!checkValueOk(blob, size))
            return -4;
        const size_t n = (size - header - kCheck) / old.recordSize;
        std::vector<PresetRecord> out(n);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* src = blob + header + size_t(old.recordSize) * i;
            PresetRecord& r = out[i];
            // Bytes that neither a carry nor a default sets stay 0.
            r.fill(0);
            std::memcpy(r.data(), src, 256); // the name is always carried
            for (const Carry& c : old.carry)
                std::memcpy(r.data() + c.to, src + c.from, c.length);
            if (old.defaults == Defaults::A) {
                put8(r, 453, 1);
                put32(r, 468, 350000);
                put32(r, 472, 500);
            }
            // Written after the carries, so these values win where a carry reached the same bytes.
            if (old.defaults != Defaults::None) {
                put8(r, 400, 1);
                put32(r, 408, 5);
                put32(r, 412, 5);
            }
            clampDamping(r);
        }
        list = std::move(out);
        return 0;
    }
    return -5;
}

void Preset::LoadPresets()
{
    const std::vector<uint8_t> blob = store_.getBlob(key());
    // The result is not looked at: a rejected block leaves list_ as it was, which is empty during
    // construction.
    if (!blob.empty())
        ReadBlob(blob.data(), blob.size(), owner_, list_);
}

int32_t Preset::SavePresets()
{
    if (list_.empty()) {
        // An empty list is stored as zero bytes, not as a 148-byte block without records;
        // LoadPresets skips an empty block.
        store_.putBlob(key(), nullptr, 0);
        return 0;
    }
    try {
        // The block is complete before the store is touched, so running out of memory while
        // building it returns -1 and leaves the saved one in place.
        const std::vector<uint8_t> blob = BuildBlob(list_, owner_);
        store_.putBlob(key(), blob.data(), blob.size());
        return 0;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

} // namespace zedra
