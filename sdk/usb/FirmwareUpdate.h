// Firmware update of a camera from a package file, and the single flash-block
// write of the update sequence.
#pragma once
#include <zedracam.h>

namespace zedra {

class ICam;
class IUpdate;
class FwPackage;

// bareIdText: the device id without prefix character and open options.
HRESULT updateFirmware(const zwchar* bareIdText, const zwchar* packagePath, progressCallback fn, void* ctx);

// The part of updateFirmware after the open: the camera's open result, model
// and hardware checks, then the update sequence. The camera stays open.
HRESULT updateOpenedCamera(ICam& cam, const FwPackage& pkg, progressCallback fn, void* ctx);

// One flash block through the camera's update interface (E_NOTIMPL without one).
HRESULT writeFlashBlock(ICam* cam, bool noVerify, uint32_t area, const void* data, int32_t length, int32_t address,
                        int32_t blockSize);

} // namespace zedra
