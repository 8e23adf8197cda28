// Stand-ins for opening until it lands: nothing opens.
#include "sdk/api/OpenCamera.h"

namespace zedra {

ICam* openCamera(const zwchar*) { return nullptr; }
ICam* openCameraByIndex(uint32_t) { return nullptr; }

} // namespace zedra
