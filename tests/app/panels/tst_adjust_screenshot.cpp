// A user's session on a real X server (Xvfb): a simulated colour camera of
// the camera library opened from the list, then its exposure, gain, white
// balance and histogram levels changed through the panels. Each step keeps a
// picture of the window in build/artifacts (adjust-*.png) and checks that
// the live image changed the way the control says.
#include "app/camera/ZvCamera.h"
#include "app/panels/ZvCapturePanel.h"
#include "app/panels/ZvCtrlPanel.h"
#include "app/panels/ZvExpPanel.h"
#include "app/panels/ZvHistPanel.h"
#include "app/panels/ZvHistWidget.h"
#include "app/panels/ZvImageAdjustPanels.h"
#include "app/panels/ZvWBPanel.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/AppSettings.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"
#include "app/shell/ZvTabWidget.h"
#include "app/view/ZvPresentWidget.h"
#include "app/view/ZvVideoView.h"
#include "tests/app/support/AppStart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSlider>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

QStringList g_prompts;

int answer(QWidget*, const QString& text, int, int)
{
    g_prompts.append(text);
    return ZvMsgOk;
}

struct Means {
    double r = 0, g = 0, b = 0;
    double luma() const { return 0.299 * r + 0.587 * g + 0.114 * b; }
};

Means meansOf(const QImage& image)
{
    Means m;
    int n = 0;
    for (int y = 0; y < image.height(); y += 8)
        for (int x = 0; x < image.width(); x += 8) {
            const QRgb p = image.pixel(x, y);
            m.r += qRed(p);
            m.g += qGreen(p);
            m.b += qBlue(p);
            ++n;
        }
    if (n) {
        m.r /= n;
        m.g /= n;
        m.b /= n;
    }
    return m;
}

} // namespace

class TestAdjustScreenshot : public QObject {
    Q_OBJECT

    MainWindow* window = nullptr;
    ZvCtrlPanel* ctrl = nullptr;
    ZvVideoView* live = nullptr;
    QString dir;

    // Waits for fresh frames, then (on a slow host frames made before the change may still
    // be coming) until `changed` holds of the live image's means or 30 s pass; keeps a
    // picture of the window and returns the means.
    Means settle(const char* name, const std::function<bool(const Means&)>& changed = {})
    {
        const uint32_t before = ctrl->camera->frameCount;
        if (!QTest::qWaitFor([&] { return ctrl->camera->frameCount > before + 2; }, 30000))
            qWarning("no fresh frames before %s", name); // the comparisons that follow then fail
        QTest::qWait(150);
        if (changed)
            (void)QTest::qWaitFor([&] { return changed(meansOf(live->canvas()->image())); }, 30000);
        QImage shot = QGuiApplication::platformName() == QLatin1String("xcb")
                          ? window->screen()->grabWindow(window->winId()).toImage()
                          : window->grab().toImage();
        shot.save(dir + QStringLiteral("/adjust-%1.png").arg(QLatin1String(name)));
        return meansOf(live->canvas()->image());
    }

