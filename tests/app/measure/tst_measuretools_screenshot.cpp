// A new user's round on a real X server (Xvfb), in the main window with both
// camera libraries: open an image, pick tools on the measurement bar, draw,
// calibrate against a dragged line (Apply, then OK), read the results in
// micrometres in the table, edit a shape in its property dialog and export
// the table as CSV. The pictures are kept in build/artifacts/
// (measure-calibrating.png, measure-properties.png, measure-results.png).
#include "../view/FakeViewHost.h"

#include "app/measure/calibration/ZvCalibrationDlg.h"
#include "app/measure/manager/ZvMeasureManager.h"
#include "app/measure/shapes/ZvShape.h"
#include "app/measure/ui/InfoDialog.h"
#include "app/measure/ui/ZvAction.h"
#include "app/measure/ui/ZvMeasureBar.h"
#include "app/measure/ui/ZvMeasureInfo.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"
#include "app/view/ZvImageView.h"
#include "app/view/ZvPresentWidget.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

QStringList g_asked;
// Turns the answer of sayYes from Yes to No; it is set just before the window is closed.
bool g_closing = false;

// Yes to the zoom question; at the end, No to saving the image.
int sayYes(QWidget*, const QString& text, int buttons, int defaultButton)
{
    g_asked << text;
    if (g_closing)
        return ZvMsgNo;
    // The buttons are bit flags: Yes is the answer where it is offered, otherwise the prompt's own
    // default.
    return (buttons & ZvMsgYes) ? ZvMsgYes : defaultButton;
}

// The test clicks on this geometry: the upper left cell fills 160 x 150 pixels from (120, 100), so
// its centre is (200, 175). Moving a cell or the scale means changing the coordinates and expected
// lengths below.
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
    // A stage micrometer's scale: 10 ticks 40 px apart.
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(100, 560, 500, 560);
    // Both ends are included: eleven strokes from 100 to 500 bound ten intervals of 40 px, 400 px
    // in all.
    for (int x = 100; x <= 500; x += 40)
        p.drawLine(x, 550, x, 570);
    return img;
}

QImage screenShot()
{
    // Window 0 is the whole screen, so open dialogs appear in the picture beside the main window.
    // On other platforms only the main window is rendered.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    return g_mainWindow->grab().toImage();
}

// The casts are unchecked and rely on the bar's tool actions all being ZvAction objects.
ZvAction* tool(ZvMeasureBar* bar, int id)
{
    for (QAction* a : bar->toolActions())
        if (static_cast<ZvAction*>(a)->type() == id)
            return static_cast<ZvAction*>(a);
    return nullptr;
}

} // namespace

// The helpers take image coordinates and turn them into mouse events on the canvas, so the test
// can name points of the sample picture whatever the zoom. The canvas pointer has to be set before
// any of them is called.
class TestMeasureToolsScreenshot : public QObject {
    Q_OBJECT
    ZvPresentWidget* canvas = nullptr;

    // Inverse of the canvas's mapping from widget to image. With scale 0.5, offset and centre
    // adding up to 400 in x and a canvas 801 wide, image x 200 gives (200 - 400) * 0.5 + 400 =
    // 300. The half width is an integer division.
    QPoint at(QPointF image) const
    {
        const double s = canvas->scale();
        const QPoint o = canvas->offset(), c = canvas->centre();
        return QPoint(qRound((image.x() - o.x() - c.x()) * s + (canvas->width() - 1) / 2),
                      qRound((image.y() - o.y() - c.y()) * s + (canvas->height() - 1) / 2));
    }
    // The held buttons go into the event because a move during a drag has to report the pressed
    // button; a plain hover reports none.
    void move(QPointF image, Qt::MouseButtons held = Qt::NoButton)
    {
        const QPoint p = at(image);
        QMouseEvent e(QEvent::MouseMove, p, canvas->mapToGlobal(p), Qt::NoButton, held, Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    }
    void click(QPointF image)
    {
        // The canvas sees the pointer arrive before the press, as it would with a real mouse.
        move(image);
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, at(image));
    }
    void drag(QPointF from, QPointF to)
    {
        move(from);
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, at(from));
        // Eight equal steps with the button down. From (100, 545) to (500, 545) each is 50 px, and
        // the last lands exactly on the target, where the button is released.
        for (int i = 1; i <= 8; ++i)
            move(from + (to - from) * i / 8.0, Qt::LeftButton);
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, at(to));
    }

