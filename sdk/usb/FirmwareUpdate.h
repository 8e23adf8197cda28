// Firmware update of a camera from a package file, and the single flash-block
// write of the update sequence.
#pragma once
#include <zedracam.h>

namespace zedra {

class IUpdate;

// bareIdText: the device id without prefix character and open options.
HRESULT updateFirmware(const zwchar* bareIdText, const zwchar* packagePath, progressCallback fn, void* ctx);

HRESULT writeFlashBlock(IUpdate* update, bool noVerify, uint32_t area, const void* data, int32_t length,
                        int32_t address, int32_t blockSize);

} // namespace zedra
