// The camera dock against both real camera libraries with simulated
// cameras: the list of a ZEDRA_SIM, a second-library camera opened from the
// list with live frames, a snapshot tab, a quick save to a file, cameras of
// the camera library plugged and unplugged meanwhile, and the open camera
// unplugged while it streams. A camera library that cannot open or stream its
// simulated camera fails the test.
#include "app/camera/ZvCamera.h"
#include "app/camera/ZvNCamera.h"
#include "app/panels/ZvCapturePanel.h"
#include "app/panels/ZvCtrlPanel.h"
#include "app/panels/ZvExpPanel.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"
#include "app/shell/ZvSavePanel.h"
#include "app/shell/ZvSetDlg.h"
#include "app/shell/ZvTabWidget.h"
#include "app/view/ZvImageView.h"
#include "app/view/ZvVideoView.h"
#include "tests/app/support/AppStart.h"

#include <QAction>
#include <QCheckBox>
#include <QSlider>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QStringList g_prompts;

int answer(QWidget*, const QString& text, int, int)
{
    g_prompts.append(text);
    return ZvMsgOk;
}

// Whether the live view's image has more than a few colours (the simulated picture is a gradient).
bool liveImageShowsAPicture(ZvView* view)
{
    const QImage img = view->grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < img.height(); y += 5)
        for (int x = 0; x < img.width(); x += 5)
            colours.insert(img.pixel(x, y));
    return colours.size() > 20;
}

// The mean luminance of the camera's last frame (top-down RGB once handed to the view).
double meanLevel(const ZvCamera* cam)
{
    if (!cam || cam->frameBuffer.empty())
        return -1;
    const QImage img(cam->frameBuffer.data(), cam->bmi.width, cam->bmi.height,
                     int(((cam->bmi.width * 24 + 31) / 32) * 4), QImage::Format_RGB888);
    double sum = 0;
    int n = 0;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2, ++n) {
            const QRgb c = img.pixel(x, y);
            sum += 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c);
        }
    return n ? sum / n : -1;
}

} // namespace

class TestCtrlPanelSim : public QObject {
    Q_OBJECT

    SdkApi api;
    QTemporaryDir m_dir;
    std::unique_ptr<MainWindow> w;
    ZvCtrlPanel* ctrl = nullptr;

    int clickEntry(int kind, int index)
    {
        const QList<ZVCamList> entries = ctrl->camListPanel->entries();
        for (int i = 0; i < entries.size(); ++i)
            if (entries[i].kind == kind && entries[i].index == index) {
                QTest::mouseClick(ctrl->camListPanel->label(i), Qt::LeftButton);
                return i;
            }
        return -1;
    }

