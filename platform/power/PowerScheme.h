// The operating system's power scheme, as far as the CPU policy needs it: read
// and write the AC and DC values of a processor setting of the active scheme
// and activate a scheme. Linux has no such scheme, so by default there is no
// backend and the policy falls back to the usage monitor; tests install one.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

namespace zedra::plat {

using Guid = std::array<uint8_t, 16>;
// Parses "{6C2993B0-8F48-481F-BCC6-00DD2742AA06}" (braces optional).
Guid guidFromString(const char* text);

class PowerScheme {
public:
    virtual ~PowerScheme() = default;
    virtual std::optional<Guid> activeScheme() = 0;
    // A value counts only when it is a 4-byte DWORD.
    virtual std::optional<uint32_t> readAc(const Guid& scheme, const Guid& subgroup, const Guid& setting) = 0;
    virtual std::optional<uint32_t> readDc(const Guid& scheme, const Guid& subgroup, const Guid& setting) = 0;
    virtual bool writeAc(const Guid& scheme, const Guid& subgroup, const Guid& setting, uint32_t value) = 0;
    virtual bool writeDc(const Guid& scheme, const Guid& subgroup, const Guid& setting, uint32_t value) = 0;
    virtual bool setActive(const Guid& scheme) = 0;
};

// The system's power-scheme functions, or null when there are none.
PowerScheme* powerScheme();
// Replaces the backend (null: none); for tests.
void setPowerScheme(PowerScheme* scheme);

} // namespace zedra::plat
