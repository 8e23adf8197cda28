/*
 * Turns the open options into flags and a storage medium, then serves settings from a key-value
 * tree that stands between callers and that medium. File modes fill the tree in the constructor,
 * EEPROM mode waits for init_eeprom, and registry mode fetches each value when it is first asked
 * for. Reads look in the tree first and puts change only the tree, so nothing reaches the medium
 * until one of the dump calls runs. In EEPROM mode init_eeprom has to come before dump, or the
 * stored record is replaced by a tree that never held its settings. Without a tree, reads give
 * their defaults and puts do nothing.
 */
#include "sdk/core/Implcfg.h"

#include "platform/registry/Registry.h"
#include "platform/text/TextCodec.h"
#include "sdk/runtime/HostAppName.h"
#include "sdk/runtime/Trace.h"
#include "sdk/core/Bzip.h"
#include "sdk/core/EepromGuard.h"
#include "sdk/core/IEeprom.h"

#include <zedracam.h>

#include <algorithm>
#include <boost/property_tree/ptree.hpp>
#include <charconv>
#include <cstring>
#include <fstream>
#include <limits>
#include <type_traits>

namespace zedra {

namespace {

// Longer option text is ignored as a whole, not cut.
constexpr size_t kMaxOptionText = 4095;
constexpr size_t kMaxRegistryPath = 255;
// Exclusive limit for both the packed and the plain length, shared by the EEPROM reader and
// writer: 65535 is the largest accepted.
constexpr uint32_t kMaxCfgBlobLength = 65536;

std::string toUtf8(const char16_t* s) { return s ? plat::utf16ToUtf8(s) : std::string(); }

// The leading decimal number of the text, as atoi would read it; 0 for none.
int64_t leadingInt(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    (void)p;
    return ec == std::errc() ? v : 0;
}

// The two words must match exactly in lower case; other text counts by its leading number, so "2"
// is true while "yes" and "True" are false.
bool readBool(const std::string& v)
{
    if (v == "true")
        return true;
    if (v == "false")
        return false;
    return leadingInt(v) != 0;
}

// The whole text as a number of type T (blanks around it allowed).
template <class T> std::optional<T> wholeNumber(std::string_view s)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty() || (std::is_unsigned_v<T> && s.front() == '-'))
        return std::nullopt;
    T v{};
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size())
        return std::nullopt;
    return v;
}

const char* boolText(bool b) { return b ? "true" : "false"; }

bool writeFile(const std::string& path, const std::string& text)
{
    // Truncation happens at open, so the old content is gone even when the write below fails.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(text.data(), std::streamsize(text.size()));
    // Closing flushes the buffer, so an error that shows up only then is still seen by the fail()
    // test.
    out.close();
    return !out.fail();
}

} // namespace

Implcfg::Implcfg(const char16_t* modelName, const char16_t* options)
    : Implcfg(modelName, options, ImplcfgDefaults::fromProcess())
{
}

// Defaults go in first and the options override them. Parsing runs even when the maintenance trace
// flag is set, but no tree is made then, so the flags work while stored settings are neither
// loaded nor saved.
Implcfg::Implcfg(const char16_t* modelName, const char16_t* options, const ImplcfgDefaults& d)
    : tempTint_(d.tempTint), gigeBusy_(d.gigeBusy), hflip_(d.hflip), vflip_(d.vflip),
      ispEnable_(std::clamp(d.ispEnable, -1, 1)), cpuLatency_(d.cpuLatency)
{
    if (options && options[0])
        parse(options);
    if (traceFlags() & kTraceMaintenance)
        return;

    switch (mode_) {
    case 'e':
        ZTRACE_DEBUG("%s: %c, %s", "Implcfg", mode_, location_.c_str());
        // Starts empty because the constructor has no device to read from; init_eeprom fills it.
        tree_ = std::make_unique<CfgTree>();
        break;
    case 'i':
    case 'j':
        ZTRACE_DEBUG("%s: %c, %s", "Implcfg", mode_, location_.c_str());
        // A file mode without a path gets no tree, and dump then answers ZC_E_INVALIDARG.
        if (!location_.empty()) {
            tree_ = std::make_unique<CfgTree>();
            CfgFile(location_, mode_, *tree_);
        }
        break;
    case 'r': {
        ZTRACE_DEBUG("%s: %c, %s", "Implcfg", mode_, location_.c_str());
        std::string path = location_;
        if (path.empty()) {
            // Settings are kept apart by host application and model unless the options name a
            // path.
            path = "Software\\Zedra\\" + hostAppName().value_or("capi") + "\\" + toUtf8(modelName);
        }
        // Leaving here keeps both regKey_ and tree_ unset, so the camera runs on defaults.
        if (path.size() > kMaxRegistryPath) {
            ZTRACE_ERROR("%s: registry path too long, %zu", "Implcfg", path.size());
            break;
        }
        regKey_ = std::move(path);
        tree_ = std::make_unique<CfgTree>();
        break;
    }
    default:
        break;
    }
}

