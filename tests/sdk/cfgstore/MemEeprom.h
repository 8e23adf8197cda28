// An EEPROM in memory for the configuration record tests, with knobs for a
// short memory and for failing reads and writes.
#pragma once
#include "sdk/core/IEeprom.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace zedra::test {

// Backs the EEPROM interface with a byte vector that starts out filled with 0xFF. A read or write
// first counts the call, then returns an injected error if one is set, and otherwise clips the
// transfer to the vector and returns the number of bytes moved. Tests can also reach the bytes
// directly or through the put helpers, which touch neither the counters nor the injected errors.
class MemEeprom : public IEeprom {
public:
    explicit MemEeprom(size_t size = 4096) : mem(size, 0xFF) {}

    int32_t ReadEEPROM(uint32_t address, uint8_t* buffer, uint32_t length) override
    {
        ++reads;
        if (readError)
            return readError;
        if (address >= mem.size())
            return 0;
        // A transfer across the end is cut, not refused: 16 bytes at address 4090 of 4096 move 6.
        const size_t n = std::min<size_t>(length, mem.size() - address);
        std::memcpy(buffer, mem.data() + address, n);
        return int32_t(n);
    }
    int32_t WriteEEPROM(uint32_t address, const uint8_t* data, uint32_t length) override
    {
        ++writes;
        if (writeError)
            return writeError;
        if (address >= mem.size())
            return 0;
        const size_t n = std::min<size_t>(length, mem.size() - address);
        std::memcpy(mem.data() + address, data, n);
        return int32_t(n);
    }

    // Precondition: address plus the byte count must fit inside mem, since nothing clips here.
    void put(uint32_t address, const std::vector<uint8_t>& bytes)
    {
        std::copy(bytes.begin(), bytes.end(), mem.begin() + address);
    }
    void putName(const std::string& name)
    {
        // The tag takes 8 of the 72 bytes, so the name may have at most 64; shorter names end in
        // zeros.
        std::vector<uint8_t> rec(72, 0);
        std::memcpy(rec.data(), "$NAMEV1$", 8);
        std::memcpy(rec.data() + 8, name.data(), name.size());
        put(0, rec);
    }

    std::vector<uint8_t> mem;
    int32_t readError = 0;
    int32_t writeError = 0;
    int reads = 0;
    int writes = 0;
};

} // namespace zedra::test
