// Making a shape of the class that belongs to a shape type.
#include "app/measure/shapes/ZvShapeFactory.h"

#include "app/measure/shapes/ZvAngleShapes.h"
#include "app/measure/shapes/ZvAnnotationShapes.h"
#include "app/measure/shapes/ZvAreaShapes.h"
#include "app/measure/shapes/ZvCircleShapes.h"
#include "app/measure/shapes/ZvLineShapes.h"

// Picks the concrete class with one switch and returns a newly allocated object that the caller
// owns and must delete. No points, pen or label settings are passed in, so those the class does
// not set itself have to be filled in after the call.
ZvShape* createShapeOfType(int type)
{
    // A value added to eShapeType needs its own case here, otherwise its shapes come back as null.
    switch (type) {
    case SHAPE_RECT: return new ZvRect;
    case SHAPE_ELLIPSE: return new ZvEllipse;
    case SHAPE_POLYGON: return new ZvPolygon;
    case SHAPE_HLINE: return new ZvHLine;
    case SHAPE_VLINE: return new ZvVLine;
    case SHAPE_LINE: return new ZvArbLine;
    case SHAPE_ARROW: return new ZvArrow;
    case SHAPE_POINT: return new ZvPoint;
    case SHAPE_ANGLE: return new ZvAngle;
    case SHAPE_ANGLE4: return new Zv4PtAngle;
    case SHAPE_PARALLEL: return new ZvParallel;
    case SHAPE_TWO_PARALLELS: return new ZvTwoParallels;
    case SHAPE_VERTICAL: return new ZvVertical;
    case SHAPE_VERTICAL4: return new Zv4PtVertical;
    case SHAPE_CIRCLE: return new ZvCircle;
    case SHAPE_CIRCLE2: return new Zv2PtCircle;
    case SHAPE_CIRCLE3: return new Zv3PtCircle;
    case SHAPE_CURVE: return new ZvCurve;
    case SHAPE_ANNULUS: return new ZvAnnulus;
    case SHAPE_TWO_CIRCLES: return new ZvTwoCircles;
    case SHAPE_TWO_CIRCLES3: return new Zv3PtTwoCircles;
    case SHAPE_ARC: return new ZvArc;
    case SHAPE_TEXT: return new ZvText;
    case SHAPE_SCALE_BAR: return new ZvScaleBar;
    case SHAPE_CALIBRATION: return new ZvCalibrationShape;
    case SHAPE_CROSS_HLINE: return new ZvCrossHLine;
    case SHAPE_CROSS_VLINE: return new ZvCrossVLine;
    // Negative numbers and those above 26 both end here, so a caller holding an unchecked number
    // must test the result before using it.
    default: return nullptr;
    }
}
