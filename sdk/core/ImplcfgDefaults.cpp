#include "sdk/core/ImplcfgDefaults.h"

namespace zedra {

ImplcfgDefaults ImplcfgDefaults::fromProcess() { return {}; }

} // namespace zedra
