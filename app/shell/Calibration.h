#pragma once
// One stored magnification: its name, resolution and length unit.

#include <QString>

struct Calibration {
    QString magnification;   // as "100X"
    double resolution = 0.0; // pixels per metre; 0: no calibration in force
    int unit = 0;            // index into the unit table (unitName)
};
