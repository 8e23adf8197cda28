// Stand-ins for export-layer state that is not built yet.
#include "sdk/api/AppName.h"

namespace zedra {

std::string hostAppName() { return {}; }

} // namespace zedra
