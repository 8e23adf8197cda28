// Zorvista's entry: bind the camera libraries, scale the fixed sizes to the
// screen and run the main window. The program takes no options.
#include "app/shell/AppGlobals.h"
#include "app/shell/Branding.h"
#include "app/shell/DeviceChangeSource.h"
#include "app/shell/MainWindow.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QScreen>

#include <memory>

int main(int argc, char* argv[])
{
    g_uiLanguageCount = 21;
    g_zoomStepCount = 13;
    QCoreApplication::setOrganizationName(QString::fromUtf8(brandCompanyName()));
    QCoreApplication::setOrganizationDomain(QString::fromUtf8(brandWebAddress()));
    QCoreApplication::setApplicationName(QString::fromUtf8(brandAppName()));
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);

    auto app = std::make_unique<QApplication>(argc, argv);

    // The table lives as long as main; the libraries are never unloaded.
    SdkApi api;
    if (!bindCameraLibraries(api))
        return -1;

    initUiStringMap();

    const QScreen* screen = QGuiApplication::primaryScreen();
    applyScreenDpi(screen ? qRound(screen->logicalDotsPerInchX()) : 96);

    int result = 0;
    {
        MainWindow window;
        const QRect desktop = QApplication::desktop()->geometry();
        const WindowOrigin origin = centredOrigin(desktop.width(), desktop.height());
        window.move(origin.x, origin.y);
        window.setWindowState(Qt::WindowMaximized);
        app->installEventFilter(&window);
        // USB and UVC cameras coming and going.
        window.addDeviceChangeSource(makeDeviceNodeChangeSource());
        // Simulated cameras plugged and unplugged while we run.
        window.addDeviceChangeSource(makeControlFileDeviceChangeSource(qEnvironmentVariable("ZEDRA_SIM_CONTROL")));
        window.show();
        result = app->exec();
    }
    releaseUiStringMap();
    app.reset();
    return result;
}
