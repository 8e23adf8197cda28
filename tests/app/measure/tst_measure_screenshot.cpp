// The main window on a real X server (Xvfb): an image is opened into a still
// tab, shapes are drawn on it with the mouse (the text through its dialog),
// the image is saved with its measurement layer, opened again, and saved once
// more with the shapes burnt in. The pictures are kept in build/artifacts/
// (measure-drawn.png, measure-reopened.png, measure-burnt.png) for people to
// look at; the test checks that the reopened shapes are the drawn ones.
#include "app/measure/manager/ZvMeasureManager.h"
#include "app/measure/shapes/ZvAnnotationShapes.h"
#include "app/measure/shapes/ZvShape.h"
#include "app/measure/ui/TextEditDialog.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/MainWindow.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"
#include "app/view/ImageFiles.h"
#include "app/view/ZvImageView.h"
#include "app/view/ZvPresentWidget.h"
#include "tests/app/support/AppStart.h"

#include <QDir>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

namespace {

// Opening files needs the main window's tabs.
struct WindowTabs final : ZvImageTabs {
    MainWindow& w;
    explicit WindowTabs(MainWindow& window) : w(window) {}
    bool selectTabByTitle(const QString& title) override { return w.selectTabByTitle(title); }
    ZvImageView* createImageView(int kind) override { return w.createImageView(kind); }
    void addViewTab(ZvView* view, const QString& name, int width, int height, double resolution,
                    bool makeCurrent) override
    {
        w.addViewTab(view, name, width, height, resolution, makeCurrent);
    }
};

// A grey field with a few round cells, as a microscope might show them.
QImage sampleImage()
{
    QImage img(800, 600, QImage::Format_RGB888);
    img.fill(QColor(200, 205, 210));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 80, 120), 3));
    p.setBrush(QColor(170, 160, 190));
    for (const QRect& r : {QRect(120, 100, 160, 150), QRect(420, 80, 110, 110), QRect(500, 330, 190, 170),
                           QRect(150, 360, 120, 120)})
        p.drawEllipse(r);
    return img;
}

QImage grab(QWidget& w)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return w.screen()->grabWindow(w.winId()).toImage(); // what X shows
    return w.grab().toImage();
}

} // namespace

class TestMeasureScreenshot : public QObject {
    Q_OBJECT
    ZvPresentWidget* canvas = nullptr;
    bool textTakesTheKeys = false;

    // Widget position of an image pixel: the inverse of the canvas's mapping.
    QPoint at(QPointF image) const
    {
        const double s = canvas->scale();
        const QPoint o = canvas->offset(), c = canvas->centre();
        return QPoint(qRound((image.x() - o.x() - c.x()) * s + (canvas->width() - 1) / 2),
                      qRound((image.y() - o.y() - c.y()) * s + (canvas->height() - 1) / 2));
    }
    void move(QPointF image)
    {
        const QPoint p = at(image);
        QMouseEvent e(QEvent::MouseMove, p, canvas->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    }
    void click(QPointF image, Qt::MouseButton button = Qt::LeftButton)
    {
        move(image);
        QTest::mouseClick(canvas, button, Qt::NoModifier, at(image));
    }
    void draw(ZvMeasureManager* m, int tool, const QList<QPointF>& clicks)
    {
        m->setTool(tool);
        for (const QPointF& p : clicks)
            click(p);
    }
    // Answers the text tool's dialog when it opens: the text typed with the
    // keyboard into the dialog's focus widget (the one that takes the keys
    // once the window is active), then OK.
    void typeIntoTextDialog(const QString& text)
    {
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this, poll, text] {
            auto* dialog = qobject_cast<TextEditDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            poll->deleteLater();
            poll->stop();
            QWidget* keys = dialog->focusWidget();
            textTakesTheKeys = qobject_cast<QTextEdit*>(keys) != nullptr;
            QTest::keyClicks(keys ? keys : dialog, text);
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text() == stringForId(g_uiStrings, "ids_ok"))
                    QTest::mouseClick(b, Qt::LeftButton);
        });
        poll->start(20);
    }
    // Pixels of the canvas inside the image rectangle that are about the colour.
    int pixelsOf(QColor colour, QRectF image)
    {
        const QImage shown = canvas->grab().toImage();
        const QRect r = QRect(at(image.topLeft()), at(image.bottomRight())).intersected(shown.rect());
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                        + std::abs(c.blue() - colour.blue()) < 120)
                    ++n;
            }
        return n;
    }

