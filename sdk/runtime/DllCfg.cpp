/*
 * Reads process settings from an INI file or the registry into ProcessConfig and the trace flags,
 * and scales the USB block sizes of the model rows. Both readers walk the same key table through
 * applyAll, which asks a Source for each value, clamps numbers and calls the key's apply function.
 * A key without a value leaves its setting alone, so when both readers run, the later one
 * overrides only the keys it has. The USB percentage is merely stored by that pass;
 * CfgUsbBlockSize must be called separately to use it.
 */
#include "sdk/runtime/DllCfg.h"

#include "platform/registry/Registry.h"
#include "platform/time/Clock.h"
#include "sdk/runtime/ProcessConfig.h"
#include "sdk/runtime/RuntimeSeams.h"
#include "sdk/runtime/Trace.h"

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <cctype>
#include <functional>
#include <limits>
#include <optional>
#include <unistd.h>

namespace zedra {
namespace {

constexpr const char* kName = "DllCfg";
// The values lie directly in this key of the local-machine hive, under the names in keys().
constexpr const char* kRegistryKey = "SYSTEM";

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    // Text of nothing but blanks becomes empty, which the parsers take as no number.
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// A decimal number and nothing else; far too large values saturate so they clamp.
std::optional<int64_t> parseDecimal(const std::string& text) {
    // The whole text must be a number: "12ms", "0x10" and an empty text all give no value, so the
    // setting stays as it was.
    std::string t = trim(text);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    // Reached with an empty text or a lone sign.
    if (i == t.size()) return std::nullopt;
    int64_t v = 0;
    for (; i < t.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) return std::nullopt;
        // Saturates at 2^40, so the next digit cannot overflow 64 bits. The limit lies beyond
        // every 32-bit range in keys(), so a huge number still clamps to the key's maximum, and
        // with a minus sign to its minimum.
        v = std::min<int64_t>(v * 10 + (t[i] - '0'), int64_t(1) << 40);
    }
    return negative ? -v : v;
}

// Any nonzero number is on, including -1. Other text is on only if it is exactly "true" in lower
// case; "yes" or "TRUE" turns the switch off, while an empty text leaves it alone.
std::optional<bool> parseSwitch(const std::string& text) {
    if (auto n = parseDecimal(text)) return *n != 0;
    if (text.empty()) return std::nullopt;
    return text == "true";
}

// Level words, or the extra value as "0x" and hex digits; any case.
std::optional<uint32_t> parseLevelText(const std::string& raw) {
    std::string t = trim(raw);
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (t == "error") return 1;
    if (t == "debug") return 2;
    if (t == "verbose") return 3;
    // At most eight hex digits pass, so std::stoul cannot throw, neither for bad text nor for
    // range. A hex value other than kLogLevelDetail is no level at all.
    if (t.size() > 2 && t.size() <= 10 && t.compare(0, 2, "0x") == 0 &&
        t.find_first_not_of("0123456789abcdef", 2) == std::string::npos &&
        std::stoul(t.substr(2), nullptr, 16) == kLogLevelDetail)
        return kLogLevelDetail;
    return std::nullopt;
}

// Decides which Source function applyAll calls; Signed also tells the registry source how to read
// a DWORD.
enum class Kind { Unsigned, Signed, Switch, LogLevel };

struct Key {
    const char* name;
    Kind kind;
    // Limits for the two numeric kinds; applyAll does not clamp switches or log levels.
    int64_t min, max;
    std::function<void(int64_t)> apply;
};

// Takes the bits to clear first, the reverse of tracePutPrivateFlag, so mind the order at each
// call.
void setFlags(uint32_t clear, uint32_t set) { tracePutPrivateFlag(set, clear); }

// The table is built once, and its entries are applied in the order they stand. LogLevel comes
// first, ahead of the entries that trace their own values.
const std::vector<Key>& keys() {
    constexpr int64_t U32 = 0xFFFFFFFFll, I32min = std::numeric_limits<int32_t>::min(),
                      I32max = std::numeric_limits<int32_t>::max();
    // The label is the name used in the trace and may differ from the key: EnableDefect is traced
    // as Defect. The lambda captures by value, because it outlives the helper's parameters.
    auto sw = [](const char* name, const char* label, bool ProcessConfig::*field) {
        return Key{name, Kind::Switch, 0, 1, [=](int64_t v) {
                       processConfig().*field = v != 0;
                       ZTRACE_DEBUG("%s: %s = %d", kName, label, int(v != 0));
                   }};
    };
    auto u16 = [](const char* name, int64_t lo, int64_t hi, uint16_t ProcessConfig::*field) {
        return Key{name, Kind::Unsigned, lo, hi, [=](int64_t v) {
                       // The cast loses nothing as long as lo and hi lie within 16 bits, since
                       // applyAll has clamped v to them.
                       processConfig().*field = static_cast<uint16_t>(v);
                       ZTRACE_DEBUG("%s: %s = %hu", kName, name, static_cast<unsigned short>(v));
                   }};
    };
    // As u16, for fields that are atomic and so are written with a store.
    auto a16 = [](const char* name, int64_t lo, int64_t hi, std::atomic<uint16_t> ProcessConfig::*field) {
        return Key{name, Kind::Unsigned, lo, hi, [=](int64_t v) {
                       (processConfig().*field).store(static_cast<uint16_t>(v));
                       ZTRACE_DEBUG("%s: %s = %hu", kName, name, static_cast<unsigned short>(v));
                   }};
    };
    auto i32 = [](const char* name, const char* label, int64_t lo, int64_t hi, int32_t ProcessConfig::*field) {
        return Key{name, Kind::Signed, lo, hi, [=](int64_t v) {
                       processConfig().*field = static_cast<int32_t>(v);
                       ZTRACE_DEBUG("%s: %s = %d", kName, label, static_cast<int>(v));
                   }};
    };
    auto u32 = [](const char* name, int64_t lo, int64_t hi, uint32_t ProcessConfig::*field) {
        return Key{name, Kind::Unsigned, lo, hi, [=](int64_t v) {
                       processConfig().*field = static_cast<uint32_t>(v);
                       ZTRACE_DEBUG("%s: %s = %u", kName, name, static_cast<unsigned>(v));
                   }};
    };
    // Off clears the bit, unlike LogDefect and LogLut below, where zero changes nothing.
    auto flagSwitch = [](const char* name, uint32_t bit) {
        return Key{name, Kind::Switch, 0, 1, [=](int64_t v) {
                       v ? setFlags(0, bit) : setFlags(bit, 0);
                       ZTRACE_DEBUG("%s: %s = %d", kName, name, int(v != 0));
                   }};
    };
    static const std::vector<Key> table = {
        {"LogLevel", Kind::LogLevel, 0, U32,
         [](int64_t v) {
             // Levels 1, 2 and 3 each set one of the bits 0x100, 0x200 and 0x8000 and clear the
             // other two; level 1, for instance, clears 0x8200. Level 4 acts as 3, and 0 matches
             // no case and leaves the flags as they are.
             if (v == 1) setFlags(0x8200, 0x100);
             else if (v == 2) setFlags(0x8100, 0x200);
             else if (v == 3 || v == 4) setFlags(0x300, 0x8000);
             else if (v == kLogLevelDetail) setFlags(0x300, 0x8000 | kTraceDetail);
         }},
        {"LogDefect", Kind::Unsigned, 0, U32,
         [](int64_t v) {
             // Can only switch the flag on: a zero does not take back what an earlier source set.
             if (!v) return;
             setFlags(0, kTraceDefect);
             ZTRACE_DEBUG("%s: LogDefect = %u", kName, static_cast<unsigned>(v));
         }},
        {"LogLut", Kind::Unsigned, 0, U32,
         [](int64_t v) {
             if (!v) return;
             setFlags(0, kTraceLut);
             ZTRACE_DEBUG("%s: LogLut = %u", kName, static_cast<unsigned>(v));
         }},
        {"DisableSIMD", Kind::Unsigned, 0, U32,
         [](int64_t v) {
             // Acts on the one value kDisableGuard and ignores all others, so a stray number does
             // not switch the fast paths off. No value of this key turns them on again.
             if (v != kDisableGuard) return;
             setFlags(kTraceSimdAllowed, 0);
             ZTRACE_DEBUG("%s: DisableSIMD", kName);
         }},
        {"DisableIPP", Kind::Unsigned, 0, U32,
         [](int64_t v) {
             if (v != kDisableGuard) return;
             setFlags(kTraceIppAllowed, 0);
             ZTRACE_DEBUG("%s: DisableIPP", kName);
         }},
        i32("IspEnable", "IspEnable", -1, 1, &ProcessConfig::ispEnable),
        {"CpuLatency", Kind::Signed, I32min, I32max,
         [](int64_t v) { processConfig().cpuLatency = static_cast<int32_t>(v); }},
        u32("CpuPolicy", 0, 2, &ProcessConfig::cpuPolicy),
        {"SetPreciseTimer", Kind::Switch, 0, 1,
         [](int64_t v) {
             ZTRACE_DEBUG("%s: SetPreciseTimer = %d", kName, int(v != 0));
             // Zero asks for nothing and does not undo an earlier request.
             if (!v) return;
             const uint32_t actual = plat::requestFinestTimerResolution();
             ZTRACE_DEBUG("%s: actual = %u", "SetPreciseTimer", actual);
         }},
        sw("EnableDefect", "Defect", &ProcessConfig::enableDefect),
        sw("ZeroPadding", "ZeroPadding", &ProcessConfig::zeroPadding),
        sw("AssertRaw", "AssertRaw", &ProcessConfig::assertRaw),
        u32("SlowUsbGrab", 0, U32, &ProcessConfig::slowUsbGrab),
        i32("FrontEnd", "frontend", 2, 1024, &ProcessConfig::frontEnd),
        i32("BackEnd", "backend", 2, 1024, &ProcessConfig::backEnd),
        i32("RealTime", "realtime", 0, 2, &ProcessConfig::realTime),
        {"Raw2", Kind::Switch, 0, 1,
         [](int64_t v) {
             processConfig().raw2 = v != 0;
             ZTRACE_DEBUG("%s: raw2 = %s", kName, v ? "true" : "false");
         }},
        sw("IspGamma", "IspGamma", &ProcessConfig::ispGamma),
        sw("IspMatrix", "IspMatrix", &ProcessConfig::ispMatrix),
        sw("IspWB", "IspWB", &ProcessConfig::ispWB),
        sw("PipelineMatrix", "PipelineMatrix", &ProcessConfig::pipelineMatrix),
        sw("PipelineWB", "PipelineWB", &ProcessConfig::pipelineWB),
        sw("ThisMatrix", "ThisMatrix", &ProcessConfig::thisMatrix),
        sw("TempTint", "TempTint", &ProcessConfig::tempTint),
        sw("VFlip", "VFlip", &ProcessConfig::vFlip),
        sw("HFlip", "HFlip", &ProcessConfig::hFlip),
        u32("FlushTriggerSync", 0, U32, &ProcessConfig::flushTriggerSync),
        // Stored only: start-up scales the table once with the value in force
        // at the end, so a value in both places is not applied twice.
        {"UsbBlockSize", Kind::Unsigned, 10, 1000,
         [](int64_t v) { processConfig().usbBlockSize = static_cast<uint32_t>(v); }},
        flagSwitch("DumpGenTL", kTraceGenTLDump),
        sw("SupportWifi", "SupportWifi", &ProcessConfig::supportWifi),
        sw("CheckPacket", "CheckPacket", &ProcessConfig::checkPacket),
        sw("GigeBusy", "GigeBusy", &ProcessConfig::gigeBusy),
        sw("DrvTime", "DrvTime", &ProcessConfig::drvTime),
        a16("GvcpRetry", 2, 8, &ProcessConfig::gvcpRetry),
        u16("GvcpTimeout", 3, 75, &ProcessConfig::gvcpTimeout),
        u16("GvcpResendTrigger", 0, 10, &ProcessConfig::gvcpResendTrigger),
        u16("GvspWaitPercent", 0, 100, &ProcessConfig::gvspWaitPercent),
        a16("GvcpLost", 0, 10000, &ProcessConfig::gvcpLost),
        a16("GvspLost", 0, 10000, &ProcessConfig::gvspLost),
        u16("GvspForwardLost", 10, 100, &ProcessConfig::gvspForwardLost),
        i32("GvspForwardLostNum", "GvspForwardLostNum", I32min, I32max, &ProcessConfig::gvspForwardLostNum),
        flagSwitch("GigeDebug", kTraceGigeDebug),
    };
    return table;
}

// Where the values come from: each answers in the key's kind, unclamped.
struct Source {
    virtual ~Source() = default;
    virtual std::optional<int64_t> number(const Key& key) = 0;
    virtual std::optional<bool> switchValue(const Key& key) = 0;
    virtual std::optional<int64_t> logLevel(const Key& key) = 0;
};

// Runs every key against one source, whatever that source holds.
void applyAll(Source& src) {
    for (const Key& key : keys()) {
        std::optional<int64_t> v;
        switch (key.kind) {
        case Kind::Unsigned:
        case Kind::Signed:
            // Out-of-range numbers are pulled to the nearest limit and not refused: CpuPolicy = 9
            // becomes 2, and FrontEnd = 0 becomes 2.
            if (auto n = src.number(key)) v = std::clamp(*n, key.min, key.max);
            break;
        case Kind::Switch:
            if (auto b = src.switchValue(key)) v = *b ? 1 : 0;
            break;
        case Kind::LogLevel:
            // Passed on unclamped; the apply function ignores levels it does not know.
            v = src.logLevel(key);
            break;
        }
        // No value means no call, so neither the setting nor the trace is touched.
        if (v) key.apply(*v);
    }
}

struct FileSource : Source {
    boost::property_tree::ptree tree;
    // Only keys before the first section header: those are leaves at the top.
    std::optional<std::string> text(const Key& key) {
        // Looks among the top-level nodes only, by exact name and case. A section of the same name
        // has children and is turned away by the second test.
        auto it = tree.find(key.name);
        if (it == tree.not_found() || !it->second.empty()) return std::nullopt;
        return it->second.data();
    }
    std::optional<int64_t> number(const Key& key) override {
        auto t = text(key);
        return t ? parseDecimal(*t) : std::nullopt;
    }
    std::optional<bool> switchValue(const Key& key) override {
        auto t = text(key);
        return t ? parseSwitch(*t) : std::nullopt;
    }
    std::optional<int64_t> logLevel(const Key& key) override {
        auto t = text(key);
        if (!t) return std::nullopt;
        // Decimal numbers are tried first; a negative one falls through to parseLevelText, which
        // knows no such word and gives no value.
        if (auto n = parseDecimal(*t); n && *n >= 0) return *n;
        return parseLevelText(*t);
    }
};

struct RegistrySource : Source {
    std::optional<uint32_t> dword(const Key& key) {
        return plat::regReadDword(plat::Hive::LocalMachine, kRegistryKey, key.name);
    }
    std::optional<int64_t> number(const Key& key) override {
        auto d = dword(key);
        if (!d) return std::nullopt;
        // A DWORD has no sign of its own: 0xFFFFFFFF is -1 for a signed key such as IspEnable, but
        // 4294967295 for an unsigned one.
        return key.kind == Kind::Signed ? int64_t(static_cast<int32_t>(*d)) : int64_t(*d);
    }
    std::optional<bool> switchValue(const Key& key) override {
        // A DWORD wins; a string value is read only when there is none.
        if (auto d = dword(key)) return *d != 0;
        if (auto s = plat::regReadString(plat::Hive::LocalMachine, kRegistryKey, key.name)) return parseSwitch(*s);
        return std::nullopt;
    }
    std::optional<int64_t> logLevel(const Key& key) override {
        if (auto d = dword(key)) return *d;
        // A string holds a level word or the hex form here. Unlike in the file, decimal text such
        // as "2" is not taken; numbers belong in a DWORD.
        if (auto s = plat::regReadString(plat::Hive::LocalMachine, kRegistryKey, key.name)) return parseLevelText(*s);
        return std::nullopt;
    }
};

} // namespace

