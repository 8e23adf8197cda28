// The pipeline engine's view of a camera's configuration store.
#pragma once
#include "sdk/core/Implcfg.h"
#include "sdk/pipeline/PlConfig.h"

namespace zedra {

// Adapter that lets the engine read and write settings through PlConfig without knowing Implcfg.
// It holds no values of its own, so a put goes straight to the store and a later get asks the
// store again.
class StoreConfig final : public PlConfig {
public:
    // Keeps a reference, so the store must outlive this object.
    explicit StoreConfig(Implcfg& store) : s_(store) {}
    bool wbTempTintMode() const override { return s_.tempTint(); }
    // The store's answer is flattened to exactly 1 or 0.
    uint32_t aeDefault() const override { return s_.aeDefault() ? 1 : 0; }
    uint8_t getByte(const std::string& k) override { return s_.getByte(k); }
    // The order d, lo, hi is the same in the other range getters; all three share a type, so a
    // swap would compile unnoticed.
    uint8_t getByteRange(const std::string& k, uint8_t d, uint8_t lo, uint8_t hi) override { return s_.getByteRange(k, d, lo, hi); }
    uint16_t getUShortRange(const std::string& k, uint16_t d, uint16_t lo, uint16_t hi) override
    {
        return s_.getUShortRange(k, d, lo, hi);
    }
    int32_t getIntRange(const std::string& k, int32_t d, int32_t lo, int32_t hi) override { return s_.getIntRange(k, d, lo, hi); }
    uint32_t getUIntRange(const std::string& k, uint32_t d, uint32_t lo, uint32_t hi) override
    {
        return s_.getUIntRange(k, d, lo, hi);
    }
    int32_t getInt(const std::string& k, int32_t d) override { return s_.getInt(k, d); }
    int32_t getRectValue(const std::string& k, int32_t d) override { return s_.getRectValue(k, d); }
    int16_t getPseudoEnable() override { return s_.getPseudoEnable(); }
    void putByte(const std::string& k, uint8_t v) override { s_.putByte(k, v); }
    void putUShort(const std::string& k, uint16_t v) override { s_.putUShort(k, v); }
    void putUInt(const std::string& k, uint32_t v) override { s_.putUInt(k, v); }
    void putInt(const std::string& k, int32_t v) override { s_.putInt(k, v); }
    void putPseudoEnable(int16_t v) override { s_.putPseudoEnable(v); }

private:
    Implcfg& s_;
};

} // namespace zedra