private slots:
    void drawSaveReopen()
    {
        SdkApi api;
        QVERIFY(startApplication(api));
        QTemporaryDir dir;
        const QString sample = dir.filePath(QStringLiteral("cells.png"));
        QVERIFY(sampleImage().save(sample));
        const QString artifacts = QStringLiteral(ZEDRA_BIN_DIR "/../artifacts");
        QVERIFY(QDir().mkpath(artifacts));
        {
            MainWindow window;
            window.resize(1200, 900);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            WindowTabs tabs(window);
            ZvImageView* view = showImageFile(sample, tabs);
            QVERIFY(view);
            QCoreApplication::processEvents();
            canvas = view->canvas();
            ZvMeasureManager* m = view->measureManager();

            draw(m, TOOL_RECT, {{110, 90}, {290, 260}});
            draw(m, TOOL_CIRCLE, {{475, 135}, {475, 190}});
            draw(m, TOOL_ANGLE, {{700, 420}, {595, 415}, {640, 330}});
            draw(m, TOOL_LINE, {{210, 420}, {560, 420}});
            draw(m, TOOL_ARC, {{150, 420}, {210, 360}, {270, 420}});
            draw(m, TOOL_POLYGON, {{60, 520}, {140, 500}, {180, 570}});
            click({100, 590}, Qt::RightButton);
            draw(m, TOOL_TWO_CIRCLES, {{200, 175}, {200, 250}, {595, 415}, {595, 330}});
            m->addScaleBar(100, 0);
            // The text tool: one click at 33 %, the dialog opens after it, the
            // text is typed and drawn whole, at this zoom and at 100 %.
            const int fitted = view->zoomIndex();
            view->setZoomPercent(33);
            typeIntoTextDialog(QStringLiteral("nucleus"));
            draw(m, TOOL_TEXT, {{420, 200}});
            QTRY_COMPARE(m->shapes().size(), 9);
            QTRY_COMPARE(m->shapes().last()->text(), QStringLiteral("nucleus"));
            QVERIFY(textTakesTheKeys); // typing goes straight into the text field
            auto* text = static_cast<ZvText*>(m->shapes().last());
            // Where it was clicked (a screen pixel is three image pixels at 33 %).
            const QPointF corner = text->boundingRect().topLeft();
            QVERIFY(qAbs(corner.x() - 420) <= 3 && qAbs(corner.y() - 200) <= 3);
            QVERIFY(text->boundingRect().width() >= text->textSize().width());
            m->setTool(TOOL_SELECT);
            QVERIFY2(pixelsOf(Qt::red, text->boundingRect()) > 30, "the text is not drawn at 33 %");
            view->setZoomPercent(100);
            QVERIFY2(pixelsOf(Qt::red, text->boundingRect()) > 30, "the text is not drawn at 100 %");
            view->setZoomPercent(g_zoomSteps[fitted]);
            click({110, 175}); // the rectangle: selected, with its handles
            QCoreApplication::processEvents();

            const QList<ZvShape*> drawn = m->shapes();
            QCOMPARE(drawn.size(), 9);
            QCOMPARE(drawn.last()->text(), QStringLiteral("nucleus"));
            QVERIFY(grab(window).save(artifacts + QStringLiteral("/measure-drawn.png")));

            // Layer mode: the pixels stay clean and the shapes come back.
            const QString saved = dir.filePath(QStringLiteral("cells-measured.png"));
            QVERIFY(view->saveToFile(saved, true));
            ZvImageView* reopened = showImageFile(saved, tabs);
            QVERIFY(reopened);
            QCoreApplication::processEvents();
            const QList<ZvShape*> back = reopened->measureManager()->shapes();
            QCOMPARE(back.size(), drawn.size());
            // Shape by shape: the kind, the points (the mouse gives whole pixels,
            // which the file keeps), the text, the pen and the name drawing gave it.
            for (int i = 0; i < back.size(); ++i) {
                QCOMPARE(back[i]->type, drawn[i]->type);
                QCOMPARE(back[i]->points, drawn[i]->points);
                QCOMPARE(back[i]->center(), drawn[i]->center());
                QCOMPARE(back[i]->text(), drawn[i]->text());
                QCOMPARE(back[i]->name, drawn[i]->name);
                QCOMPARE(back[i]->penColor, drawn[i]->penColor);
                QCOMPARE(back[i]->penWidth, drawn[i]->penWidth);
            }
            QVERIFY(grab(window).save(artifacts + QStringLiteral("/measure-reopened.png")));

            // Burn mode: the shapes go into the pixels.
            const QString burnt = dir.filePath(QStringLiteral("cells-burnt.png"));
            QVERIFY(reopened->saveToFile(burnt, false));
            QVERIFY(reopened->measureManager()->shapes().isEmpty());
            const QImage burntImage(burnt);
            QVERIFY(burntImage != QImage(sample).convertToFormat(burntImage.format()));
            QVERIFY(burntImage.save(artifacts + QStringLiteral("/measure-burnt.png")));
            window.close();
        }
        releaseUiStringMap();
        g_sdkApi = nullptr;
    }
};

QTEST_MAIN(TestMeasureScreenshot)
#include "tst_measure_screenshot.moc"
