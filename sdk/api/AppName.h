// The host application's name as last given to DllAppName; empty when none.
#pragma once
#include <string>

namespace zedra {

std::string hostAppName();

} // namespace zedra