    void showInDock(ZvPanel* panel)
    {
        if (panel->hideStatus())
            panel->hideGroupBox();
        ctrl->scrollArea->ensureWidgetVisible(panel);
    }

private slots:
    void exposureGainWhiteBalanceAndLevelsChangeTheLiveImage()
    {
        // Each run starts from the camera's own settings: the store keeps the last run's
        // exposure, and a quarter of a quarter would no longer darken the picture enough.
        std::unique_ptr<QSettings>(openAppSettings())->clear();
        qputenv("ZEDRA_SIM", "usb:5");
        SdkApi api;
        QVERIFY(startApplication(api, &answer));
        dir = QStringLiteral(ZEDRA_BIN_DIR "/../artifacts");
        QVERIFY(QDir().mkpath(dir));
        {
            MainWindow w;
            window = &w;
            w.resize(1200, 1000);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            ctrl = w.ctrlPanel;
            QVERIFY2(!ctrl->camListPanel->entries().isEmpty(), "no simulated camera listed");
            QTest::mouseClick(ctrl->camListPanel->label(0), Qt::LeftButton);
            QVERIFY2(ctrl->camera, qPrintable(g_prompts.join("; ")));
            live = qobject_cast<ZvVideoView*>(w.curView);
            QVERIFY(live);

            // The smaller live size keeps the frames coming on a busy machine.
            ctrl->capturePanel->previewList()->setCurrentIndex(1);
            QTRY_VERIFY_WITH_TIMEOUT(live->imageSize().width() < 2048, 30000);

            ZvExpPanel* exp = ctrl->exposurePanel;
            showInDock(exp);
            if (exp->isAutoExposure())
                exp->autoExposureBox()->click();
            exp->gainSlider()->setValue(exp->gainSlider()->minimum());
            const Means start = settle("before");

            // Exposure: a drag of the time slider to a quarter of the time darkens the picture.
            QSlider* time = exp->timeSlider();
            const int quarter = int(ctrl->camera->currentParams[P_ExposureTime].value / 4);
            time->setSliderDown(true);
            time->setValue(ctrl->camera->expTimeToSliderPos(quarter));
            time->setSliderDown(false);
            const Means shorter = settle("exposure", [&](const Means& m) { return m.luma() < start.luma() - 5; });
            QVERIFY2(shorter.luma() < start.luma() - 5,
                     qPrintable(QStringLiteral("%1 -> %2").arg(start.luma()).arg(shorter.luma())));

            // Gain: the highest gain brightens it again.
            exp->gainSlider()->setValue(exp->gainSlider()->maximum());
            const Means gained = settle("gain", [&](const Means& m) { return m.luma() > shorter.luma() + 5; });
            QVERIFY2(gained.luma() > shorter.luma() + 5,
                     qPrintable(QStringLiteral("%1 -> %2").arg(shorter.luma()).arg(gained.luma())));

            // White balance: a low colour temperature and a high one tip red against blue opposite ways.
            auto* twb = qobject_cast<ZvTWBPanel*>(ctrl->wbPanel);
            QVERIFY(twb);
            showInDock(twb);
            exp->gainSlider()->setValue(exp->gainSlider()->minimum()); // no clipped channels
            twb->temp.slider->setValue(twb->temp.slider->minimum());
            const Means warm = settle("wb-low");
            twb->temp.slider->setValue(twb->temp.slider->maximum());
            const double warmRatio = warm.r / std::max(1.0, warm.b);
            auto ratioOf = [](const Means& m) { return m.r / std::max(1.0, m.b); };
            const Means cold = settle("wb-high", [&](const Means& m) { return std::abs(warmRatio - ratioOf(m)) > 0.1; });
            const double coldRatio = ratioOf(cold);
            QVERIFY2(std::abs(warmRatio - coldRatio) > 0.1,
                     qPrintable(QStringLiteral("red/blue %1 and %2").arg(warmRatio).arg(coldRatio)));

            // Levels: the low output level dragged up to the middle darkens the picture.
            showInDock(ctrl->histPanel);
            const Means levelled0 = settle("levels-before");
            ZvHistWidget* hist = ctrl->histPanel->histWidget();
            QTest::mousePress(hist, Qt::LeftButton, {}, QPoint(1, 10));
            QMouseEvent move(QEvent::MouseMove, QPointF(hist->width() / 2, 10), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(hist, &move);
            QTest::mouseRelease(hist, Qt::LeftButton, {}, QPoint(hist->width() / 2, 10));
            const Means levelled =
                settle("levels", [&](const Means& m) { return m.luma() < levelled0.luma() - 5; });
            QVERIFY2(levelled.luma() < levelled0.luma() - 5,
                     qPrintable(QStringLiteral("%1 -> %2").arg(levelled0.luma()).arg(levelled.luma())));
            QVERIFY2(g_prompts.isEmpty(), qPrintable(g_prompts.join("; ")));

            w.tabWidget->closeAllViews(-1);
            w.close();
        }
        releaseUiStringMap();
        g_sdkApi = nullptr;
    }
};

QTEST_MAIN(TestAdjustScreenshot)
#include "tst_adjust_screenshot.moc"
