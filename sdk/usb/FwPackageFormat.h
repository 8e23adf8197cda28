// The firmware package file's fixed facts, shared by the library's reader and
// the package builder of the tools and tests: the digest and header sizes and
// the body's scramble (docs/firmware.md).
#pragma once
#include <cstddef>
#include <cstdint>

namespace zedra::fwpkg {

inline constexpr size_t kDigestBytes = 16;  // MD5 of everything after it
inline constexpr size_t kHeaderBytes = 1024; // header text; the images follow
// A package must be longer than this: a digest, a header and at least one byte.
inline constexpr size_t kMinFileBytes = kDigestBytes + kHeaderBytes;
// Larger files are refused before they are read: no flash area holds more.
inline constexpr size_t kMaxFileBytes = 64u << 20;

// The scramble's mask for the body byte at a position: a 32-bit mix of the
// position, so equal bytes never scramble alike and the header text is not
// readable as it stands. XOR makes scrambling and de-scrambling one function.
constexpr uint8_t scrambleMask(uint32_t position)
{
    uint32_t x = position * 0x9E3779B1u + 0x7F4A7C15u;
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    return uint8_t(x ^ (x >> 24));
}

inline void scramble(uint8_t* body, size_t length)
{
    for (size_t i = 0; i < length; ++i) body[i] ^= scrambleMask(uint32_t(i));
}

} // namespace zedra::fwpkg
