#pragma once
// Image geometry shared by the canvases, the region overlay and the
// measurement code.

#include <QPointF>
#include <QSize>
#include <QSizeF>

// Size of the image being measured; image coordinates are clamped to it.
extern QSizeF g_imageSize;
// Where image pixel (0, 0) lies in the painter of the canvas painted last.
extern QPointF g_imageOrigin;
// Zoom of the live view; sizes the region overlay's handles and captions.
extern double g_liveScale;
// Bounds for dragging the region overlay.
extern QSize g_liveFrameSize;
