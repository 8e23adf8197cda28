// Layout: <root>/HKLM|HKCU/<key>/<key>/... as folders, one file per value.
// Folder and file names are the names folded to lower case with unsafe bytes
// written as %XX, so "." or ".." or a slash inside a name can never leave the
// tree; the original spelling is kept inside (".name" file, value header).
// A value file is replaced whole (plat::replaceFile), so readers in other
// processes see either the old or the new value, never a mix;
// a file that fails its length or CRC check reads as absent.
#include "platform/registry/Registry.h"
#include "platform/file/ReplaceFile.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace zedra::plat {
namespace {

constexpr char kMagic[4] = {'Z', 'R', 'V', '1'};
// 64 MiB, the limit for reading a value file into memory.
constexpr size_t kMaxValueFile = 64u << 20;
// Applies to the encoded name, where an escaped byte takes three characters: a key part made only
// of such bytes may have 83.
constexpr size_t kMaxFileName = 250;

// Key folders get every "." escaped, so a folder can never be taken for a
// value file ("<name>.v") or for the ".name" and ".tmp" files.
std::string encodeName(const std::string& name, bool isKey = false) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        // Only ASCII letters are folded. Bytes of other UTF-8 letters are escaped as they are, so
        // such names stay case-sensitive.
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        // "My.Key" becomes "my%2Ekey" as a key and "my.key" as a value. A percent sign is not in
        // the list, so it is escaped too and cannot be mistaken for an escape.
        bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::strchr("-_ @&+,()", c) != nullptr ||
                     (c == '.' && i > 0 && !isKey);
        // strchr also finds the terminating zero, so a zero byte would pass as plain without the
        // second test.
        if (plain && c != 0) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Empty pieces are dropped, so leading, trailing and doubled backslashes do not matter: "\A\\B\"
// gives A and B.
std::vector<std::string> splitKey(const std::string& key) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : key) {
        if (c == '\\') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

fs::path hiveDir(Hive hive) { return fs::path(regRootDir()) / (hive == Hive::LocalMachine ? "HKLM" : "HKCU"); }

// Only computes the path; the folder need not exist. An empty key gives the hive's own folder.
std::optional<fs::path> keyDir(Hive hive, const std::string& key) {
    fs::path p = hiveDir(hive);
    for (const auto& part : splitKey(key)) {
        std::string enc = encodeName(part, true);
        if (enc.size() > kMaxFileName) return std::nullopt;
        p /= enc;
    }
    return p;
}

std::optional<fs::path> valueFile(Hive hive, const std::string& key, const std::string& name) {
    auto dir = keyDir(hive, key);
    std::string enc = encodeName(name) + ".v";
    if (!dir || enc.size() > kMaxFileName) return std::nullopt;
    return *dir / enc;
}

std::optional<std::string> readFile(const fs::path& p, size_t limit) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes;
    char buf[8192];
    // The last block is usually short and makes read fail, so gcount decides whether there are
    // still bytes to take.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        bytes.append(buf, static_cast<size_t>(in.gcount()));
        // Checked after each block, so an oversized file is given up early and not loaded whole.
        if (bytes.size() > limit) return std::nullopt;
    }
    return bytes;
}

void putU32(std::string& s, uint32_t v) {
    char b[4];
    // Numbers are stored in the machine's own byte order, and getU32 reads them back the same way.
    std::memcpy(b, &v, 4);
    s.append(b, 4);
}

bool getU32(const std::string& s, size_t& pos, uint32_t& v) {
    // The position is tested first because the unsigned subtraction would wrap; adding 4 to pos
    // could overflow instead.
    if (pos > s.size() || s.size() - pos < 4) return false;
    std::memcpy(&v, s.data() + pos, 4);
    pos += 4;
    return true;
}

uint32_t crcOf(const std::string& s, size_t n) {
    return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(n)));
}

