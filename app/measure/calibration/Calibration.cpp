// Calibration arithmetic: unit factors, the resolution of a drawn line and
// the parsing of typed numbers.
#include "app/measure/calibration/Calibration.h"

#include "app/shell/TextUtils.h"

#include <cmath>

double unitsPerMetre(int unit)
{
    switch (unit) {
    case 1: return 1e9;
    case 2: return 1e6;
    case 3: return 1000.0;
    case 4: return 100.0;
    case 5: return 1.0;
    case 6: return 1.0 / 0.0254;
    default: return 1.0;
    }
}

double resolutionFromLengths(double pixels, double actual, int unit)
{
    const double perUnit = pixels / actual;
    // Inches divide by the metre's share rather than multiply by its inverse,
    // so 1 inch over 100 px reads 3937.01, not a rounding step off.
    return unit == 6 ? perUnit / 0.0254 : perUnit * unitsPerMetre(unit);
}

bool isUsableResolution(double resolution) { return std::isfinite(resolution) && resolution > 0; }

double parseTypedNumber(const QString& text, bool* ok)
{
    bool parsed = false;
    const double v = toHalfWidth(text).trimmed().toDouble(&parsed);
    if (ok)
        *ok = parsed;
    return parsed ? v : 0.0;
}

QString twoDecimals(double value) { return QString::number(value, 'f', 2); }
