// Reads and writes of the node map's features through the transport's
// register reader and writer: encoding in the register's length and byte
// order, bit fields, float registers, and the length checks on every transfer.
#include "sdk/net/genicam/TLXml.h"
#include "sdk/runtime/Trace.h"
#include <zedracam.h>
#include <cmath>
#include <cstring>
#include <limits>

namespace zedra {

namespace {

// Numeric access runs through two helpers: both TLReadIntegral overloads end in readIntegral,
// which fetches raw bytes, decodes them and lets valueOf apply the bit field, sign or float
// conversion, while the WriteIntegral overloads end in writeBits, which encodes and sends. The
// string functions pass plain bytes to the transport themselves. Reads look the node up by name,
// numeric writes take the node itself. No value is cached, so reading a node that has a register
// goes to the transport each time.
bool integralLength(uint32_t length) { return length == 1 || length == 2 || length == 4 || length == 8; }

// Collects bytes from the least significant end, so the host's own byte order does not matter.
// Bytes 12 34 give 0x1234 big-endian and 0x3412 little-endian.
uint64_t decode(const uint8_t* b, uint32_t length, bool littleEndian)
{
    uint64_t v = 0;
    for (uint32_t i = 0; i < length; ++i) v |= uint64_t(b[littleEndian ? i : length - 1 - i]) << (8 * i);
    return v;
}

// Inverse of decode. Bits of v above the register's length are dropped: 0x12345 in a two-byte
// register is sent as 0x2345.
void encode(uint64_t v, uint8_t* b, uint32_t length, bool littleEndian)
{
    for (uint32_t i = 0; i < length; ++i) b[littleEndian ? i : length - 1 - i] = uint8_t(v >> (8 * i));
}

// NaN becomes 0 and values from 9.2e18 outwards saturate, because llround has no defined result
// outside the int64_t range.
int64_t roundToI64(double v)
{
    if (!(v == v)) return 0;
    if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return std::llround(v);
}

// The register's value as the node describes it, widened to 64 bits: a
// signed field is sign-extended, a float register rounded.
uint64_t valueOf(const TLNode& n, uint64_t raw)
{
    // The bit pattern is copied with memcpy, since a cast would convert the number instead of
    // reinterpreting it.
    if (n.floatRegister) {
        double d;
        if (n.length == 4) {
            float f;
            const uint32_t bits = uint32_t(raw);
            std::memcpy(&f, &bits, 4);
            d = f;
        } else {
            std::memcpy(&d, &raw, 8);
        }
        return uint64_t(roundToI64(d));
    }
    uint32_t width = n.length * 8;
    // A bitWidth of 0 means the whole register. Raw 0xABCD with shift 4 and width 8 yields 0xBC,
    // which a signed field then turns into -68.
    if (n.bitWidth) {
        raw = (raw >> n.bitShift) & ((uint64_t(1) << n.bitWidth) - 1);
        width = n.bitWidth;
    }
    // The sign bit is the top bit of the field, not of the register. The width test keeps the
    // shift below 64, where it would be undefined.
    if (!n.isUnsigned && width < 64 && (raw >> (width - 1)) & 1) raw |= ~uint64_t(0) << width;
    return raw;
}

// out is written only on success, so a caller's earlier value survives any error.
int32_t readIntegral(const RegisterPort& reader, const TLXml* xml, std::string_view name, uint32_t offset, uint32_t& out)
{
    if (!xml || !reader) return ZC_E_UNEXPECTED;
    const TLNode* n = xml->findNode(name);
    if (!n) return ZC_E_NOTIMPL;
    if (n->valueOnly) {
        // A value stored in the description has no register beside it, so there is nothing for an
        // offset to reach.
        if (offset != 0) return ZC_E_NOTIMPL;
        // The last branch also serves a Boolean, which is kept without a register only when it was
        // declared as an Enumeration.
        out = n->type == FeatureType::Float       ? uint32_t(std::lround(n->real.value))
              : n->type == FeatureType::Integer ? uint32_t(n->integer.value)
                                                : uint32_t(n->enumeration.value);
        return ZC_S_OK;
    }
    // Bounds the length to 8 before the reader fills buf.
    if (!integralLength(n->length)) return ZC_E_INVALIDARG;
    uint8_t buf[8] = {};
    uint32_t bytes = n->length;
    const int32_t hr = reader(n->address + offset, buf, bytes);
    if (hr < 0) {
        ZTRACE_DEBUG("%s: %s, hr = 0x%08x", "TLReadIntegral", n->name.c_str(), unsigned(hr));
        return hr;
    }
    // bytes goes in as the requested size and comes back as the delivered one. A short transfer
    // must not be decoded, as the missing bytes would read as zeros.
    if (bytes != n->length) {
        ZTRACE_DEBUG("%s: %s, outlen = %u, length = %u", "TLReadIntegral", n->name.c_str(), bytes, n->length);
        return ZC_E_MOREDATA;
    }
    // Keeps the low 32 bits. A negative value stays intact as a two's complement pattern, which
    // the int32_t overload converts back.
    out = uint32_t(valueOf(*n, decode(buf, n->length, n->littleEndian == 1)));
    return ZC_S_OK;
}

// value feeds integer registers and asFloat feeds float registers. Both carry the same number,
// converted by the overloads while its signedness is still known.
int32_t writeBits(const RegisterPort& writer, const TLNode* n, uint64_t value, double asFloat, uint32_t offset)
{
    if (!n || !writer) return ZC_E_UNEXPECTED;
    if (n->valueOnly) {
        ZTRACE_DEBUG("%s: %s, no register", "WriteIntegral", n->name.c_str());
        return ZC_E_NOTIMPL;
    }
    // Only a writer is at hand, so the register's other bits could not be preserved.
    if (n->bitWidth) {
        ZTRACE_DEBUG("%s: %s, bit field", "WriteIntegral", n->name.c_str());
        return ZC_E_NOTIMPL;
    }
    if (!integralLength(n->length) || (n->floatRegister && n->length < 4)) return ZC_E_INVALIDARG;
    uint64_t bits = value;
    if (n->floatRegister) {
        if (n->length == 4) {
            const float f = float(asFloat);
            uint32_t b32;
            std::memcpy(&b32, &f, 4);
            bits = b32;
        } else {
            std::memcpy(&bits, &asFloat, 8);
        }
    }
    uint8_t buf[8];
    encode(bits, buf, n->length, n->littleEndian == 1);
    const uint64_t addr = n->address + offset;
    uint32_t bytes = n->length;
    const int32_t hr = writer(addr, buf, bytes);
    const auto val = static_cast<unsigned long long>(value);
    const auto a = static_cast<unsigned long long>(addr);
    if (hr < 0) {
        ZTRACE_DEBUG("%s: %s, hr = 0x%08x, val = %llu, addr = 0x%llx", "WriteIntegral", n->name.c_str(), unsigned(hr), val, a);
        return hr;
    }
    if (bytes != n->length) {
        ZTRACE_DEBUG("%s: %s, outlen = %u, inlen = %u, val = %llu, addr = 0x%llx", "WriteIntegral", n->name.c_str(), bytes, n->length, val, a);
        return ZC_E_MOREDATA;
    }
    ZTRACE_DEBUG("%s: %s, ok, val = %llu, addr = 0x%llx", "WriteIntegral", n->name.c_str(), val, a);
    return ZC_S_OK;
}

} // namespace

// Errors found before the transfer leave out untouched; a failed transfer leaves it filled with
// n->length NUL characters.
int32_t TLReadString(const RegisterPort& reader, const TLXml* xml, std::string_view name, std::string& out)
{
    if (!xml || !reader) return ZC_E_UNEXPECTED;
    const TLNode* n = xml->findNode(name);
    if (!n) return ZC_E_NOTIMPL;
    if (n->length > kMaxStringRegister) return ZC_E_INVALIDARG;
    out.assign(n->length, '\0');
    uint32_t bytes = n->length;
    const int32_t hr = reader(n->address, out.data(), bytes);
    if (hr < 0) {
        ZTRACE_DEBUG("%s: addr = 0x%llx, hr = 0x%08x", "TLReadString", static_cast<unsigned long long>(n->address), unsigned(hr));
        out.assign(n->length, '\0');
        return hr;
    }
    if (bytes < out.size()) out.resize(bytes);
    // Cuts at the first NUL, so a padded register holding "AB" and six zeros returns two
    // characters.
    out.resize(std::strlen(out.c_str()));
    return ZC_S_OK;
}

int32_t TLWriteString(const RegisterPort& writer, const TLXml* xml, const char* text)
{
    static constexpr const char* kName = "DeviceUserID";
    if (!xml || !writer) return ZC_E_UNEXPECTED;
    const TLNode* n = xml->findNode(kName);
    if (!n) {
        ZTRACE_DEBUG("%s: notimpl, %s", "TLWriteString", kName);
        return ZC_E_NOTIMPL;
    }
    if (n->type != FeatureType::String) {
        ZTRACE_DEBUG("%s: invalidarg, %s", "TLWriteString", kName);
        return ZC_E_INVALIDARG;
    }
    const size_t len = text ? std::strlen(text) : 0;
    // A text of exactly the register's length is accepted and then stored without a terminator.
    if (len > n->length) {
        ZTRACE_DEBUG("%s: too long, %s", "TLWriteString", kName);
        return ZC_E_INVALIDARG;
    }
    // The full register is written with zero padding, so no tail of a longer old text remains.
    // Null or empty text clears it.
    std::string buf(n->length, '\0');
    if (len) std::memcpy(buf.data(), text, len);
    uint32_t bytes = n->length;
    const int32_t hr = writer(n->address, buf.data(), bytes);
    if (hr < 0) {
        ZTRACE_DEBUG("%s: %s, hr = 0x%08x", "TLWriteString", kName, unsigned(hr));
        return hr;
    }
    if (bytes != n->length) {
        ZTRACE_DEBUG("%s: %s, outlen = %u", "TLWriteString", kName, bytes);
        return ZC_E_MOREDATA;
    }
    return ZC_S_OK;
}

int32_t TLReadIntegral(const RegisterPort& reader, const TLXml* xml, std::string_view name, uint32_t& out)
{
    return readIntegral(reader, xml, name, 0, out);
}

int32_t TLReadIntegral(const RegisterPort& reader, const TLXml* xml, std::string_view name, int32_t& out, uint32_t offset)
{
    uint32_t v = 0;
    const int32_t hr = readIntegral(reader, xml, name, offset, v);
    if (hr >= 0) out = int32_t(v);
    return hr;
}

int32_t WriteIntegral(const RegisterPort& writer, const TLNode* node, uint64_t value)
{
    return writeBits(writer, node, value, double(value), 0);
}

int32_t WriteIntegral(const RegisterPort& writer, const TLNode* node, uint32_t value)
{
    return writeBits(writer, node, value, double(value), 0);
}

int32_t WriteIntegral(const RegisterPort& writer, const TLNode* node, uint16_t value)
{
    return writeBits(writer, node, value, double(value), 0);
}

int32_t WriteIntegral(const RegisterPort& writer, const TLNode* node, uint8_t value)
{
    return writeBits(writer, node, value, double(value), 0);
}

int32_t WriteIntegral(const RegisterPort& writer, const TLNode* node, uint32_t value, uint32_t offset)
{
    return writeBits(writer, node, value, double(value), offset);
}

// Widening through int64_t keeps the sign in an eight-byte register: -2 is sent as FF..FE, or as
// -2.0 to a float register.
int32_t WriteIntegral(const RegisterPort& writer, const TLNode* node, int32_t value, uint32_t offset)
{
    return writeBits(writer, node, uint64_t(int64_t(value)), double(value), offset);
}

} // namespace zedra