private slots:
    void measureCalibrateExport()
    {
        SdkApi api;
        QVERIFY(bindCameraLibrariesFrom(api, QStringLiteral(ZEDRA_BIN_DIR)));
        // The global points at a local object, so the window lives in an inner block and is gone
        // before the pointer is cleared at the end.
        g_sdkApi = &api;
        loadUiStringsFrom(initUiStringMap(), ZEDRA_SOURCE_DIR "/app/i18n", QStringLiteral("en"));
        applyScreenDpi(96);
        // Installed before the window exists, so that questions are answered by sayYes and no
        // message box waits for a user.
        setMessagePrompt(&sayYes);
        QTemporaryDir dir;
        const QString sample = dir.filePath(QStringLiteral("cells.png"));
        QVERIFY(sampleImage().save(sample));
        const QString artifacts = QStringLiteral(ZEDRA_BIN_DIR "/../artifacts");
        QVERIFY(QDir().mkpath(artifacts));
        {
            MainWindow window;
            // Starts from no calibrations in both the window and its bar, so the single entry
            // counted later is the one made here.
            window.calibrations.clear();
            window.measureBar->setCalibrations({});
            window.resize(1280, 1000);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));

            // Open the image and show the result table.
            QMetaObject::invokeMethod(&window, "onShowImage", Q_ARG(QFileInfo, QFileInfo(sample)));
            auto* view = qobject_cast<ZvImageView*>(window.curView);
            QVERIFY(view);
            QTest::mouseClick(window.infoButton, Qt::LeftButton);
            QCoreApplication::processEvents();
            canvas = view->canvas();
            ZvMeasureManager* m = view->measureManager();
            ZvMeasureBar* bar = window.measureBar;
            QVERIFY(bar->isEnabled());

            // Tools from the bar: a circle around the upper left cell, then a
            // horizontal line (a variant of the line tool) across the lower cells.
            QTest::mouseClick(bar->widgetForAction(tool(bar, ACT_CIRCLE)), Qt::LeftButton);
            // Centre first, then a point on the rim 80 px to the right, which makes the diameter
            // 160 px.
            click({200, 175});
            click({280, 175});
            tool(bar, ACT_LINE)->menu()->actions()[1]->trigger();
            click({150, 420});
            // This click is 10 px lower than the first. The shape is a horizontal line, so only
            // the x distance counts: 690 - 150 = 540, the size checked in the table below.
            click({690, 430});
            // Back to the select tool, so that the later drags and the double click act on shapes
            // and do not draw new ones.
            QTest::mouseClick(bar->widgetForAction(tool(bar, ACT_SELECT)), Qt::LeftButton);
            QCOMPARE(m->shapes().size(), 2);
            QCOMPARE(m->shapes()[1]->type, int(SHAPE_HLINE));
            QCOMPARE(window.measureInfo->rowCount(), 2);

            // Calibrate: the line is dragged over 400 um of the scale, 40 um per tick.
            QTest::mouseClick(bar->widgetForAction(bar->calibrationAction()), Qt::LeftButton);
            ZvCalibrationDlg* d = window.calibrationDlg;
            QVERIFY(d);
            QVERIFY(QTest::qWaitForWindowExposed(d));
            d->move(window.mapToGlobal(QPoint(880, 80))); // out of the way, as a user would
            // A copy of the end points, taken before either is dragged; the second drag starts
            // from where that end stood at the beginning.
            const QList<QPointF> ends = m->calibrationShape()->points;
            drag(ends[0], {100, 545});
            // Both ends are put at the same height, so the length is 500 - 100 = 400 px.
            drag(ends[1], {500, 545});
            QCoreApplication::processEvents();
            canvas->repaint();
            QCOMPARE(d->pixelLengthField()->text(), QString("400.00"));
            // The typed magnification becomes the calibration's name, which the bar's box shows
            // after OK.
            QTest::keyClicks(d->magnificationBox()->lineEdit(), QStringLiteral("10X"));
            d->unitBox()->setCurrentIndex(1);
            QTest::keyClicks(d->actualLengthField(), QStringLiteral("400"));
            // The resolution is in pixels per metre: 400 px over 400 um is one pixel per
            // micrometre, or 1000000 per metre.
            QCOMPARE(d->resolutionField()->text(), QString("1000000.00"));
            QTest::mouseClick(d->applyButton(), Qt::LeftButton);
            QCoreApplication::processEvents();
            QVERIFY(screenShot().save(artifacts + QStringLiteral("/measure-calibrating.png")));
            QTest::mouseClick(d->okButton(), Qt::LeftButton);
            QCoreApplication::processEvents();
            // Apply followed by OK leaves one calibration, not two.
            QCOMPARE(window.calibrations.size(), 1);
            QCOMPARE(bar->magnifyBox->currentText(), QString("10X"));
            // The calibration line does not outlive the dialog.
            QVERIFY(!m->calibrationShape());

            // The circle's diameter is 160 px = 160 um at 1 um per pixel.
            QCOMPARE(window.measureInfo->shapeInfoAt(0).diameter, 160.0);
            QCOMPARE(window.measureInfo->shapeInfoAt(1).sizeText, QString("540"));

            // The property dialog from a double click on the circle.
            QTimer::singleShot(0, this, [&artifacts] {
                // The dialog is modal and holds up the double click below, so the timer is armed
                // first and this code runs inside the dialog's event loop.
                auto* info = qobject_cast<InfoDialog*>(QApplication::activeModalWidget());
                QVERIFY(info);
                QVERIFY(QTest::qWaitForWindowExposed(info));
                info->nameField()->setText(QStringLiteral("cell 1"));
                QCoreApplication::processEvents();
                QVERIFY(screenShot().save(artifacts + QStringLiteral("/measure-properties.png")));
                // Closing the dialog is what lets the double click return; without it the test
                // would hang there.
                QTest::mouseClick(info->okButton(), Qt::LeftButton);
            });
            // The point lies on the circle's rim, the same one that was clicked to draw it.
            QTest::mouseDClick(canvas, Qt::LeftButton, Qt::NoModifier, at({280, 175}));
            // The new name has to reach both the shape and its row in the table.
            QCOMPARE(m->shapes()[0]->name, QString("cell 1"));
            QCOMPARE(window.measureInfo->shapeInfoAt(0).name, QString("cell 1"));

            // Export the results.
            {
                FakeViewHost host;
                host.workDir = dir.path();
                // The path offered for the file dialog is the one the CSV is read back from.
                host.dialogPaths = QStringList{dir.filePath(QStringLiteral("results.csv"))};
                QTest::mouseClick(bar->widgetForAction(bar->exportAction()), Qt::LeftButton);
            }
            QFile csv(dir.filePath(QStringLiteral("results.csv")));
            QVERIFY(csv.open(QIODevice::ReadOnly));
            const QStringList lines = QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts);
            // One heading line and one line for each of the two shapes; the empty piece after the
            // last line break is skipped.
            QCOMPARE(lines.size(), 3);
            // The centre is in quotes because it contains a comma itself. The empty field before
            // it is a column without a value for this circle.
            QVERIFY(lines[1].startsWith(stringForId(g_uiStrings, "ids_circle") + QStringLiteral(",cell 1,,\"(200.00,175.00)\"")));

            canvas->update();
            QCoreApplication::processEvents();
            QVERIFY(screenShot().save(artifacts + QStringLiteral("/measure-results.png")));
            // Set before closing, so the question about saving the image gets No.
            g_closing = true;
            window.close();
        }
        setMessagePrompt(nullptr);
        releaseUiStringMap();
        // The api object ends with this function, so the global must not go on pointing at it.
        g_sdkApi = nullptr;
    }
};

QTEST_MAIN(TestMeasureToolsScreenshot)
#include "tst_measuretools_screenshot.moc"
