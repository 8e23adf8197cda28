// The measurement layer of an opened image: the record after the layer
// identifier, parsed into shapes, which are then measured, hit-tested,
// moved, mirrored, painted and written back, as the application would.
#include "app/measure/MeasureHost.h"
#include "app/measure/layer/ZvLayerIo.h"
#include "app/measure/shapes/ZvShape.h"
#include "app/view/ViewGlobals.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>

namespace {

// No main window here: no view, no calibration, the built-in pens.
class FuzzHost final : public ZvMeasureHost {
public:
    double viewScale() override { return 1.0; }
    QPointF viewImageCenter() override { return QPointF(320, 240); }
    double viewVisibleImageWidth() override { return 640; }
    double currentResolution() override { return 0; }
    int currentUnitIndex() override { return 0; }
    ShapeProperty defaultPen(int type) override
    {
        ShapeProperty pen;
        pen.type = type;
        pen.colour = Qt::red;
        return pen;
    }
    bool controlHeld() override { return false; }
    bool editNewText(QString*) override { return false; }
    bool editShapeInfo(ZvShapeInfo*) override { return false; }
};

} // namespace

ZvMeasureHost* mainWindowMeasureHost()
{
    static FuzzHost host;
    return &host;
}

// fontconfig reads its configuration once per process, the first time a
// text needs a fallback font; what it keeps is no leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_measure_layer";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv); // fonts and painting need it; lives for the process
    g_imageSize = QSizeF(640, 480);
    // Qt keeps its font caches for the process: fill them before the first
    // input, so they are not taken for a leak of one.
    QImage warm(64, 48, QImage::Format_RGB888);
    QPainter painter(&warm);
    for (const bool pixels : {true, false}) {
        QFont f = QApplication::font();
        pixels ? f.setPixelSize(20) : f.setPointSizeF(20);
        painter.setFont(f);
        painter.drawText(QRectF(0, 0, 64, 48), Qt::AlignLeft, QStringLiteral("Length:12.50px (3,4) \u00B0\u00B2"));
        QFontMetrics(f).horizontalAdvance(QStringLiteral("x"));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ZvLayerIo& io = ZvLayerIo::instance();
    double resolution = 0;
    const QList<ZvShape*> shapes = io.parseLayerRecord(reinterpret_cast<const char*>(data), qsizetype(size), &resolution);
    QImage image(64, 48, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (ZvShape* s : shapes) {
        ZvShapeInfo info;
        s->toShapeInfo(0, info);
        s->updateHandles();
        s->hitTest(QPointF(20, 20));
        s->hitHandle(QPointF(20, 20));
        s->labelHit(QPointF(20, 20));
        s->clampLabelOffset();
        s->draw(&painter);
        s->moveBy(QPointF(7, -3));
        s->flipHorizontally();
        s->hitTest(QPointF(30, 10));
    }
    painter.end();
    io.buildLayerRecord(shapes, resolution);
    qDeleteAll(shapes);
    return 0;
}
