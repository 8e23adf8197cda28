/*
 * Holds the installed power scheme backend as an atomic pointer it does not own, and turns GUID
 * text into bytes.
 */
#include "platform/power/PowerScheme.h"

#include <atomic>
#include <cctype>
#include <string>

namespace zedra::plat {
namespace {
std::atomic<PowerScheme*> g_scheme{nullptr};
} // namespace

Guid guidFromString(const char* text) {
    Guid g{};
    std::string hex;
    for (const char* p = text; *p; ++p)
        if (std::isxdigit(static_cast<unsigned char>(*p))) hex += *p;
    // Bytes follow the text order, so "6C2993B0" starts 6C, 29, 93, B0; short text leaves zeros.
    for (size_t i = 0; i < 16 && 2 * i + 1 < hex.size(); ++i)
        g[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    return g;
}

PowerScheme* powerScheme() { return g_scheme.load(); }
void setPowerScheme(PowerScheme* scheme) { g_scheme.store(scheme); }

} // namespace zedra::plat