void readDllCfgFile(const std::string& iniPath) {
    // A missing file is normal and passes without a trace line.
    if (iniPath.empty() || ::access(iniPath.c_str(), F_OK) != 0) return;
    FileSource src;
    try {
        // The whole file is parsed before anything is applied, so a syntax error leaves every
        // setting as it was and not half of them changed.
        boost::property_tree::ini_parser::read_ini(iniPath, src.tree);
    } catch (const std::exception& e) {
        ZTRACE_ERROR("%s: err = %s", "InitDll", e.what());
        return;
    }
    applyAll(src);
}

void readDllCfgRegistry() {
    if (!plat::regKeyExists(plat::Hive::LocalMachine, kRegistryKey)) return;
    RegistrySource src;
    applyAll(src);
}

// Scales a block size and rounds it up to whole units of 1024 or 512 bytes. At 33 percent, 16384
// gives 5406, which becomes 6144 for USB 3. The product is 32 bits wide, so at 1000 percent the
// block size must not exceed 4,294,967.
uint32_t scaledBlockSize(uint32_t blockSize, bool usb3, uint32_t percent) {
    const uint32_t unit = usb3 ? 1024 : 512;
    const uint32_t product = blockSize * percent / 100;
    // A block size of zero cannot be used for a transfer, so a product that vanishes keeps the old
    // size.
    if (product == 0) return blockSize;
    return (product + unit - 1) / unit * unit;
}

void CfgUsbBlockSize(uint32_t percent) {
    // Values outside 10 to 1000 are ignored here, not clamped as they are for the UsbBlockSize
    // key.
    if (percent == 100 || percent < 10 || percent > 1000) return;
    ZTRACE_DEBUG("%s: %u", "CfgUsbBlockSize", percent);
    // A row with any of the bits 45 to 48, 51 or 52 set keeps its block size.
    constexpr uint64_t kNotUsb = (0xFull << 45) | (0x3ull << 51);
    forEachModelRow([percent](uint64_t flags, uint32_t& blockSize) {
        if (flags & kNotUsb) return;
        // Written back into the row itself, so calls add up: 50 percent twice leaves about a
        // quarter. Call it once per process start with the final percentage.
        blockSize = scaledBlockSize(blockSize, flags & 0x40, percent);
    });
}

} // namespace zedra
