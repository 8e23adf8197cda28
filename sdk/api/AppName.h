// The host application's name as last given to DllAppName; none when no
// name (or an empty one) was given. The export layer keeps it.
#pragma once
#include <optional>
#include <string>

namespace zedra {

std::optional<std::string> hostAppName();

} // namespace zedra
