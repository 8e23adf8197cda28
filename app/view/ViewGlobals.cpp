/*
 * Holds the shared image geometry; both sizes start invalid, -1 by -1.
 */
#include "app/view/ViewGlobals.h"

QSizeF g_imageSize;
QPointF g_imageOrigin;
double g_liveScale = 1.0;
QSize g_liveFrameSize;
