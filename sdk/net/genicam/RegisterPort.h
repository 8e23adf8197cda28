// The register reader or writer a transport hands to the node map: it moves
// bytes at a 64-bit device address and reports how many actually moved.
#pragma once
#include <cstdint>
#include <functional>

namespace zedra {

// (address, buffer, bytes): bytes holds on entry how many to move and on
// return how many moved; the result is an HRESULT. A reader fills the buffer,
// a writer sends it.
using RegisterPort = std::function<int32_t(uint64_t address, void* buffer, uint32_t& bytes)>;

} // namespace zedra
