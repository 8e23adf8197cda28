// Stand-ins for export-layer state that is not built yet. Weak, so the real
// definitions win wherever both are linked.
#include "sdk/api/AppName.h"

namespace zedra {

__attribute__((weak)) std::optional<std::string> hostAppName() { return std::nullopt; }


} // namespace zedra
