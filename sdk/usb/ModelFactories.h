// Factories of the camera model classes (by class number 1..27) and of the
// four accessories (by row 1..4).
#pragma once
#include "sdk/usb/ModelTable.h"

namespace zedra {

ModelFactory cameraClassFactory(int cls);
ModelFactory accessoryFactory(int row);
// The factory of a model class that has a driver of its own, else null.
ModelFactory modelDriverFactory(int cls);

} // namespace zedra
