// Feature writes and reads by name over a camera's register port.
#include "sdk/net/genicam/FeatureAccess.h"
#include "sdk/net/genicam/TLXml.h"
#include "sdk/runtime/Trace.h"
#include <string>

namespace zedra {

namespace {

// With the top bit set, each value becomes negative in the cast, so the hr < 0 tests used for port
// results also recognise these as failures.
constexpr int32_t kNotImpl = int32_t(0x80004001);
constexpr int32_t kInvalidArg = int32_t(0x80070057);
constexpr int32_t kUnexpected = int32_t(0x8000FFFF);
constexpr int32_t kMoreData = int32_t(0x800700EA);

// The node, or the failure (traced with the operation's name).
const TLNode* lookup(const FeaturePort& port, const char* op, std::string_view name, int32_t& hr)
{
    // Callers pass hr uninitialised, so it is set here before any return. A null node comes with a
    // negative hr, and callers return that hr as it is.
    hr = 0;
    if (!port.xml) {
        hr = kUnexpected;
        return nullptr;
    }
    const TLNode* node = port.xml->findNode(name);
    if (!node) {
        // A string_view need not end in a zero byte, so the name is copied into a std::string
        // before it goes to %s.
        ZTRACE_DEBUG("%s: notimpl, %s", op, std::string(name).c_str());
        hr = kNotImpl;
    }
    return node;
}

// Runs lookup first, so a missing feature keeps the E_NOTIMPL result and a feature that exists
// with another type gives E_INVALIDARG. The returned node's type-specific part can then be read by
// the caller.
const TLNode* typed(const FeaturePort& port, const char* op, std::string_view name, FeatureType type, int32_t& hr)
{
    const TLNode* node = lookup(port, op, name, hr);
    if (node && node->type != type) {
        ZTRACE_DEBUG("%s: invalidarg, %s", op, std::string(name).c_str());
        hr = kInvalidArg;
        return nullptr;
    }
    return node;
}

} // namespace

int32_t TLWriteIntegral(const FeaturePort& port, std::string_view name, IntKind kind, uint64_t value, uint32_t offset)
{
    int32_t hr;
    const TLNode* node = lookup(port, "TLWriteIntegral", name, hr);
    if (!node) return hr;
    // The cast picks the WriteIntegral overload and with it the write width: 0x1FF sent as U8
    // arrives as 0xFF. The U8, U16 and U64 overloads take no offset, so an offset given with those
    // kinds has no effect.
    switch (kind) {
    case IntKind::U8: return WriteIntegral(port.writer, node, uint8_t(value));
    case IntKind::U16: return WriteIntegral(port.writer, node, uint16_t(value));
    case IntKind::U32: return WriteIntegral(port.writer, node, uint32_t(value), offset);
    case IntKind::I32: return WriteIntegral(port.writer, node, int32_t(value), offset);
    case IntKind::U64: return WriteIntegral(port.writer, node, uint64_t(value));
    }
    // Reached when kind holds a number outside the enumerators, which a cast can produce.
    return kInvalidArg;
}

int32_t TLWriteBool(const FeaturePort& port, std::string_view name, bool on)
{
    int32_t hr;
    const TLNode* node = typed(port, "TLWriteBool", name, FeatureType::Boolean, hr);
    if (!node) return hr;
    // The description chooses the numbers for on and off, so they need not be 1 and 0.
    return WriteIntegral(port.writer, node, uint8_t(on ? node->boolean.on : node->boolean.off));
}

int32_t TLWriteEnum(const FeaturePort& port, std::string_view name, std::string_view entry)
{
    int32_t hr;
    const TLNode* node = typed(port, "TLWriteEnum", name, FeatureType::Enumeration, hr);
    if (!node) return hr;
    const auto& e = node->enumeration;
    // names and values run in parallel, so the index of the matching name picks its value. The
    // comparison is case-sensitive, and the first match wins if a name occurs twice.
    for (uint32_t i = 0; i < e.count(); ++i)
        if (e.names[i] == entry) return WriteIntegral(port.writer, node, uint32_t(e.values[i]), 0);
    ZTRACE_DEBUG("%s: invalidarg, %s, %s", "TLWriteEnum", std::string(name).c_str(), std::string(entry).c_str());
    return kInvalidArg;
}

int32_t TLWriteCommand(const FeaturePort& port, std::string_view name)
{
    int32_t hr;
    const TLNode* node = typed(port, "TLWriteCommand", name, FeatureType::Command, hr);
    if (!node) return hr;
    return WriteIntegral(port.writer, node, node->commandValue, 0);
}

int32_t TLWriteData(const FeaturePort& port, std::string_view name, const void* data, uint32_t length)
{
    int32_t hr;
    const TLNode* node = lookup(port, "TLWriteData", name, hr);
    if (!node) return hr;
    // Refused before the address is used, because a valueOnly node is not written through the
    // port.
    if (node->valueOnly) return kNotImpl;
    // Calling an empty std::function throws, so an unset writer is turned into a result code
    // first.
    if (!port.writer) return kUnexpected;
    const std::string n(name);
    // The port overwrites moved with the count it transferred. length keeps the requested count
    // for the comparison below.
    uint32_t moved = length;
    // RegisterPort has one signature for both directions, hence the cast. A writer must only read
    // from this buffer.
    hr = port.writer(node->address, const_cast<void*>(data), moved);
    if (hr < 0) {
        ZTRACE_DEBUG("%s: %s, hr = 0x%08x, length = %u, addr = 0x%llx", "TLWriteData", n.c_str(), uint32_t(hr), length,
                     (unsigned long long)node->address);
        return hr;
    }
    // The port can succeed and still take fewer bytes: with length 64 and moved 60 the caller gets
    // 0x800700EA, not 0.
    if (moved < length) {
        ZTRACE_DEBUG("%s: %s, outlen = %u, length = %u, addr = 0x%llx", "TLWriteData", n.c_str(), moved, length,
                     (unsigned long long)node->address);
        return kMoreData;
    }
    ZTRACE_DEBUG("%s: %s, ok, length = %u, addr = 0x%llx", "TLWriteData", n.c_str(), length, (unsigned long long)node->address);
    return 0;
}

int32_t TLReadSigned(const FeaturePort& port, std::string_view name, int32_t& out, uint32_t offset)
{
    // Only the description is checked here; the result for a missing feature or an unset reader
    // comes from TLReadIntegral.
    if (!port.xml) return kUnexpected;
    return TLReadIntegral(port.reader, port.xml, name, out, offset);
}

int32_t TLReadData(const FeaturePort& port, std::string_view name, void* data, uint32_t length)
{
    int32_t hr;
    const TLNode* node = lookup(port, "TLReadData", name, hr);
    if (!node) return hr;
    if (node->valueOnly) return kNotImpl;
    if (!port.reader) return kUnexpected;
    uint32_t moved = length;
    hr = port.reader(node->address, data, moved);
    if (hr < 0) {
        ZTRACE_DEBUG("%s: %s, hr = 0x%08x", "TLReadData", std::string(name).c_str(), uint32_t(hr));
        return hr;
    }
    // Unlike in TLWriteData, a short transfer is no failure: asking for 16 bytes and getting 12
    // returns 12. Callers must compare the result with length if they need the full block.
    return int32_t(moved);
}

} // namespace zedra
