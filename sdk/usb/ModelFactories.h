// Factories of the camera model classes (by class number 1..27) and of the
// four accessories (by row 1..4).
#pragma once
#include "sdk/usb/ModelTable.h"

namespace zedra {

ModelFactory cameraClassFactory(int cls);
ModelFactory accessoryFactory(int row);

} // namespace zedra
