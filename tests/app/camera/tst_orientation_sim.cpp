// Every kind of camera shows the simulated slide the same way up: a camera of
// the camera library, a UVC camera and a camera of the second library, each
// opened from the camera list and looking at the slide's calibration target
// (a grey wedge and two rows of colour patches; a microscope shows the slide
// turned over, so the wedge below the patches).
#include "app/camera/ZvCamera.h"
#include "app/panels/ZvCtrlPanel.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"
#include "app/shell/ZvTabWidget.h"
#include "tests/app/support/AppStart.h"
#include "sim/uvc/SimUvcCamera.h"
#include "sim/uvc/SimUvcEnv.h"

#include <QtTest>

#include <algorithm>

using namespace zedra;

namespace {

QStringList g_prompts;
int answer(QWidget*, const QString& text, int, int)
{
    g_prompts.append(text);
    return ZvMsgOk;
}

// Mean colourfulness (largest less smallest channel) of the lower half less
// that of the upper half of the camera's last frame: negative when the colour
// patches lie above the grey wedge.
double colourBelowMinusAbove(const ZvCamera* cam)
{
    const int w = cam->bmi.width, h = cam->bmi.height;
    const int stride = ((w * 24 + 31) / 32) * 4;
    double half[2] = {0, 0};
    for (int y = 0; y < h; y += 2)
        for (int x = 0; x < w; x += 2) {
            const uint8_t* p = cam->frameBuffer.data() + size_t(y) * size_t(stride) + size_t(x) * 3;
            half[y >= h / 2] += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
        }
    return (half[1] - half[0]) / (double(w) * h / 8);
}

} // namespace

class TestOrientationSim : public QObject {
    Q_OBJECT

    SdkApi api;
    std::unique_ptr<MainWindow> w;
    ZvCtrlPanel* ctrl = nullptr;

private slots:
    void initTestCase()
    {
        // The line between the wedge and the patches in the middle of every camera's field.
        qputenv("ZEDRA_SIM", "usb:5,nam:1,stage:2032/1264,noise:off");
        sim::plugUvc(std::make_shared<sim::SimUvcCamera>(sim::SimUvcCamera::Options{}));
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
        sim::unplugAllUvc();
    }

    void everyCameraShowsTheSlideTheSameWayUp()
    {
        // The second library announces its camera once the window listens.
        auto listed = [this](int kind) {
            for (const ZVCamList& e : ctrl->camListPanel->entries())
                if (e.kind == kind)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(listed(1) && listed(2) && listed(3), 30000);
        for (int kind : {1, 3, 2}) {
            const QList<ZVCamList> entries = ctrl->camListPanel->entries();
            int row = 0;
            while (entries[row].kind != kind)
                ++row;
            QTest::mouseClick(ctrl->camListPanel->label(row), Qt::LeftButton);
            ZvCamera* cam = ctrl->camera;
            QVERIFY2(cam, qPrintable(g_prompts.join("; ")));
            QTRY_VERIFY_WITH_TIMEOUT(cam->frameCount > 3, 30000);
            const double d = colourBelowMinusAbove(cam);
            QVERIFY2(d < -8, qPrintable(QString("kind %1: colour below less above %2").arg(kind).arg(d)));
            w->tabWidget->closeAllViews(-1);
            QVERIFY(!ctrl->camera);
        }
        QVERIFY(g_prompts.isEmpty());
    }
};

QTEST_MAIN(TestOrientationSim)
#include "tst_orientation_sim.moc"