    // Plugs exactly the USB cameras named, as a user would, and lets the dock follow.
    void plugUsb(const QByteArray& words)
    {
        QFile f(m_dir.filePath("plugged"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(words + "\n");
        f.close();
        hotPlug();
    }

    QList<int> kinds() const
    {
        QList<int> out;
        for (const ZVCamList& e : ctrl->camListPanel->entries())
            out.append(e.kind);
        return out;
    }

    void hotPlug()
    {
        emit ctrl->eventHotPlug();
        QCoreApplication::sendPostedEvents(ctrl);
    }

private slots:
    void initTestCase()
    {
        qputenv("ZEDRA_SIM", "usb:5,nam:2");
        QVERIFY(m_dir.isValid());
        qputenv("ZEDRA_SIM_CONTROL", QFile::encodeName(m_dir.filePath("plugged")));
        QVERIFY(startApplication(api, &answer));
        w = std::make_unique<MainWindow>();
        ctrl = w->ctrlPanel;
        w->resize(1000, 800);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }

    void cleanupTestCase()
    {
        w->close();
        w.reset();
        g_sdkApi = nullptr;
    }

    void listHoldsTheSimulatedCameras()
    {
        // The second library announces its cameras once the main window listens.
        QTRY_COMPARE_WITH_TIMEOUT(kinds(), (QList<int>{1, 2, 2}), 30000);
        QCOMPARE(ctrl->camListPanel->entries()[2].name, QString("ZN Sim 2"));
        hotPlug();
        QCOMPARE(kinds(), (QList<int>{1, 2, 2}));
    }

    void secondLibraryCameraShowsLiveSnapsAndQuickSaves()
    {
        g_prompts.clear();
        QTemporaryDir dir;
        SaveNamingRules rules;
        rules.image.folder = dir.path();
        rules.image.prefix = QStringLiteral("qs");
        rules.image.fileType = 1;
        w->setDlg->savePage()->setRules(rules);

        QVERIFY(clickEntry(2, 1) >= 0);
        QVERIFY2(ctrl->camera, qPrintable(g_prompts.join("; ")));
        QCOMPARE(ctrl->camera->cameraKind(), 2);
        auto* live = qobject_cast<ZvVideoView*>(w->curView);
        QVERIFY(live);
        QTRY_VERIFY_WITH_TIMEOUT(ctrl->camera->frameCount > 3, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(liveImageShowsAPicture(live), 30000);

        // Snapshot: a numbered still tab behind the live view.
        QTest::mouseClick(ctrl->capturePanel->captureButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w->tabWidget->count(), 2, 30000);
        QCOMPARE(w->curView, static_cast<ZvView*>(live));
        auto* still = qobject_cast<ZvImageView*>(w->tabWidget->widget(1));
        QVERIFY(still);
        QCOMPARE(still->image().size(), QSize(live->imageSize()));

        // Quick save: the next frame is written under the automatic name.
        QList<QString> saved;
        connect(ctrl, &ZvCtrlPanel::quickSaveDone, this, [&saved](QString p) { saved.append(p); });
        w->quickSaveAction->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, 30000);
        QVERIFY2(saved[0].startsWith(dir.path()) && saved[0].endsWith(".png"), qPrintable(saved[0]));
        QCOMPARE(QImage(saved[0]).size(), live->imageSize());
        QVERIFY(g_prompts.isEmpty());
    }

    void secondLibraryCameraChangesItsLiveResolution()
    {
        QVERIFY(ctrl->camera);
        auto* cam = qobject_cast<ZvNCamera*>(ctrl->camera);
        QVERIFY(cam);
        cam->reopenPauseMs = 0;
        auto* live = qobject_cast<ZvVideoView*>(w->curView);
        QCOMPARE(live->imageSize(), QSize(640, 480));
        QCOMPARE(ctrl->capturePanel->previewList()->itemText(1), QString("320 x 240"));
        ctrl->capturePanel->previewList()->setCurrentIndex(1);
        QTRY_COMPARE_WITH_TIMEOUT(live->imageSize(), QSize(320, 240), 30000);
        QCOMPARE(cam->bmi.width, 320);
        // Frames of the new size reach the view again.
        const uint32_t before = cam->frameCount;
        QTRY_VERIFY_WITH_TIMEOUT(cam->frameCount > before + 3, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(liveImageShowsAPicture(live), 30000);
        ctrl->capturePanel->previewList()->setCurrentIndex(0);
        QTRY_COMPARE_WITH_TIMEOUT(live->imageSize(), QSize(640, 480), 30000);
        QVERIFY(g_prompts.isEmpty());
    }

    void secondLibraryAutoExposureReachesItsTarget()
    {
        QVERIFY(ctrl->camera);
        ZvExpPanel* exposure = ctrl->exposurePanel;
        QVERIFY(exposure);
        // Auto exposure starts on; each target the user sets is reached and shown.
        QVERIFY(exposure->autoExposureBox()->isChecked());
        for (int target : {120, 60}) {
            exposure->targetSlider()->setValue(target);
            QTRY_VERIFY2_WITH_TIMEOUT(std::abs(meanLevel(ctrl->camera) - target) < target * 0.08,
                                      qPrintable(QString("mean %1, target %2").arg(meanLevel(ctrl->camera)).arg(target)),
                                      30000);
        }
        QVERIFY(g_prompts.isEmpty());
    }

    void otherCamerasComingAndGoingLeaveTheOpenOneAlone()
    {
        QVERIFY(ctrl->camera);
        ZvCamera* open = ctrl->camera;
        plugUsb("usb:5,usb:35");
        QCOMPARE(kinds(), (QList<int>{1, 1, 2, 2}));
        plugUsb("usb:35"); // the list gets shorter, but not by the open camera
        QCOMPARE(kinds(), (QList<int>{1, 2, 2}));
        QCOMPARE(ctrl->camera, open);
        QVERIFY(g_prompts.isEmpty());
    }

    void aCameraPluggedInAgainKeepsItsPlace()
    {
        // The first camera went away above; plugged in again it comes back at a
        // new bus address, which the library lists last, but it keeps its place.
        const auto usbNames = [this] {
            QStringList out;
            for (const ZVCamList& e : ctrl->camListPanel->entries())
                if (e.kind == 1)
                    out << e.name;
            return out;
        };
        plugUsb("usb:5,usb:35");
        QCOMPARE(usbNames(), (QStringList{"ZX300A", "ZU130M"}));
        plugUsb("usb:5");
        plugUsb("usb:5,usb:35");
        QCOMPARE(usbNames(), (QStringList{"ZX300A", "ZU130M"}));
        // A click opens the camera of the label, wherever the library lists it.
        const int zu = int(usbNames().indexOf("ZU130M"));
        QCOMPARE(ctrl->camListPanel->label(zu)->text(), QString("ZU130M"));
        plugUsb("usb:35");
    }

    void unpluggingTheOpenCameraClosesItAndRelists()
    {
        QVERIFY(ctrl->camera);
        qputenv("ZEDRA_SIM", "usb:5,nam:1"); // the open second camera goes away
        hotPlug();
        QVERIFY(!ctrl->camera);
        QCOMPARE(g_prompts, QStringList{stringForId(g_uiStrings, "ids_surpriseremoval")});
        QCOMPARE(ctrl->camListPanel->entries().size(), 2);
        QCOMPARE(ctrl->camListPanel->entries()[1].kind, 2);
        // The live tab stays for the user to close; closing it later changes nothing more.
        w->tabWidget->closeAllViews(-1);
        QCOMPARE(w->tabWidget->count(), 0);
        QVERIFY(!ctrl->camera);
    }

    void libraryCameraOpensFromTheList()
    {
        g_prompts.clear();
        QVERIFY(clickEntry(1, 0) >= 0);
        QVERIFY2(ctrl->camera, qPrintable("the camera library cannot open its simulated camera: " + g_prompts.join("; ")));
        QTRY_VERIFY_WITH_TIMEOUT(ctrl->camera->frameCount > 3, 30000);
        w->tabWidget->closeAllViews(-1);
        QVERIFY(!ctrl->camera);
    }
};

QTEST_MAIN(TestCtrlPanelSim)
#include "tst_ctrlpanel_sim.moc"