Implcfg::~Implcfg() = default;

void Implcfg::parse(const char16_t* options) { parse(toUtf8(options)); }

// Splits the text at ';' into "key" or "key=value" items. "eeprom=4096;wb=rgb" sets mode 'e' with
// location "4096", then clears tempTint_. Unknown keys are skipped, and a later item overrides an
// earlier one.
void Implcfg::parse(const std::string& text)
{
    if (text.size() > kMaxOptionText) {
        ZTRACE_ERROR("%s: option text too long, %zu", "parse", text.size());
        return;
    }
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        std::string item = text.substr(start, end - start);
        // After the last item end equals the text size, so start moves one past it and ends the
        // loop.
        start = end + 1;
        // An item with two or more '=' is dropped whole, so a location cannot contain that
        // character.
        if (item.empty() || std::count(item.begin(), item.end(), '=') > 1)
            continue;
        size_t eq = item.find('=');
        const bool hasValue = eq != std::string::npos;
        const std::string key = item.substr(0, eq);
        const std::string value = hasValue ? item.substr(eq + 1) : std::string();

        char medium = key == "eeprom" ? 'e' : key == "ini" ? 'i' : key == "json" ? 'j' : key == "registry" ? 'r' : 0;
        if (medium) {
            mode_ = medium;
            // A bare medium name selects the mode and leaves the location as it was; "registry"
            // alone therefore leads to the default path.
            if (hasValue)
                location_ = value;
            ZTRACE_DEBUG("%s: %c, %s", "parse", mode_, location_.c_str());
            continue;
        }
        // From here on only items with an '=' count; the medium names above are the only keys
        // accepted bare.
        if (!hasValue)
            continue;
        if (key == "wb") {
            if (value == "temptint")
                tempTint_ = true;
            else if (value == "rgb")
                tempTint_ = false;
            ZTRACE_DEBUG("%s: temptint = %s", "parse", boolText(tempTint_));
        } else if (key == "ae") {
            aeDefault_ = readBool(value);
        } else if (key == "god") {
            god_ = true;
        } else if (key == "disableaf") {
            afDisabled_ = true;
        } else if (key == "vflip") {
            vflip_ = true;
        } else if (key == "hflip") {
            hflip_ = true;
        } else if (key == "usbblocksize") {
            double v = 0;
            // On text that is no number v stays 0, which the range test below rejects, so the
            // earlier block size is kept.
            std::from_chars(value.data(), value.data() + value.size(), v);
            const uint32_t given = (v >= 0 && v < 4294967296.0) ? uint32_t(v) : 0;
            // The fraction is cut after the test, so the stored size is 10 to 1000: "1000.5" gives
            // 1000, and "1001" is ignored.
            if (v >= 10 && v < 1001)
                usbBlockSize_ = given;
            ZTRACE_DEBUG("%s: usbblocksize = %u, %u", "parse", usbBlockSize_, given);
        } else if (key == "cpulatency") {
            int64_t v = leadingInt(value);
            // A value outside 32 bits becomes 0 rather than wrapping round.
            cpuLatency_ = (v >= INT32_MIN && v <= INT32_MAX) ? int32_t(v) : 0;
            ZTRACE_DEBUG("%s: cpulatency = %d", "parse", cpuLatency_);
        } else if (key == "gigebusy") {
            gigeBusy_ = readBool(value);
            ZTRACE_DEBUG("%s: gigebusy = %s", "parse", boolText(gigeBusy_));
        }
    }
}

// Only a decimal location gives an address; an empty, negative or too large one gives 0.
uint32_t Implcfg::locationAddress() const
{
    int64_t v = leadingInt(location_);
    return (v >= 0 && v <= UINT32_MAX) ? uint32_t(v) : 0;
}

// ---- typed reads and writes ----