// Writes magic, type, name length, name, data length, data and CRC. A one-letter name with 4 data
// bytes takes 4+4+4+1+4+4+4 = 25 bytes, and the CRC covers the first 21. decodeValue has to follow
// the same order.
std::string encodeValue(const std::string& name, const RegValue& v) {
    std::string s(kMagic, 4);
    putU32(s, static_cast<uint32_t>(v.type));
    putU32(s, static_cast<uint32_t>(name.size()));
    s += name;
    putU32(s, static_cast<uint32_t>(v.data.size()));
    s.append(reinterpret_cast<const char*>(v.data.data()), v.data.size());
    putU32(s, crcOf(s, s.size()));
    return s;
}

struct StoredValue {
    std::string name;
    RegValue value;
};

std::optional<StoredValue> decodeValue(const std::string& s) {
    // 20 bytes is the smallest file: the magic and four numbers, with name and data empty.
    if (s.size() < 20 || std::memcmp(s.data(), kMagic, 4) != 0) return std::nullopt;
    size_t pos = 4;
    uint32_t type = 0, nameLen = 0, dataLen = 0, crc = 0;
    // Each length is compared with what is left before it is used, so a damaged length cannot
    // reach past the end.
    if (!getU32(s, pos, type) || !getU32(s, pos, nameLen) || nameLen > s.size() - pos) return std::nullopt;
    StoredValue out;
    out.name.assign(s, pos, nameLen);
    pos += nameLen;
    if (!getU32(s, pos, dataLen) || dataLen > s.size() - pos) return std::nullopt;
    out.value.data.assign(s.begin() + static_cast<std::ptrdiff_t>(pos),
                          s.begin() + static_cast<std::ptrdiff_t>(pos + dataLen));
    pos += dataLen;
    size_t crcPos = pos;
    // The file has to end right after the CRC; extra bytes make it read as absent.
    if (!getU32(s, pos, crc) || pos != s.size() || crc != crcOf(s, crcPos)) return std::nullopt;
    // Checked before the cast, so an unknown type number never becomes a RegType.
    if (type != 1 && type != 3 && type != 4) return std::nullopt;
    out.value.type = static_cast<RegType>(type);
    return out;
}

// Creates the key's folders, recording each part's spelling the first time.
bool makeKey(Hive hive, const std::string& key) {
    fs::path p = hiveDir(hive);
    std::error_code ec;
    // An error here is not tested, since the first key part then fails its own folder check below.
    fs::create_directories(p, ec);
    for (const auto& part : splitKey(key)) {
        std::string enc = encodeName(part, true);
        if (enc.size() > kMaxFileName) return false;
        p /= enc;
        // create_directory is true only when it made the folder, so a later write spelled
        // differently leaves the first spelling. A failed ".name" write is tolerated: regSubKeys
        // then shows the folder name.
        if (fs::create_directory(p, ec)) replaceFile((p / ".name").string(), part);
        // Catches a plain file in the way, and accepts a folder that another process made first.
        if (!fs::is_directory(p, ec)) return false;
    }
    return true;
}

} // namespace

// Takes the first variable that is set and not empty. It is read on every call, so a change
// applies to the next registry access.
std::string regRootDir() {
    if (const char* dir = std::getenv("ZEDRA_REGISTRY_DIR"); dir && *dir) return dir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return std::string(xdg) + "/zedra/registry";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config/zedra/registry";
}

std::optional<RegValue> regReadValue(Hive hive, const std::string& key, const std::string& name) {
    auto file = valueFile(hive, key, name);
    if (!file) return std::nullopt;
    auto bytes = readFile(*file, kMaxValueFile);
    if (!bytes) return std::nullopt;
    auto stored = decodeValue(*bytes);
    if (!stored) return std::nullopt;
    return std::move(stored->value);
}

bool regWriteValue(Hive hive, const std::string& key, const std::string& name, const RegValue& value) {
    auto file = valueFile(hive, key, name);
    // makeKey comes last, so a refused name or size leaves no new folders behind.
    if (!file || value.data.size() > kMaxValueFile - 64 || !makeKey(hive, key)) return false;
    return replaceFile(file->string(), encodeValue(name, value));
}

std::optional<uint32_t> regReadDword(Hive hive, const std::string& key, const std::string& name) {
    auto v = regReadValue(hive, key, name);
    // A value of another type, or a Dword of another length, reads as absent; nothing is
    // converted.
    if (!v || v->type != RegType::Dword || v->data.size() != 4) return std::nullopt;
    uint32_t out;
    std::memcpy(&out, v->data.data(), 4);
    return out;
}

