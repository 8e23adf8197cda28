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

// The steps behind them, also used by device re-plug and firmware update.
ICam* OpenInternal(const std::u16string& openString);
ICam* OpenHelper(char16_t prefix); // prefix 0, '@' or '$'
// Splits an open string into the id and the options handed to the
// configuration store ("$" and "@" choose default options).
void splitOpenString(const std::u16string& open, std::u16string& id, std::u16string& options);

// The id without one leading '!', '@', '$' or '%' and without everything from
// the first ';' on (the open options).
std::u16string bareId(const zwchar* id);

} // namespace zedra
