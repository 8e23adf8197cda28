// A described camera's features read and written by name: the write kinds
// of the GenICam feature cameras (integers of each width, Boolean,
// Enumeration entry, Command, data block) and the reads, each with its trace
// texts and results. Without a description: E_UNEXPECTED; a missing
// feature: E_NOTIMPL; a feature of the wrong type: E_INVALIDARG.
#pragma once
#include "sdk/net/genicam/RegisterPort.h"
#include <cstdint>
#include <string_view>

namespace zedra {

class TLXml;

// The description and the camera's register reader and writer.
struct FeaturePort {
    const TLXml* xml = nullptr;
    RegisterPort reader, writer;
};

enum class IntKind : uint8_t { U8, U16, U32, I32, U64 };

// The value cut to the kind's width (I32 sign-extends into 8-byte registers),
// at the feature's address + offset (U32 and I32 only).
int32_t TLWriteIntegral(const FeaturePort& port, std::string_view name, IntKind kind, uint64_t value, uint32_t offset = 0);
// The node's on or off value as a byte.
int32_t TLWriteBool(const FeaturePort& port, std::string_view name, bool on);
// The value of the entry of that exact name, as a U32 write.
int32_t TLWriteEnum(const FeaturePort& port, std::string_view name, std::string_view entry);
// The command value, as a U32 write.
int32_t TLWriteCommand(const FeaturePort& port, std::string_view name);
// length bytes at the feature's address in one write (0x800700EA when fewer were taken).
int32_t TLWriteData(const FeaturePort& port, std::string_view name, const void* data, uint32_t length);
// The register's value as a signed 32-bit number, at the address + offset.
int32_t TLReadSigned(const FeaturePort& port, std::string_view name, int32_t& out, uint32_t offset = 0);
// Up to length bytes at the feature's address; the bytes read, or a failure.
int32_t TLReadData(const FeaturePort& port, std::string_view name, void* data, uint32_t length);

} // namespace zedra
