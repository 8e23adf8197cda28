// Opening a camera by id or by enumeration index. The returned camera is not
// yet registered as a live handle: the open exports do that.
#pragma once
#include <zedracam.h>
#include <string>

namespace zedra {

class ICam;

// The open string of Zedracam_Open and DllOpen (null or empty: the first device).
ICam* openCamera(const zwchar* id);
ICam* openCameraByIndex(uint32_t index);

// The id without one leading '!', '@', '$' or '%' and without everything from
// the first ';' on (the open options).
std::u16string bareId(const zwchar* id);

} // namespace zedra
