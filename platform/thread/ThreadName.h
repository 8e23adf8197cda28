// The calling thread's name as tools show it (top, gdb, /proc/.../comm):
// at most 15 characters are kept.
#pragma once

namespace zedra::plat {

void setThreadName(const char* name);

} // namespace zedra::plat
