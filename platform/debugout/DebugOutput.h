// Debugger-output sink: where trace lines go when no trace file is open.
// By default stderr; tests (or a host) may catch the lines instead.
#pragma once
#include <functional>
#include <string_view>

namespace zedra::plat {

void debugOutput(std::string_view text);
// Replaces the sink; an empty function puts stderr back.
void setDebugOutputSink(std::function<void(std::string_view)> sink);

} // namespace zedra::plat
