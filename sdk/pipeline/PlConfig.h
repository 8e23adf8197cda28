// What the engine needs of a camera's configuration store: typed reads with a
// default (and clamping for the range forms), typed writes, and the two
// per-camera choices fixed at open. The store itself implements this.
#pragma once
#include <cstdint>
#include <string>

namespace zedra {

class PlConfig {
public:
    virtual ~PlConfig() = default;

    // True: white balance runs as temperature/tint; false: as RGB gains.
    virtual bool wbTempTintMode() const = 0;
    // Auto-exposure default of the camera (0 off, 1 on).
    virtual uint32_t aeDefault() const = 0;

    virtual uint8_t getByte(const std::string& key) = 0;
    virtual uint8_t getByteRange(const std::string& key, uint8_t def, uint8_t min, uint8_t max) = 0;
    virtual uint16_t getUShortRange(const std::string& key, uint16_t def, uint16_t min, uint16_t max) = 0;
    virtual int32_t getIntRange(const std::string& key, int32_t def, int32_t min, int32_t max) = 0;
    virtual uint32_t getUIntRange(const std::string& key, uint32_t def, uint32_t min, uint32_t max) = 0;
    virtual int32_t getInt(const std::string& key, int32_t def) = 0;
    // Clamped to 0..10,000,000.
    virtual int32_t getRectValue(const std::string& key, int32_t def) = 0;
    // "PseudoEnable" as a signed 16-bit value clamped to -1..26, 0 when absent.
    virtual int16_t getPseudoEnable() = 0;

    virtual void putByte(const std::string& key, uint8_t value) = 0;
    virtual void putUShort(const std::string& key, uint16_t value) = 0;
    virtual void putUInt(const std::string& key, uint32_t value) = 0;
    virtual void putInt(const std::string& key, int32_t value) = 0;
    virtual void putPseudoEnable(int16_t value) = 0;
};

} // namespace zedra
