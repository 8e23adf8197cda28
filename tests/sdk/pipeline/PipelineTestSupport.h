// Shared fixtures for the pipeline tests: an in-memory configuration store
// and a PlParam with every callback set.
#pragma once
#include "sdk/pipeline/PlConfig.h"
#include "sdk/pipeline/PlEngine.h"
#include "sdk/pipeline/PlModel.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace zedra::test {

// Values are kept as 64-bit integers under their key, whatever type they were written with. The
// keyed getters go through get(), which notes the key, and then narrow the result, so a test can
// check both what was stored and what was asked for.
class MemConfig : public PlConfig {
public:
    // The tag records which put function wrote the value, for tests to inspect. Reading ignores
    // it.
    struct Value {
        char type; // 'b' byte, 's' u16, 'u' u32, 'i' int, 'p' pseudo
        int64_t v;
    };
    // These two are returned as they are by the overrides below, and asking for them leaves no
    // trace in reads.
    bool tempTint = true;
    uint32_t ae = 0;
    std::map<std::string, Value> values;
    // Holds keys that were asked for even if they had no value and the default was used.
    std::set<std::string> reads;

    bool wbTempTintMode() const override { return tempTint; }
    uint32_t aeDefault() const override { return ae; }

    // No range here: the value is cut to its low byte, so a stored 300 reads as 44. A missing key
    // reads as 0.
    uint8_t getByte(const std::string& k) override { return uint8_t(get(k, 0)); }
    // Clamping comes before narrowing, so with an upper limit of 255 a stored 300 gives 255 and
    // does not wrap. The default is clamped as well.
    uint8_t getByteRange(const std::string& k, uint8_t d, uint8_t lo, uint8_t hi) override {
        return uint8_t(clamp(get(k, d), lo, hi));
    }
    uint16_t getUShortRange(const std::string& k, uint16_t d, uint16_t lo, uint16_t hi) override {
        return uint16_t(clamp(get(k, d), lo, hi));
    }
    int32_t getIntRange(const std::string& k, int32_t d, int32_t lo, int32_t hi) override {
        return int32_t(clamp(get(k, d), lo, hi));
    }
    uint32_t getUIntRange(const std::string& k, uint32_t d, uint32_t lo, uint32_t hi) override {
        return uint32_t(clamp(get(k, d), lo, hi));
    }
    int32_t getInt(const std::string& k, int32_t d) override { return int32_t(get(k, d)); }
    int32_t getRectValue(const std::string& k, int32_t d) override {
        return int32_t(clamp(get(k, d), 0, 10'000'000));
    }
    int16_t getPseudoEnable() override { return int16_t(clamp(get("PseudoEnable", 0), -1, 26)); }

    void putByte(const std::string& k, uint8_t v) override { values[k] = {'b', v}; }
    void putUShort(const std::string& k, uint16_t v) override { values[k] = {'s', v}; }
    void putUInt(const std::string& k, uint32_t v) override { values[k] = {'u', v}; }
    void putInt(const std::string& k, int32_t v) override { values[k] = {'i', v}; }
    // Uses the same key that getPseudoEnable reads, so a written value comes back, limited to -1
    // to 26.
    void putPseudoEnable(int16_t v) override { values["PseudoEnable"] = {'p', v}; }

    // For preparing a test. The tag is 'i', but any of the getters can read the value.
    void set(const std::string& k, int64_t v) { values[k] = {'i', v}; }

private:
    // Looks the key up with find, since operator[] would insert missing keys and values would no
    // longer show just what was written.
    int64_t get(const std::string& k, int64_t d) {
        reads.insert(k);
        auto it = values.find(k);
        return it == values.end() ? d : it->second.v;
    }
    // 64 bits hold the full signed and unsigned 32-bit ranges, so one helper serves the getters
    // without overflow. lo must not exceed hi, as std::clamp requires.
    static int64_t clamp(int64_t v, int64_t lo, int64_t hi) { return std::clamp(v, lo, hi); }
};

// Most of these do nothing. exposureApply returns 0, and actualExposureTime hands back the time it
// was given, so exposure times are not altered on the way.
inline PlCallbacks quietCallbacks() {
    PlCallbacks c;
    c.eventNotify = [](uint32_t) {};
    c.exposureApply = [](uint16_t) { return int32_t(0); };
    c.tempTintResult = [](int32_t, int32_t) {};
    c.whiteBalanceResult = [](const int32_t*) {};
    c.blackBalanceResult = [](const uint16_t*) {};
    c.ffcNotify = [] {};
    c.dfcNotify = [] {};
    c.fpncNotify = [] {};
    c.ispMatrixPush = [](const double*) {};
    c.ispWhiteBalancePush = [](const int32_t*) {};
    c.ispBlackBalancePush = [](const uint16_t*) {};
    c.ispCurvePush = [](const void*) {};
    c.actualExposureTime = [](uint32_t t) { return t; };
    return c;
}

inline PlModelInfo colourModel() {
    PlModelInfo m;
    m.maxBitDepth = 12;
    m.gainMin = 100;
    m.gainMax = 5000;
    m.gainDefault = 100;
    m.maxWidth = 5440;
    m.maxHeight = 3648;
    return m;
}

// Differs from the colour model by the flag alone, so a different result between the two comes
// from that flag.
inline PlModelInfo monoModel() {
    PlModelInfo m = colourModel();
    m.flags |= kModelMono;
    return m;
}

// The array is static because PlParam keeps just the pointer, which has to stay valid after this
// function returns.
inline const uint32_t* expoRange() {
    static const uint32_t r[3] = {100, 2'000'000, 10'000};
    return r;
}

// The model and the configuration are borrowed, not copied, so the caller keeps them alive while
// the parameters are in use. The configuration may be null.
inline PlParam makeParam(const PlModelInfo* model, PlConfig* config, int w, int h,
                         uint32_t outputMode = kOutRgb24) {
    PlParam p;
    p.callbacks = quietCallbacks();
    p.width = w;
    p.height = h;
    p.outputMode = outputMode;
    p.model = model;
    p.config = config;
    p.expoRange = expoRange();
    return p;
}

// One overload per sample type lets the same deleter serve both engines. unique_ptr does not call
// it for a null pointer.
struct EngineDeleter {
    void operator()(PlEngine8* e) const { PL_Delete(e); }
    void operator()(PlEngine16* e) const { PL_Delete(e); }
};
template <typename T>
using EnginePtr = std::unique_ptr<PlEngineT<T>, EngineDeleter>;

// The caller owns the engine. If PL_New refuses the parameters, the result is an empty pointer.
template <typename T>
EnginePtr<T> newEngine(const PlParam& p) {
    return EnginePtr<T>(PL_New<T>(p));
}

} // namespace zedra::test
