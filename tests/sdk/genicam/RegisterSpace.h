// A device's register space for node-map tests: a flat byte array behind a
// reader and a writer, which can be made to fail or to move fewer bytes, and
// which count the transfers.
#pragma once
#include "sdk/net/genicam/RegisterPort.h"
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace zedra::test {

struct RegisterSpace {
    std::vector<uint8_t> mem = std::vector<uint8_t>(0x10000);
    int32_t failWith = 0;      // a negative value fails every transfer with it
    uint32_t shortBy = 0;      // transfers move this many bytes less
    int reads = 0, writes = 0;

    void put(uint64_t addr, std::initializer_list<uint8_t> bytes) { std::copy(bytes.begin(), bytes.end(), mem.begin() + addr); }
    void put(uint64_t addr, std::string_view text) { std::memcpy(mem.data() + addr, text.data(), text.size()); }
    std::vector<uint8_t> at(uint64_t addr, size_t n) const { return {mem.begin() + addr, mem.begin() + addr + n}; }

    RegisterPort reader()
    {
        return [this](uint64_t addr, void* buf, uint32_t& bytes) {
            ++reads;
            return move(addr, bytes, [&](uint32_t n) { std::memcpy(buf, mem.data() + addr, n); });
        };
    }
    RegisterPort writer()
    {
        return [this](uint64_t addr, void* buf, uint32_t& bytes) {
            ++writes;
            return move(addr, bytes, [&](uint32_t n) { std::memcpy(mem.data() + addr, buf, n); });
        };
    }

private:
    template <typename Copy> int32_t move(uint64_t addr, uint32_t& bytes, Copy copy)
    {
        if (failWith < 0) {
            bytes = 0;
            return failWith;
        }
        if (addr + bytes > mem.size()) {
            bytes = 0;
            return int32_t(0x80070057);
        }
        bytes = bytes > shortBy ? bytes - shortBy : 0;
        copy(bytes);
        return 0;
    }
};

} // namespace zedra::test