template <class T> std::optional<T> Implcfg::lookup(const std::string& key, const T* min, const T* max)
{
    auto clampTo = [&](T v) { return (min && max) ? std::clamp(v, *min, *max) : v; };
    if (!tree_ || key.empty()) // an empty path would name the root
        return std::nullopt;
    try {
        // The key is a property-tree path, in which a dot separates levels.
        if (auto node = tree_->get_child_optional(key)) {
            if (auto v = wholeNumber<T>(node->data()))
                return clampTo(*v);
        }
        if (mode_ == 'r') {
            if (auto dw = plat::regReadDword(plat::Hive::CurrentUser, regKey_, key)) {
                // A DWORD of 0x12345 read as uint16_t becomes 0x2345, and 0xFFFFFFFF read as
                // int32_t becomes -1. The clamp comes after this cut, and the clamped value is
                // what gets cached.
                const T v = clampTo(static_cast<T>(*dw)); // narrow forms take the low bits
                tree_->put(key, std::to_string(v));
                return v;
            }
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// The default is returned as given, without clamping. With a byte range of 0 to 100, a stored
// "200" gives 100, but "300" does not fit a byte and gives the default.
template <class T> T Implcfg::typedRead(const std::string& key, T def, const T* min, const T* max)
{
    return lookup<T>(key, min, max).value_or(def);
}

bool Implcfg::getUIntInRange(const std::string& key, uint32_t& value, uint32_t min, uint32_t max)
{
    // No limits are passed, because lookup would clamp a bad value into range and hide it from the
    // test below.
    const std::optional<uint32_t> v = lookup<uint32_t>(key, nullptr, nullptr);
    if (!v || *v < min || *v > max) return false;
    value = *v;
    return true;
}

bool Implcfg::getAeMaxGain(uint16_t& value)
{
    uint32_t v = value;
    if (!getUIntInRange("AeMaxGain", v, 100, 5000)) return false;
    // The cast loses nothing, since the accepted maximum of 5000 fits 16 bits.
    value = uint16_t(v);
    return true;
}

uint32_t Implcfg::getUInt(const std::string& key, uint32_t def) { return typedRead<uint32_t>(key, def, nullptr, nullptr); }
int32_t Implcfg::getInt(const std::string& key, int32_t def) { return typedRead<int32_t>(key, def, nullptr, nullptr); }
uint8_t Implcfg::getByte(const std::string& key) { return typedRead<uint8_t>(key, 0, nullptr, nullptr); }

int32_t Implcfg::getIntRange(const std::string& key, int32_t def, int32_t min, int32_t max)
{
    return typedRead<int32_t>(key, def, &min, &max);
}
uint32_t Implcfg::getUIntRange(const std::string& key, uint32_t def, uint32_t min, uint32_t max)
{
    return typedRead<uint32_t>(key, def, &min, &max);
}
uint16_t Implcfg::getUShortRange(const std::string& key, uint16_t def, uint16_t min, uint16_t max)
{
    return typedRead<uint16_t>(key, def, &min, &max);
}
uint8_t Implcfg::getByteRange(const std::string& key, uint8_t def, uint8_t min, uint8_t max)
{
    return typedRead<uint8_t>(key, def, &min, &max);
}
int32_t Implcfg::getRectValue(const std::string& key, int32_t def)
{
    const int32_t lo = 0, hi = 10000000;
    return typedRead<int32_t>(key, def, &lo, &hi);
}
int16_t Implcfg::getPseudoEnable()
{
    const int16_t lo = -1, hi = 26;
    return typedRead<int16_t>("PseudoEnable", 0, &lo, &hi);
}

// Common end of the typed puts: they store decimal text, which wholeNumber parses on the next
// read. A failed put is dropped silently and the caller is not told.
void Implcfg::putText(const std::string& key, std::string text)
{
    if (!tree_ || key.empty())
        return;
    try {
        tree_->put(key, std::move(text));
    } catch (const std::exception&) {
    }
}

void Implcfg::putUInt(const std::string& key, uint32_t v) { putText(key, std::to_string(v)); }
void Implcfg::putInt(const std::string& key, int32_t v) { putText(key, std::to_string(v)); }
void Implcfg::putUShort(const std::string& key, uint16_t v) { putText(key, std::to_string(v)); }
void Implcfg::putByte(const std::string& key, uint8_t v) { putText(key, std::to_string(v)); }
void Implcfg::putPseudoEnable(int16_t v) { putText("PseudoEnable", std::to_string(v)); }

// Blobs live in the tree as text, converted on each read. In registry mode the first read caches
// the bytes in that form, so later reads do not go back to the registry.
std::vector<uint8_t> Implcfg::getBlob(const std::string& key)
{
    if (!tree_ || key.empty())
        return {};
    try {
        if (auto node = tree_->get_child_optional(key))
            return textToBlob(node->data());
        if (mode_ != 'r')
            return {};
        auto value = plat::regReadValue(plat::Hive::CurrentUser, regKey_, key); // raw bytes of any type
        if (!value)
            return {};
        std::vector<uint8_t> raw = std::move(value->data);
        tree_->put(key, blobToText(raw.data(), raw.size()));
        return raw;
    } catch (const std::exception&) {
        return {};
    }
}

void Implcfg::putBlob(const std::string& key, const uint8_t* data, size_t length)
{
    // Null data stores an empty blob whatever length was passed.
    if (!data)
        length = 0;
    putText(key, blobToText(data, length));
}

void Implcfg::getPrecise(uint32_t& value, uint32_t resolution, uint8_t pixelFormat)
{
    // The current value serves as the default, so a missing key leaves it unchanged. Format 8 at
    // resolution 2 uses the key "Precise82"; putPrecise builds the same key.
    value = getUInt("Precise" + std::to_string(pixelFormat) + std::to_string(resolution), value);
}

void Implcfg::putPrecise(uint32_t value, uint32_t resolution, uint8_t pixelFormat)
{
    putUInt("Precise" + std::to_string(pixelFormat) + std::to_string(resolution), value);
}

void Implcfg::putLevelRange(uint16_t mode, const uint16_t* low, const uint16_t* high)
{
    putUShort("LevelRange", mode);
    if (!low || !high)
        return;
    uint32_t lo = 0, hi = 0;
    for (int i = 0; i < 4; ++i) {
        // Packs four levels into one number, the first in the lowest byte: 1, 2, 3, 4 become
        // 0x04030201. Bits above the eighth are dropped.
        lo |= uint32_t(low[i] & 0xFF) << (8 * i);
        hi |= uint32_t(high[i] & 0xFF) << (8 * i);
    }
    putUInt("LevelRangeLow", lo);
    putUInt("LevelRangeHigh", hi);
}

// ---- media ----

void Implcfg::init_eeprom(IEeprom& eeprom)
{
    if (mode_ != 'e' || !tree_)
        return;
    const uint32_t addr = locationAddress();
    ZTRACE_DEBUG("%s: addr = %u", "init_eeprom", addr);

    uint8_t head[kCfgBlobHeader];
    // A short read leaves magic at 0 and is refused below together with a wrong magic; the tree
    // then stays as it was.
    int32_t got = eeprom.ReadEEPROM(addr, head, sizeof head);
    uint32_t magic = 0, packed = 0, plain = 0;
    if (got == int32_t(sizeof head)) {
        std::memcpy(&magic, head, 4);
        std::memcpy(&packed, head + 4, 4);
        std::memcpy(&plain, head + 8, 4);
    }
    if (got != int32_t(sizeof head) || magic != kCfgBlobMagic) {
        ZTRACE_ERROR("%s: bad header, hr = %d", "init_eeprom", got);
        return;
    }
    ZTRACE_DEBUG("%s: inlen = %u, outlen = %u", "init_eeprom", plain, packed);
    // Lengths come from the device, so they are checked before they size a buffer.
    if (packed == 0 || plain == 0 || packed >= kMaxCfgBlobLength || plain >= kMaxCfgBlobLength)
        return;
    // Summed in 64 bits, so a record that would run past the 32-bit address range is refused
    // instead of wrapping to a low address.
    if (uint64_t(addr) + kCfgBlobHeader + packed > UINT32_MAX)
        return;
    std::vector<uint8_t> data(packed);
    if (eeprom.ReadEEPROM(addr + kCfgBlobHeader, data.data(), packed) != int32_t(packed))
        return;
    auto text = bzDecompress(data.data(), data.size(), plain);
    // The unpacked size must equal the one in the header, so a damaged record is not parsed in
    // part.
    if (!text || text->size() != plain)
        return;
    // Parsed as INI because dump_to_eeprom writes that format whatever the tree was loaded from.
    CfgStr(std::string(text->begin(), text->end()), 'i', *tree_);
}

// Order matters: the whole record is built and measured first, then checkEepromWrite may refuse
// it, and only then is the device written. Success is the byte count from WriteEEPROM, or ZC_S_OK
// when nothing had to be written, so callers should test for a negative result.
int32_t Implcfg::dump_to_eeprom(IEeprom& eeprom, int64_t address, bool onlyChanged)
{
    if (!tree_)
        return ZC_E_INVALIDARG;
    std::string text, error;
    if (!CfgWrite(*tree_, false, text, error))
        ZTRACE_DEBUG("%s: ex = %s", "dump_to_eeprom", error.c_str());
    if (text.empty() || text.size() >= kMaxCfgBlobLength) // the reader takes nothing larger
        return ZC_E_FAIL;
    if (address < 0)
        address = locationAddress();
    if (address > UINT32_MAX)
        return ZC_E_INVALIDARG;

    // The limit leaves room for text that grows when packed: 1000 bytes allow 1100 + 1024 = 2124.
    auto packed = bzCompress(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                             text.size() * 11 / 10 + 1024);
    if (!packed || packed->empty() || packed->size() >= kMaxCfgBlobLength)
        return ZC_E_FAIL;

    // Layout is magic, packed length, plain length, then the packed bytes; init_eeprom reads the
    // same offsets, so both must change together.
    std::vector<uint8_t> rec(kCfgBlobHeader + packed->size());
    const uint32_t magic = kCfgBlobMagic, plen = uint32_t(packed->size()), ulen = uint32_t(text.size());
    std::memcpy(rec.data(), &magic, 4);
    std::memcpy(rec.data() + 4, &plen, 4);
    std::memcpy(rec.data() + 8, &ulen, 4);
    std::copy(packed->begin(), packed->end(), rec.begin() + kCfgBlobHeader);

    const auto addr = uint32_t(address);
    const auto size = uint32_t(rec.size());
    if (int32_t hr = checkEepromWrite(eeprom, addr, size, EepromRecordKind::CfgStore, "dump_to_eeprom"); hr < 0)
        return hr;
    if (onlyChanged) {
        // The EEPROM wears with every write: a record it holds already is left alone.
        std::vector<uint8_t> held(size);
        // A failed or short read counts as a difference, and the record is written.
        if (eeprom.ReadEEPROM(addr, held.data(), size) == int32_t(size) && held == rec) {
            ZTRACE_DEBUG("%s: unchanged", "dump_to_eeprom");
            return ZC_S_OK;
        }
    }
    return eeprom.WriteEEPROM(addr, rec.data(), size);
}

int32_t Implcfg::dump_to_file(const std::string& fileName)
{
    if (!tree_)
        return ZC_E_FAIL;
    bool json = false;
    // The extension runs from the last dot to the end of the name: "a.JSON" selects JSON, while
    // "x.json/settings" gives ".json/settings" and so INI.
    if (size_t dot = fileName.rfind('.'); dot != std::string::npos) {
        std::string ext = fileName.substr(dot);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        json = ext == ".json";
    }
    std::string text, error;
    if (!CfgWrite(*tree_, json, text, error)) {
        ZTRACE_DEBUG("%s: ex = %s", "dump_to_file", error.c_str());
        return ZC_E_FAIL;
    }
    if (!writeFile(fileName, text)) {
        ZTRACE_DEBUG("%s: ex = %s", "dump_to_file", "cannot write the file");
        return ZC_E_FAIL;
    }
    return ZC_S_OK;
}

// Picks the writer by mode. The EEPROM branch passes on the result of dump_to_eeprom, which may be
// a positive byte count; the file and registry branches answer ZC_S_OK on success.
int32_t Implcfg::dump(IEeprom* eeprom)
{
    if (!tree_)
        return ZC_E_INVALIDARG;
    switch (mode_) {
    case 'e':
        return eeprom ? dump_to_eeprom(*eeprom, -1, true) : ZC_E_INVALIDARG;
    case 'i':
    case 'j': {
        if (location_.empty())
            return ZC_E_INVALIDARG;
        std::string text, error;
        if (!CfgWrite(*tree_, mode_ == 'j', text, error)) {
            ZTRACE_DEBUG("%s: ex = %s", "dump", error.c_str());
            return ZC_E_INVALIDARG;
        }
        if (!writeFile(location_, text)) {
            ZTRACE_DEBUG("%s: ex = %s", "dump", "cannot write the file");
            return ZC_E_INVALIDARG;
        }
        return ZC_S_OK;
    }
    case 'r':
        if (regKey_.empty())
            return ZC_E_INVALIDARG;
        // Visits top-level nodes only, and those without text are skipped.
        for (const auto& [name, node] : *tree_) {
            const std::string& text = node.data();
            if (name.empty() || text.empty())
                continue;
            // A leading 'x' marks blob text. It is tested first, so blobs go out as binary values
            // and the rest is tried as numbers.
            if (text.front() == 'x') {
                plat::regWriteBinary(plat::Hive::CurrentUser, regKey_, name, textToBlob(text));
            } else if (auto u = wholeNumber<uint32_t>(text)) {
                plat::regWriteDword(plat::Hive::CurrentUser, regKey_, name, *u);
            } else if (auto i = wholeNumber<int32_t>(text)) {
                // Negative settings keep their bit pattern; getInt reads them back signed.
                plat::regWriteDword(plat::Hive::CurrentUser, regKey_, name, uint32_t(*i));
            }
        }
        return ZC_S_OK;
    default:
        return ZC_E_INVALIDARG;
    }
}

} // namespace zedra
