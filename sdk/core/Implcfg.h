// Per-camera configuration store: the open options that follow the camera id
// in the open string, and the camera's saved settings as a key-value tree kept
// in camera EEPROM ("CFBZ" record), an INI or JSON file, or a registry key.
// Owned by the camera object; no lock of its own (the camera serialises calls).
#pragma once
#include "sdk/core/CfgText.h"
#include "sdk/core/ImplcfgDefaults.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zedra {

class IEeprom;

class Implcfg {
public:
    // modelName: the model's display name (for the default registry path);
    // options: the text after the camera id, or null.
    Implcfg(const char16_t* modelName, const char16_t* options);
    Implcfg(const char16_t* modelName, const char16_t* options, const ImplcfgDefaults& defaults);
    ~Implcfg();
    Implcfg(const Implcfg&) = delete;
    Implcfg& operator=(const Implcfg&) = delete;

    void parse(const char16_t* options);
    void parse(const std::string& options); // the same on 8-bit text

    // Open options.
    char mode() const { return mode_; }
    const std::string& location() const { return location_; }
    bool tempTint() const { return tempTint_; }
    bool aeDefault() const { return aeDefault_; }
    bool god() const { return god_; }
    bool afDisabled() const { return afDisabled_; }
    bool gigeBusy() const { return gigeBusy_; }
    bool hflip() const { return hflip_; }
    bool vflip() const { return vflip_; }
    int32_t ispEnable() const { return ispEnable_; }
    // The camera's own image processor: 1 on, -1 off, 0 as the output needs (option 95).
    void setIspEnable(int32_t v) { ispEnable_ = v < -1 ? -1 : v > 1 ? 1 : v; }
    int32_t cpuLatency() const { return cpuLatency_; }
    uint32_t usbBlockSize() const { return usbBlockSize_; }
    // Run-time flags the device core keeps here for the raw-output option.
    bool rawOutput = false;
    bool negativeRaw = false;

    bool hasTree() const { return tree_ != nullptr; }
    const CfgTree* tree() const { return tree_.get(); }
    // The registry key in use ("" when the store is not backed by one).
    const std::string& registryKey() const { return regKey_; }

    // Loads the "CFBZ" record (only in EEPROM mode with a tree).
    void init_eeprom(IEeprom& eeprom);
    // Writes the tree back to its medium; eeprom is needed in EEPROM mode,
    // where a record the EEPROM holds already is not written again.
    int32_t dump(IEeprom* eeprom);
    // JSON when the name ends in ".json" (any case), else INI.
    int32_t dump_to_file(const std::string& fileName);
    // address -1: the location read as a decimal number (0 when empty);
    // onlyChanged: S_OK without a write when the EEPROM holds the record.
    int32_t dump_to_eeprom(IEeprom& eeprom, int64_t address = -1, bool onlyChanged = false);

    uint32_t getUInt(const std::string& key, uint32_t def);
    int32_t getInt(const std::string& key, int32_t def);
    uint8_t getByte(const std::string& key);
    int32_t getIntRange(const std::string& key, int32_t def, int32_t min, int32_t max);
    uint32_t getUIntRange(const std::string& key, uint32_t def, uint32_t min, uint32_t max);
    uint32_t getULongRange(const std::string& key, uint32_t def, uint32_t min, uint32_t max)
    {
        return getUIntRange(key, def, min, max);
    }
    uint16_t getUShortRange(const std::string& key, uint16_t def, uint16_t min, uint16_t max);
    uint8_t getByteRange(const std::string& key, uint8_t def, uint8_t min, uint8_t max);
    int32_t getRectValue(const std::string& key, int32_t def);
    int16_t getPseudoEnable();

    void putUInt(const std::string& key, uint32_t value);
    void putInt(const std::string& key, int32_t value);
    void putUShort(const std::string& key, uint16_t value);
    void putByte(const std::string& key, uint8_t value);
    void putUIntByName(const std::string& key, uint32_t value) { putUInt(key, value); }
    void putIntByName(const std::string& key, int32_t value) { putInt(key, value); }
    void putPseudoEnable(int16_t value);

    std::vector<uint8_t> getBlob(const std::string& key);
    void putBlob(const std::string& key, const uint8_t* data, size_t length);

    void getPrecise(uint32_t& value, uint32_t resolution, uint8_t pixelFormat);
    void putPrecise(uint32_t value, uint32_t resolution, uint8_t pixelFormat);
    // low/high: four 8-bit levels each, or null to store only the mode.
    void putLevelRange(uint16_t mode, const uint16_t* low, const uint16_t* high);
    // Replace value only when the key exists and lies in min..max (else
    // false, value unchanged): a stored limit out of range is ignored, not clamped.
    bool getUIntInRange(const std::string& key, uint32_t& value, uint32_t min, uint32_t max);
    // "AeMaxGain" the same way, within 100..5000.
    bool getAeMaxGain(uint16_t& value);

private:
    template <class T> T typedRead(const std::string& key, T def, const T* min, const T* max);
    // The key's whole number, clamped to min..max when both are given (from
    // the tree, else in registry mode a DWORD, then cached in the tree), or nothing.
    template <class T> std::optional<T> lookup(const std::string& key, const T* min, const T* max);
    void putText(const std::string& key, std::string text);
    uint32_t locationAddress() const;

    char mode_ = 0;
    std::string location_;
    bool tempTint_ = true;
    bool aeDefault_ = true;
    bool god_ = false;
    bool afDisabled_ = false;
    bool gigeBusy_ = false;
    bool hflip_ = false;
    bool vflip_ = false;
    int32_t ispEnable_ = 0;
    int32_t cpuLatency_ = 0;
    uint32_t usbBlockSize_ = 100;
    std::unique_ptr<CfgTree> tree_;
    std::string regKey_;
};

} // namespace zedra