std::optional<std::string> regReadString(Hive hive, const std::string& key, const std::string& name) {
    auto v = regReadValue(hive, key, name);
    if (!v || v->type != RegType::String) return std::nullopt;
    // The bytes are taken as stored, with no terminator added or removed, so zero bytes inside
    // survive.
    return std::string(v->data.begin(), v->data.end());
}

std::optional<std::vector<uint8_t>> regReadBinary(Hive hive, const std::string& key, const std::string& name) {
    auto v = regReadValue(hive, key, name);
    if (!v || v->type != RegType::Binary) return std::nullopt;
    return std::move(v->data);
}

bool regWriteDword(Hive hive, const std::string& key, const std::string& name, uint32_t value) {
    RegValue v{RegType::Dword, std::vector<uint8_t>(4)};
    std::memcpy(v.data.data(), &value, 4);
    return regWriteValue(hive, key, name, v);
}

bool regWriteString(Hive hive, const std::string& key, const std::string& name, const std::string& value) {
    return regWriteValue(hive, key, name, RegValue{RegType::String, std::vector<uint8_t>(value.begin(), value.end())});
}

bool regWriteBinary(Hive hive, const std::string& key, const std::string& name, const std::vector<uint8_t>& value) {
    return regWriteValue(hive, key, name, RegValue{RegType::Binary, value});
}

bool regKeyExists(Hive hive, const std::string& key) {
    auto dir = keyDir(hive, key);
    std::error_code ec;
    return dir && fs::is_directory(*dir, ec);
}

bool regDeleteValue(Hive hive, const std::string& key, const std::string& name) {
    auto file = valueFile(hive, key, name);
    std::error_code ec;
    // False also when the value was not there. The key's folder stays, even if this was its last
    // value.
    return file && fs::remove(*file, ec);
}

bool regDeleteKey(Hive hive, const std::string& key) {
    if (splitKey(key).empty()) return false; // a whole tree is never deleted
    auto dir = keyDir(hive, key);
    std::error_code ec;
    if (!dir || !fs::is_directory(*dir, ec)) return false;
    // Move the folder out of sight first so other processes never see half a key.
    fs::path grave = temporaryNameIn(dir->parent_path().string());
    // The new name is in the same parent folder, so this is one rename and not a copy. If it
    // fails, the key is still whole.
    fs::rename(*dir, grave, ec);
    if (ec) return false;
    // Errors are ignored because the key is already gone under its own name.
    fs::remove_all(grave, ec);
    return true;
}

std::vector<std::string> regValueNames(Hive hive, const std::string& key) {
    std::vector<std::string> names;
    auto dir = keyDir(hive, key);
    std::error_code ec;
    if (!dir) return names;
    // A missing key sets ec and gives an empty list. The order is the directory's own, not sorted.
    for (fs::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        // The size test comes first because size() - 2 would wrap. A value name cannot start with
        // a plain dot, as encodeName escapes it, so skipping ".tmp" hides no value.
        if (file.size() < 2 || file.compare(file.size() - 2, 2, ".v") != 0 || file.rfind(".tmp", 0) == 0) continue;
        auto bytes = readFile(it->path(), kMaxValueFile);
        if (!bytes) continue;
        // The name comes from the file's header because the file name has lost its capitals.
        // Damaged files are left out, as regReadValue would not return them either.
        if (auto stored = decodeValue(*bytes)) names.push_back(stored->name);
    }
    return names;
}

std::vector<std::string> regSubKeys(Hive hive, const std::string& key) {
    std::vector<std::string> names;
    auto dir = keyDir(hive, key);
    std::error_code ec;
    if (!dir) return names;
    for (fs::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        if (file.rfind(".tmp", 0) == 0 || !it->is_directory(ec)) continue;
        auto spelled = readFile(it->path() / ".name", 4096);
        // The stored spelling counts only if it encodes to this very folder: "Camera" fits
        // "camera". Otherwise the folder name is given, which still finds the key unless it holds
        // escapes.
        names.push_back(spelled && encodeName(*spelled, true) == file ? *spelled : file);
    }
    return names;
}

} // namespace zedra::plat
