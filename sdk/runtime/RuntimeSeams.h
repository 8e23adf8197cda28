// What start-up and tear-down need from parts of the library built elsewhere:
// the USB handle map, the model table's block sizes, the open cameras and the
// network, PCIe and GenTL managers. Their bodies live with their owners (sdk/usb/UsbRuntime.cpp,
// sdk/net/NetBackends.cpp), so start-up depends on no layer above it.
#pragma once
#include <cstdint>
#include <functional>

namespace zedra {

// The process-wide map from device key to open USB handle.
void usbHandleMapCreate();
void usbHandleMapDestroy();

// Calls `fn` for every row of the model table whose class is set, with the
// row's flags and a reference to its USB block size. The table must be filled
// by the time start-up runs (static constructors of the archive have run by then).
void forEachModelRow(const std::function<void(uint64_t flags, uint32_t& blockSize)>& fn);

// Closes the cameras the host left open (the camera registry's owner).
void closeOpenCameras();

// Each returns true when its manager existed and was destroyed.
bool gigeManagerShutdown();
bool pciManagerShutdown();
bool ctiManagerShutdown();

} // namespace zedra
