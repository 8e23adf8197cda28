#pragma once
// One stored magnification (its name, resolution and the unit its real length
// was typed in) and the arithmetic every calibration dialog shares.

#include <QMetaType>
#include <QString>

struct Calibration {
    QString magnification;   // as "100X"; empty: no calibration
    double resolution = 0.0; // pixels per metre; 0: no calibration in force
    int unit = 0;            // eUnit: 0 px, 1 nm, 2 um, 3 mm, 4 cm, 5 m, 6 inch
};
Q_DECLARE_METATYPE(Calibration)

// How many of the unit one metre holds: 1e9 for nanometres ... 1 / 0.0254 for
// inches; 1 for the pixel unit and anything unknown.
double unitsPerMetre(int unit);

// Pixels per metre of a line pixels long that covers actual of the unit.
double resolutionFromLengths(double pixels, double actual, int unit);

// A resolution that can be stored and divided by: finite and above zero.
bool isUsableResolution(double resolution);

// A number the user typed: full-width forms folded, then parsed; 0 with ok
// false when it is no number.
double parseTypedNumber(const QString& text, bool* ok = nullptr);

// Two decimals, fixed notation, as every resolution and length is shown.
QString twoDecimals(double value);
