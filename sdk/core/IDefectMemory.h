// The device's defect memory as the defect table reads it. The device class
// implements it; tests use memory.
#pragma once
#include <cstdint>
#include <vector>

namespace zedra {

class IDefectMemory {
public:
    virtual ~IDefectMemory() = default;
    // Fills data with the stored record and what follows it; the size read, 0 on failure.
    virtual uint32_t ReadDefect(std::vector<uint8_t>& data) = 0;
};

} // namespace zedra
