// Zoom steps, fitting, scroll bars and the canvas image geometry.
#include "app/measure/manager/ZvMeasureManager.h"
#include "app/view/ViewGlobals.h"
#include "app/view/ZvImageView.h"
#include "app/view/ZvPresentWidget.h"
#include "app/view/ZvVideoView.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <vector>

// Lets QVariant carry the enum, which QSignalSpy needs to record it and value<eMMsg>() to read it
// back.
Q_DECLARE_METATYPE(eMMsg)

namespace {

// The base arithmetic against plain sizes, free of any widget layout.
class PlainView : public ZvView {
public:
    // Tests set these directly; the base class reads them through the overrides below, so no
    // layout or window is involved.
    QSize viewport, image;
    double s = 1.0;
    QPoint off;

    void showFrame(const uchar*, int, int) override {}
    eViewType viewType() const override { return VIEW_STILL; }
    QSize viewportSize() const override { return viewport; }
    QSize imageSize() const override { return image; }
    double scale() const override { return s; }
    // Takes any value unchecked, so what a test sees is the base class's own result.
    void setScale(const double& v) override { s = v; }
    void setHorizontalOffset(const int& x) override { off.setX(x); }
    void setVerticalOffset(const int& y) override { off.setY(y); }
    QPoint scrollOffset() const override { return off; }
    using ZvView::updateScrollBars;
};

// Makes a frame with rows padded to four bytes: 5 pixels take 15 bytes and become 16. The padding
// is filled as well, so comparing whole buffers covers it too.
std::vector<uchar> rampFrame(int w, int h)
{
    const int stride = (w * 3 + 3) & ~3;
    std::vector<uchar> f(size_t(stride) * h);
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = uchar(i * 7);
    return f;
}

} // namespace

