// The host application name given to DllAppName; the per-camera configuration
// store puts it in its registry path.
#pragma once
#include <optional>
#include <string>

namespace zedra {

// Keeps a copy of name; null or empty forgets the name held.
void setHostAppName(const char* name);
std::optional<std::string> hostAppName();

} // namespace zedra
