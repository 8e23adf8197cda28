#pragma once
// Operations the live and still views share on their presentation canvas.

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
    if (std::abs(canvas->scale() - s) <= 1e-6)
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

} // namespace presentview
