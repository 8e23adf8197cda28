// bzip2 in memory, for the compressed records kept in device memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zedra {

// Compresses data as one bzip2 stream (block size 9, work factor 30) into at
// most maxOut bytes; nullopt when the compressor fails or the output does not fit.
std::optional<std::vector<uint8_t>> bzCompress(const uint8_t* data, size_t len, size_t maxOut);

// Decompresses one stream into at most maxOut bytes. nullopt on any stream
// error, a truncated stream, or output that would exceed maxOut. The output
// grows as data arrives, so a forged size costs nothing up front.
std::optional<std::vector<uint8_t>> bzDecompress(const uint8_t* data, size_t len, size_t maxOut);

} // namespace zedra
