// Which measurement host is in force, and the length of a pixel it implies.
#include "app/measure/MeasureHost.h"

#include "app/shell/MeasureTexts.h"

namespace {

ZvMeasureHost* g_measureHost = nullptr;

} // namespace

ZvMeasureHost* measureHost() { return g_measureHost ? g_measureHost : mainWindowMeasureHost(); }

void setMeasureHost(ZvMeasureHost* host) { g_measureHost = host; }

double lengthPerPixel()
{
    ZvMeasureHost* host = measureHost();
    const double resolution = host->currentResolution();
    return resolution > 0 ? pixelsPerMeter(resolution, host->currentUnitIndex()) : 1.0;
}
