// A camera's list of named presets and how it is kept: one blob (magic,
// owner name, 520-byte records, CRC-32) stored in the configuration store
// under "pgt" (temperature-and-tint white balance) or "pgt@WBRGB" (RGB gains).
// Older blob versions are read and converted; only the current one is written.
// Capturing and applying a record belong to the processing settings.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zedra {

class Implcfg;

inline constexpr size_t kPresetRecordSize = 520;
inline constexpr size_t kPresetNameChars = 128;  // 256 bytes of wide text
inline constexpr size_t kPresetOwnerChars = 64;  // 128 bytes of wide text
using PresetRecord = std::array<uint8_t, kPresetRecordSize>;

class Preset {
public:
    // Loads the list from the store under the key of its white-balance mode.
    Preset(Implcfg& store, const char16_t* modelName);

    const std::u16string& ownerName() const { return owner_; }
    std::string key() const;
    std::vector<PresetRecord>& presets() { return list_; }
    const std::vector<PresetRecord>& presets() const { return list_; }

    // Stores the list (an empty list as an empty blob): 0, or -1 when the
    // blob cannot be built (the store keeps the previous one).
    int32_t SavePresets();
    void LoadPresets();

    static std::vector<uint8_t> BuildBlob(const std::vector<PresetRecord>& list, const std::u16string& owner);
    // 0 when the owner field (fieldBytes long, read no further even without
    // a terminator) holds exactly the camera's owner name, else -1.
    static int MatchName(const uint8_t* field, size_t fieldBytes, const std::u16string& owner);
    // Reads a blob of the current or any older version into list: 0, or a
    // negative value with the list left as it was.
    static int ReadBlob(const uint8_t* blob, size_t size, const std::u16string& owner,
                        std::vector<PresetRecord>& list);
    // The record's name, read within its 256-byte field.
    static std::u16string RecordName(const PresetRecord& record);

private:
    Implcfg& store_;
    std::u16string owner_;
    std::vector<PresetRecord> list_;
};

} // namespace zedra
