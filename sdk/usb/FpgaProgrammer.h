// Programming a camera's FPGA through its USB microcontroller acting as a JTAG
// bridge: the programming image is checked, the FPGA's IDCODE compared with it
// and the image's data blocks shifted in 128-bit frames.
#pragma once
#include <zedracam.h>
#include <cstdint>

namespace zedra {

class CUsb;

// Runs one action (1-7; the firmware update uses 4) of the programming engine
// over an image of length bytes. S_OK when the action ran on the device without
// error, E_FAIL otherwise, or the failure of the request that enters the
// bridge's programming mode. fn receives (percent 0-99, ctx).
HRESULT programFpga(CUsb& device, uint8_t action, const uint8_t* image, uint32_t length, progressCallback fn, void* ctx);

} // namespace zedra
