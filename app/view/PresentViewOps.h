#pragma once
// Operations the live and still views share on their presentation canvas.

#include "app/measure/manager/ZvMeasureManager.h"
#include "app/shell/UiStrings.h"
#include "app/view/ViewGlobals.h"
#include "app/view/ZvPresentWidget.h"

#include <cmath>

namespace presentview {

// Publishes the canvas image size as the image being measured when it differs.
inline void syncImageSize(const ZvPresentWidget* canvas)
{
    const QSize own = canvas->imageSize();
    if (own != QSize(qRound(g_imageSize.width()), qRound(g_imageSize.height())))
        g_imageSize = QSizeF(own);
}

inline void setScale(ZvPresentWidget* canvas, double s)
{
    // A zoom of zero or less has no picture and would divide by zero when mapping the mouse.
    if (!(s > 0) || std::abs(canvas->scale() - s) <= 1e-6)
        return;
    canvas->setScale(s);
    if (canvas->auxRectsEnabled())
        g_liveScale = s;
    canvas->update();
}

inline void setOffsetX(ZvPresentWidget* canvas, int x)
{
    canvas->setOffset(QPoint(x, canvas->offset().y()));
    canvas->update();
}

inline void setOffsetY(ZvPresentWidget* canvas, int y)
{
    canvas->setOffset(QPoint(canvas->offset().x(), y));
    canvas->update();
}

// "Resolution: 12.34 px/m", or NA without a calibration, as the still view shows it.
inline QString resolutionText(const ZvWidget* canvas)
{
    const double r = canvas->measureManager()->resolution;
    return stringForId(g_uiStrings, "ids_res") + QStringLiteral(": ")
           + (r > 0 ? QString::number(r, 'f', 2) : QStringLiteral("NA")) + QLatin1Char(' ')
           + stringForId(g_uiStrings, "IDD_CALIBRATE.pm");
}

} // namespace presentview
