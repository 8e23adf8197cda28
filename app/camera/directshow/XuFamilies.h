#pragma once
// The extension-unit families: how exposure (item 6), gain (item 5) and the
// flips (items 21, 22) map onto each sensor family's exposure control and
// registers. A family is chosen from the device path's USB id.

#include "app/camera/directshow/ZVSCMOSXUWIN.h"

#include <QString>

#include <memory>

// The family row (1 to 9) whose id the path holds, tested in table order; 0 for none.
int xuFamilyRow(const QString& devicePath);
// The accessor of the path's family, or null.
std::unique_ptr<ZVSCMOSXUWIN> createXuAccessor(const QString& devicePath);
// The accessor of a family row (tests).
std::unique_ptr<ZVSCMOSXUWIN> createXuAccessor(int row);