class TestViewGeometry : public QObject {
    Q_OBJECT
private slots:
    void fitToWindow_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSize>("viewport");
        QTest::addColumn<int>("index");
        // The tighter side decides: 1000/4000 is 0.25 and 700/3000 is 0.233, so the largest step
        // below that is 20%.
        QTest::newRow("4000x3000 in 1000x700 -> 20%") << QSize(4000, 3000) << QSize(1000, 700) << 2;
        QTest::newRow("small image never zooms in") << QSize(640, 480) << QSize(1920, 1080) << 8;
        QTest::newRow("below 10% gets 10%") << QSize(20000, 20000) << QSize(500, 500) << 0;
        // A step must be smaller than the ratio, not equal to it. 1000/2000 is exactly 0.5, so the
        // 50% step is passed over for the one below.
        QTest::newRow("exact 50% takes the next step") << QSize(2000, 1000) << QSize(1000, 500) << 4;
        QTest::newRow("exact 100% takes 75%") << QSize(1000, 700) << QSize(1000, 700) << 7;
    }
    void fitToWindow()
    {
        QFETCH(QSize, image);
        QFETCH(QSize, viewport);
        QFETCH(int, index);
        PlainView v;
        v.image = image;
        v.viewport = viewport;
        QSignalSpy spy(&v, &ZvView::scaleIndexChanged);
        v.fitToWindow();
        QVERIFY(v.isFitted());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), index);
        // The table holds percentages and the view a factor: index 2 is 20 and gives 0.2.
        QCOMPARE(v.s, g_zoomSteps[index] / 100.0);
        QCOMPARE(v.zoomIndex(), index);
    }

    void fitWithEmptyContentDoesNothing()
    {
        PlainView v;
        // One zero side is enough to make the content empty. The zoom, the fitted flag and the
        // signal must all stay untouched.
        v.image = QSize(0, 480);
        v.viewport = QSize(800, 600);
        v.s = 0.5;
        QSignalSpy spy(&v, &ZvView::scaleIndexChanged);
        v.fitToWindow();
        QVERIFY(!v.isFitted());
        QCOMPARE(spy.count(), 0);
        QCOMPARE(v.s, 0.5);
    }

    void zoomIndexFollowsEveryStep()
    {
        PlainView v;
        v.image = QSize(100, 100);
        v.viewport = QSize(100, 100);
        for (int i = 0; i < 13; ++i) {
            v.setZoomPercent(g_zoomSteps[i]);
            QCOMPARE(v.zoomIndex(), i);
        }
        v.setZoomPercent(0); // ignored
        QCOMPARE(v.zoomIndex(), 12);
        // 12.5% matches no entry, so the index falls back to 8 instead of the nearest step.
        v.s = 0.125; // not a step
        QCOMPARE(v.zoomIndex(), 8);
    }

    void scrollBarsCoverHalfTheHiddenPart()
    {
        PlainView v;
        v.image = QSize(2000, 500);
        v.viewport = QSize(1000, 700);
        v.off = QPoint(123, 40);
        v.updateScrollBars(1.0);
        QScrollBar* h = v.horizontalScrollBar();
        QVERIFY(!h->isHidden());
        // 2000 - 1000 leaves 1000 pixels hidden, 500 on either side of the centre. At 10 pixels a
        // step that is 50 each way, and the offset 123 becomes 12, rounded down.
        QCOMPARE(h->minimum(), -50);
        QCOMPARE(h->maximum(), 50);
        QCOMPARE(h->value(), 12);
        // The image fits vertically: bar hidden, offset back to centred.
        QVERIFY(v.verticalScrollBar()->isHidden());
        QCOMPARE(v.off.y(), 0);

        // One bar step is 10 image pixels.
        h->setValue(-7);
        QCOMPARE(v.off.x(), -70);

        // At 25% the whole image fits: both bars hidden, offsets reset.
        v.updateScrollBars(0.25);
        QVERIFY(h->isHidden());
        QCOMPARE(v.off, QPoint(0, 0));
    }

    void resetCanvasPublishesSizes()
    {
        ZvVideoView live;
        live.resetCanvas(1280, 960);
        QCOMPARE(live.imageSize(), QSize(1280, 960));
        QCOMPARE(g_imageSize, QSizeF(1280, 960));
        QCOMPARE(g_liveFrameSize, QSize(1280, 960));
        // The centre is (size - 1) / 2 in whole numbers: 1279 / 2 gives 639 and 959 / 2 gives 479.
        QCOMPARE(live.canvas()->centre(), QPoint(639, 479));
        QCOMPARE(live.canvas()->pixelAt(5, 5), qRgb(171, 171, 171));
        QCOMPARE(live.imageSizeText(), QStringLiteral("1280 x 960"));

        ZvImageView still(true);
        still.resetCanvas(300, 200);
        QCOMPARE(g_imageSize, QSizeF(300, 200));
        QCOMPARE(g_liveFrameSize, QSize(1280, 960)); // only the live canvas bounds the rectangles
        // Both kinds of view write g_imageSize, so it holds the size of whichever did so last.
        // This call puts the live view's own size back without touching its image.
        live.syncImageSize();
        QCOMPARE(g_imageSize, QSizeF(1280, 960));
    }

    void showFrameCopiesOnlyMatchingFrames()
    {
        ZvVideoView live;
        live.resetCanvas(5, 3); // 15-byte rows padded to 16
        const auto frame = rampFrame(5, 3);
        live.showFrame(frame.data(), 5, 3);
        const QImage& img = live.canvas()->image();
        QCOMPARE(img.bytesPerLine(), 16);
        QVERIFY(std::equal(frame.begin(), frame.end(), img.constBits()));

        const auto other = rampFrame(4, 3);
        // Clears the frame copied above. Grey afterwards proves that the 4 x 3 frame was refused,
        // not that it looked the same.
        live.resetCanvas(5, 3);
        live.showFrame(other.data(), 4, 3);
        QCOMPARE(live.canvas()->pixelAt(0, 0), qRgb(171, 171, 171));

        // An image of another format set on the live view: a frame of its size
        // replaces it without reading beyond the frame.
        QImage argb(5, 3, QImage::Format_ARGB32);
        argb.fill(Qt::blue);
        live.setImage(argb);
        live.showFrame(frame.data(), 5, 3);
        QCOMPARE(live.canvas()->image().format(), QImage::Format_RGB888);
        QVERIFY(std::equal(frame.begin(), frame.end(), live.canvas()->image().constBits()));

        // A still view ignores frames.
        ZvImageView still(false);
        still.resetCanvas(5, 3);
        still.showFrame(frame.data(), 5, 3);
        QCOMPARE(still.image().pixel(0, 0), qRgb(171, 171, 171));
    }

    void mapToImageClampsAndRounds()
    {
        ZvImageView view(false);
        view.resetCanvas(200, 100);
        ZvPresentWidget* c = view.canvas();
        // Odd sizes give the widget a middle pixel, (50, 40), which must land on the image centre
        // (99, 49).
        c->resize(101, 81);
        QCOMPARE(c->mapToImage(QPointF(50, 40)), QPoint(99, 49)); // widget centre -> image centre
        view.setScale(2.0);
        // At 200% one widget pixel is half an image pixel, so 51 maps to 99 + 0.5.
        QCOMPARE(c->mapToImage(QPointF(51, 40)), QPoint(100, 49)); // 99.5 rounds up
        QCOMPARE(c->mapToImage(QPointF(-500, -500)), QPoint(0, 0));
        // The upper limit is the image size itself, one beyond the last pixel, so a result is not
        // always a valid pixel index.
        QCOMPARE(c->mapToImage(QPointF(5000, 5000)), QPoint(200, 100));
        // The offset counts image pixels whatever the zoom: 99 + 30 is 129 although the scale is
        // 2.
        view.setHorizontalOffset(30);
        QCOMPARE(view.imageCenter(), QPointF(129, 49));
        QCOMPARE(c->mapToImage(QPointF(50, 40)), QPoint(129, 49));
    }

    void paintsAroundTheCentreAtZoomAndOffset()
    {
        ZvVideoView live;
        live.resize(200, 100);
        live.show();
        // The viewport has its real size only once the window is shown, and every sampled position
        // below depends on it.
        QVERIFY(QTest::qWaitForWindowExposed(&live));
        QCOMPARE(live.viewportSize(), QSize(200, 100));
        live.resetCanvas(200, 100);
        QImage halves(200, 100, QImage::Format_RGB888);
        halves.fill(Qt::red);
        for (int y = 0; y < 100; ++y)
            for (int x = 100; x < 200; ++x)
                halves.setPixel(x, y, qRgb(0, 0, 255));
        live.setImage(halves);
        live.setWatermark(QStringLiteral("WM"));
        // Renders the canvas anew on each call, so a sample reflects the latest zoom and offset.
        const auto at = [&](int x) { return live.canvas()->grab().toImage().pixel(x, 30); };
        const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), grey = qRgb(171, 171, 171);

        QCOMPARE(at(50), red);
        QCOMPARE(at(150), blue);
        // The 200 x 100 image shrinks to 100 x 50 and covers x 50 to 150 and y 25 to 75, so the
        // sampled row 30 still crosses it.
        live.setZoomPercent(50); // the image covers the middle half of the widget
        QCOMPARE(at(40), grey);
        QCOMPARE(at(75), red);
        QCOMPARE(at(125), blue);
        QCOMPARE(at(160), grey);
        live.setZoomPercent(100);
        // The image moves left by 50: its colour border comes to about x 51 and its right end to
        // about x 150, which leaves 160 grey.
        live.setHorizontalOffset(50); // image pixel 149 at the widget centre
        QCOMPARE(at(40), red);
        QCOMPARE(at(110), blue);
        QCOMPARE(at(160), grey);
    }

    void measureMessagesReachCursorAndView()
    {
        qRegisterMetaType<eMMsg>("eMMsg");
        ZvImageView view(true);
        ZvPresentWidget* c = view.canvas();
        ZvMeasureManager* m = view.measureManager();
        QSignalSpy forwarded(&view, &ZvView::customMeasureMsg);
        c->setCursor(Qt::CrossCursor);
        // The first number picks the kind of cursor: 1 means one of the canvas's own pictures, 2 a
        // standard Qt shape. The second says which one.
        emit m->postMeasureMsg(MM_CURSOR, 1, 7); // unknown picture: unchanged
        QCOMPARE(c->cursor().shape(), Qt::CrossCursor);
        emit m->postMeasureMsg(MM_CURSOR, 2, int(Qt::PointingHandCursor));
        QCOMPARE(c->cursor().shape(), Qt::PointingHandCursor);
        emit m->postMeasureMsg(MM_CURSOR, 1, 4);
        QCOMPARE(c->cursor().shape(), Qt::BitmapCursor);
        emit m->postMeasureMsg(MM_CURSOR, 1, 3);
        QCOMPARE(c->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(forwarded.count(), 0); // cursor requests stay in the canvas
        // An empty message is dropped and not passed on, unlike the two below.
        emit m->postMeasureMsg(MM_NONE, 5, 0);
        QCOMPARE(forwarded.count(), 0);
        emit m->postMeasureMsg(MM_UPDATE, 4, 9);
        emit m->postMeasureMsg(MM_TOOL_RESET, 8, 9);
        QCOMPARE(forwarded.count(), 2);
        QCOMPARE(forwarded.at(0).at(0).value<eMMsg>(), MM_UPDATE);
        QCOMPARE(forwarded.at(0).at(1).toInt(), 4);
        QCOMPARE(forwarded.at(1).at(0).value<eMMsg>(), MM_TOOL_RESET);
    }

    void setScaleIgnoresTinyChanges()
    {
        ZvVideoView live;
        live.setScale(0.5);
        QCOMPARE(g_liveScale, 0.5);
        live.setScale(0.5000001);
        // QCOMPARE tolerates far less than this difference of 0.0000001, so it would notice if the
        // new value had been taken.
        QCOMPARE(live.scale(), 0.5);
        // Zero and negative zooms are refused and the last good value stays.
        live.setScale(0.0);
        live.setScale(-1.0);
        QCOMPARE(live.scale(), 0.5);
        ZvImageView still(false);
        still.setScale(2.0);
        QCOMPARE(still.scale(), 2.0);
        QCOMPARE(g_liveScale, 0.5); // only the live canvas publishes its zoom
    }
};

// Showing and grabbing widgets needs the QApplication that this macro creates before the test
// object.
QTEST_MAIN(TestViewGeometry)
#include "tst_viewgeometry.moc"
