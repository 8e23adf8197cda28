// Where a camera's GenICam description comes from: the URL its port gives,
// "local:" (a register range of the device, maybe zipped) or "file:" (a file,
// which must lie in the producer's own folder).
#include "platform/file/ReplaceFile.h"
#include "platform/module/ModulePath.h"
#include "sdk/net/genicam/TLXml.h"
#include "sdk/net/gentl/CtiModule.h"
#include "sdk/runtime/Trace.h"
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace zedra {

namespace tl = plat::gentl;

namespace {

std::vector<std::string> splitAny(const std::string& s, const char* separators) {
    std::vector<std::string> pieces(1);
    for (char c : s) {
        if (std::strchr(separators, c)) pieces.emplace_back();
        else pieces.back().push_back(c);
    }
    return pieces;
}

bool parseHex(const std::string& s, uint64_t& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtoull(s.c_str(), &end, 16);
    return errno == 0 && *end == 0;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The canonical form of an existing path; empty when it does not resolve.
std::string canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : std::string();
}

// Writes the bytes read from the device beside the library (trace bit 0x40000).
void keepCopy(const std::string& name, const std::string& bytes) {
    const size_t slash = name.find_last_of("/\\");
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") return;
    const std::string path = folderOf(plat::ownModulePath()) + "/" + base;
    if (!plat::replaceFile(path, bytes)) ZTRACE_ERROR("%s: %s, %s", "keepCopy", path.c_str(), std::strerror(errno));
}

} // namespace

std::string ctiFileUrlPath(std::string url) {
    url.erase(0, url.rfind("file://", 0) == 0 ? 7 : 5);
    if (const size_t q = url.find('?'); q != std::string::npos) url.resize(q);
    if (const size_t bar = url.find('|'); bar != std::string::npos) url[bar] = ':';
    // %XX escapes, from the start, until none is left or one decodes to 0.
    for (size_t at = url.find('%'); at != std::string::npos; at = url.find('%')) {
        size_t used = 0;
        unsigned value = 0;
        while (used < 2 && at + 1 + used < url.size() && std::isxdigit(static_cast<unsigned char>(url[at + 1 + used]))) {
            const char c = url[at + 1 + used];
            value = value * 16 + unsigned(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10));
            ++used;
        }
        if (value == 0) break;
        url.replace(at, 1 + used, 1, char(value));
    }
    if (const size_t nul = url.find('\0'); nul != std::string::npos) url.resize(nul);
    return url;
}

std::string CtiModule::getxml(tl::Handle port) {
    char buffer[512] = {};
    size_t size = sizeof buffer;
    int32_t type = 0;
    const tl::Status st = fn.GCGetPortURLInfo(port, 0, tl::kUrlInfoUrl, &type, buffer, &size);
    if (st < 0) {
        ZTRACE_ERROR("%s: GCGetPortURLInfo, err = %d", "getxml", st);
        return {};
    }
    const std::string url(buffer, strnlen(buffer, std::min(size, sizeof buffer)));
    ZTRACE_DEBUG("%s: %s", "getxml", url.c_str());
    std::string text;
    if (strncasecmp(url.c_str(), "local:", 6) == 0) {
        const std::vector<std::string> piece = splitAny(url, ":;?=");
        uint64_t address = 0, length = 0;
        if (piece.size() < 4 || !parseHex(piece[2], address) || !parseHex(piece[3], length)) return {};
        const bool zipped = piece[1].size() >= 4 && piece[1].compare(piece[1].size() - 4, 4, ".zip") == 0;
        ZTRACE_DEBUG("%s: address = 0x%llx, length = %llu", "getxml", static_cast<unsigned long long>(address),
                     static_cast<unsigned long long>(length));
        if (length == 0) return {};
        if (length > kMaxDescriptionBytes) {
            // The length comes from the device: never allocate what it claims unchecked.
            ZTRACE_ERROR("%s: too long, %llu", "getxml", static_cast<unsigned long long>(length));
            return {};
        }
        std::string bytes(size_t(length), '\0');
        size_t got = bytes.size();
        const tl::Status rs = fn.GCReadPort(port, address, bytes.data(), &got);
        if (rs < 0 || got != bytes.size()) {
            ZTRACE_ERROR("%s: GCReadPort, err = %d, size = %llu", "getxml", rs, static_cast<unsigned long long>(got));
            return {};
        }
        if (traceFlags() & 0x40000) keepCopy(piece[1], bytes);
        if (zipped) {
            if (!unzip(bytes, text)) text.clear();
        } else {
            text = std::move(bytes);
        }
    } else if (url.rfind("file:", 0) == 0) {
        std::string path = ctiFileUrlPath(url);
        // A device names the file; it may only name one of its producer's own.
        const std::string folder = canonical(folderOf(this->path));
        if (!path.empty() && path[0] != '/') path = folder + "/" + path;
        const std::string real = canonical(path);
        if (folder.empty() || real.empty() || real.rfind(folder + "/", 0) != 0) {
            ZTRACE_ERROR("%s: refused, %s", "getxml", path.c_str());
            return {};
        }
        if (real.size() >= 4 && real.compare(real.size() - 4, 4, ".zip") == 0) readZipFile(real, text);
        else readFile(real, text);
    }
    ZTRACE_DEBUG("%s: %u", "getxml", uint32_t(text.size()));
    return text;
}

} // namespace zedra
