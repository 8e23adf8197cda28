// A USB camera the user may not open, as without the udev rule: run under
// zedra-usbfs-run --no-access (tests/app/CMakeLists.txt), the camera library
// on its real back-end lists the simulated camera presented as a USB device,
// its node refuses this process, and the camera dock says which rule is
// missing instead of a bare failure.
#include "app/panels/ZvCtrlPanel.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"
#include "tests/app/support/AppStart.h"

#include <QtTest>

namespace {

QStringList g_prompts;

int answer(QWidget*, const QString& text, int, int)
{
    g_prompts.append(text);
    return ZvMsgOk;
}

} // namespace

class TestCtrlPanelUsbNoAccess : public QObject {
    Q_OBJECT
private slots:
    void aCameraWithoutAccessNamesTheMissingRule()
    {
        QVERIFY2(qEnvironmentVariableIsSet("UMOCKDEV_DIR"), "run under zedra-usbfs-run --no-access");
        QVERIFY(!qEnvironmentVariableIsSet("ZEDRA_SIM"));
        SdkApi api;
        QVERIFY(startApplication(api, &answer));
        {
            MainWindow window;
            ZvCtrlPanel* ctrl = window.ctrlPanel;
            const QList<ZVCamList> entries = ctrl->camListPanel->entries();
            QVERIFY2(!entries.isEmpty() && entries[0].kind == 1, "the camera library lists no USB camera");
            QTest::mouseClick(ctrl->camListPanel->label(0), Qt::LeftButton);
            QVERIFY(!ctrl->camera);
            QCOMPARE(g_prompts.size(), 1);
            QVERIFY2(g_prompts[0].contains(QLatin1String("/dev/bus/usb/002/005")), qPrintable(g_prompts[0]));
            QVERIFY2(g_prompts[0].contains(QLatin1String("70-zedracam.rules")), qPrintable(g_prompts[0]));
        }
        setMessagePrompt(nullptr);
        g_sdkApi = nullptr;
        releaseUiStringMap();
    }
};

QTEST_MAIN(TestCtrlPanelUsbNoAccess)
#include "tst_ctrlpanel_usbnoaccess.moc"
