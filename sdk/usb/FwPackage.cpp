// Reading a firmware package: size and digest checks, de-scrambling, and the
// header grammar. The header is read only within its 1024 bytes and every
// image must lie inside the body, so nothing later reads past the file.
#include "sdk/usb/FwPackage.h"
#include "platform/crypto/Md5.h"
#include "sdk/usb/FwPackageFormat.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace zedra {

namespace {

// Tokens at every ':', blank and tab; adjacent separators give empty tokens.
std::vector<std::string_view> tokens(std::string_view line)
{
    // The pass at i == line.size() closes the last token, so even an empty line yields one empty
    // token and parse() may read t[0] unchecked. The views point into the line's own bytes and die
    // with them.
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ':' || line[i] == ' ' || line[i] == '\t') {
            out.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

bool sameNoCase(std::string_view a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// An unsigned decimal number that is the whole text and fits 32 bits.
bool number(std::string_view t, uint32_t& v)
{
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum; a larger ten-digit
    // value is caught by the check after the loop. Leading zeros count toward the ten.
    if (t.empty() || t.size() > 10) return false;
    uint64_t x = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
        x = x * 10 + uint64_t(c - '0');
    }
    if (x > 0xFFFFFFFFu) return false;
    v = uint32_t(x);
    return true;
}

// "a.b" (count 2) or "a.b.c"; out gets the numbers.
bool dotted(std::string_view t, uint32_t* out, size_t count)
{
    // The last number takes all the remaining text, so "1.2.3" with count 2 fails on "2.3". A
    // failure may leave the earlier numbers already written to out.
    for (size_t i = 0; i < count; ++i) {
        const size_t dot = i + 1 < count ? t.find('.') : std::string_view::npos;
        if (i + 1 < count && dot == std::string_view::npos) return false;
        if (!number(t.substr(0, dot), out[i])) return false;
        t = dot == std::string_view::npos ? std::string_view() : t.substr(dot + 1);
    }
    return true;
}

bool image(std::string_view offset, std::string_view length, size_t bodyLength, FwImage& out)
{
    FwImage im;
    if (!number(offset, im.offset) || !number(length, im.length)) return false;
    // The sum is taken in 64 bits so that two large 32-bit fields cannot wrap past the check. In a
    // body of 5000 bytes, offset 3000 allows length 976 and refuses 977. out changes only on
    // success.
    if (uint64_t(im.offset) + im.length + fwpkg::kHeaderBytes > bodyLength) return false;
    out = im;
    return true;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

// Offsets count from the end of the header, so its size is added back. Nothing is checked here;
// image() has tested the bounds of what parse() stored.
const uint8_t* FwPackage::data(const FwImage& image) const { return body.data() + fwpkg::kHeaderBytes + image.offset; }

bool FwPackage::load(const std::string& path)
{
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f || std::fseek(f.get(), 0, SEEK_END) != 0) return false;
    const long size = std::ftell(f.get());
    // A failed ftell gives -1, which the lower bound refuses before the cast to size_t.
    if (size <= long(fwpkg::kMinFileBytes) || size_t(size) > fwpkg::kMaxFileBytes) return false;
    std::rewind(f.get());
    uint8_t digest[fwpkg::kDigestBytes];
    std::vector<uint8_t> rest(size_t(size) - fwpkg::kDigestBytes);
    if (std::fread(digest, 1, sizeof digest, f.get()) != sizeof digest ||
        std::fread(rest.data(), 1, rest.size(), f.get()) != rest.size())
        return false;
    // The digest covers the bytes as stored, so it must be compared before scramble() changes
    // them. Any failure up to here leaves the package's previous contents in place.
    const auto sum = plat::md5(rest.data(), rest.size());
    if (!std::equal(sum.begin(), sum.end(), digest)) return false;
    fwpkg::scramble(rest.data(), rest.size());
    *this = FwPackage();
    // The old fields are cleared first because parse(), given a null pointer, works on the body
    // already held and resets nothing.
    body = std::move(rest);
    return parse(nullptr, 0);
}

bool FwPackage::parse(const uint8_t* bytes, size_t length)
{
    if (bytes) {
        *this = FwPackage();
        body.assign(bytes, bytes + length);
    }
    // The header is text up to its first NUL, never past its 1024 bytes.
    const size_t area = std::min(body.size(), fwpkg::kHeaderBytes);
    std::string_view text(reinterpret_cast<const char*>(body.data()), area);
    text = text.substr(0, text.find('\0'));

    size_t lines = 0, kinds = 0;
    bool ended = false;
    // Using <= lets a final newline open one more, empty line: "a" counts as one line, "a\n" as
    // two.
    for (size_t start = 0; start <= text.size();) {
        const size_t nl = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, nl - start);
        start = nl + 1;
        ++lines;
        if (ended) continue; // lines are still counted
        const std::vector<std::string_view> t = tokens(line);
        const std::string_view key = t[0];
        bool bad = false;
        if (sameNoCase(key, "MPFSPI") || sameNoCase(key, "SPI") || sameNoCase(key, "GIGE") || sameNoCase(key, "IIC")) {
            bad = t.size() < 2;
            if (!bad) {
                // Only the exact text "1" switches a flag on; any other value switches it off, and
                // a later line overrides an earlier one.
                const bool on = t[1] == "1";
                (sameNoCase(key, "MPFSPI") ? mpfspi : sameNoCase(key, "SPI") ? spi : sameNoCase(key, "GIGE") ? gige : iic) = on;
            }
        } else if (sameNoCase(key, "HARDWARE")) {
            bad = t.size() < 3 || !dotted(t[1], hardwareLow, 2) || !dotted(t[2], hardwareHigh, 2);
        } else if (sameNoCase(key, "MODEL")) {
            bad = t.size() < 2;
            if (!bad) {
                for (size_t i = 1; i < t.size(); ++i) models.emplace_back(t[i]);
                ++kinds;
            }
        } else if (sameNoCase(key, "FIRMWARE")) {
            uint32_t v[4] = {};
            // Four numbers are tried before three. For "1.2.3" the first try fails for want of a
            // third dot, the second succeeds, and v[3] stays 0.
            bad = t.size() != 4 || !(dotted(t[1], v, 4) || dotted(t[1], v, 3)) || !image(t[2], t[3], body.size(), firmware);
            if (!bad) {
                std::copy(std::begin(v), std::end(v), firmwareVersion);
                ++kinds;
            }
        } else if (sameNoCase(key, "FPGA")) {
            uint32_t v[2] = {};
            bad = t.size() != 4 || !dotted(t[1], v, 2) || !image(t[2], t[3], body.size(), fpga);
            if (!bad) {
                std::copy(std::begin(v), std::end(v), fpgaVersion);
                ++kinds;
            }
        } else if (sameNoCase(key, "SENSOR")) {
            bad = t.size() != 3 || !image(t[1], t[2], body.size(), sensor);
            if (!bad) ++kinds;
        }
        // A malformed known entry stops further reading but does not by itself reject the package:
        // entries accepted before it stay. Unknown keys are skipped.
        ended = bad;
    }
    // kinds counts accepted MODEL, FIRMWARE, FPGA and SENSOR lines, repeats included; flags and
    // HARDWARE do not count.
    return lines >= 2 && kinds >= 2;
}

} // namespace zedra
