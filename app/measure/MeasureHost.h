#pragma once
// What the shapes and the measure manager ask of the main window: the zoom
// and geometry of the current view, the calibration in force, the default
// pens, the held Ctrl key and the two dialogs the manager opens. The main
// window's fallback is used unless a test installs its own host.

#include "app/shell/ShapeProperty.h"

#include <QPointF>
#include <QString>

class QWidget;
struct ZvShapeInfo;

class ZvMeasureHost {
public:
    virtual ~ZvMeasureHost() = default;

    // Zoom of the main window's current view (screen pixels per image pixel); 0 without a view.
    virtual double viewScale() = 0;
    // Centre of the current view's image and the width its viewport shows, in image pixels.
    virtual QPointF viewImageCenter() = 0;
    virtual double viewVisibleImageWidth() = 0;
    // Resolution in force (pixels per metre, 0 for none) and the unit chosen for it.
    virtual double currentResolution() = 0;
    virtual int currentUnitIndex() = 0;
    // The default pen of a shape type (colour, width, style).
    virtual ShapeProperty defaultPen(int type) = 0;
    // Ctrl is held (the main window's and the result table's key handlers keep it).
    virtual bool controlHeld() = 0;
    // The text tool's dialog for a new text; false when cancelled.
    virtual bool editNewText(QString* text) = 0;
    // The property dialog of a double-clicked shape; true when the user
    // accepted a change, which is then in info.
    virtual bool editShapeInfo(ZvShapeInfo* info) = 0;
};

// The host in force: the one installed, else the main window's.
ZvMeasureHost* measureHost();
void setMeasureHost(ZvMeasureHost* host);
// The host backed by g_mainWindow (app/measure/MainWindowMeasureHost.cpp).
ZvMeasureHost* mainWindowMeasureHost();

// Length of one image pixel in the unit in force: 1 while no resolution is in force.
double lengthPerPixel();
