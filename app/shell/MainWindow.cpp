#include "app/shell/MainWindow.h"

#include "app/shell/Branding.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"

#include <QCloseEvent>

MainWindow* g_mainWindow = nullptr;

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    loadAppSettings();
    g_mainWindow = this;
    loadUiStrings(g_uiStrings, language);
    setWindowTitle(QString::fromUtf8(brandAppName()));

    if (g_sdkApi) {
        sdkHr(g_sdkApi->cam_GigeEnable, &MainWindow::gigeHotPlugCallback, static_cast<void*>(this));
        sdkRun(g_sdkApi->nam_Init, &MainWindow::namEventCallback, static_cast<void*>(this));
        sdkCall(g_sdkApi->nam_PriFlag, 0u, 0u, 1u);
    }
}

MainWindow::~MainWindow()
{
    // Closed without a close event (the loop quit): the second library's
    // events must not reach a window that is gone.
    if (!m_closed && g_sdkApi)
        sdkRun(g_sdkApi->nam_Fini);
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
}

void MainWindow::loadAppSettings() { ::loadAppSettings(*this); }

void MainWindow::saveAppSettings() { ::saveAppSettings(*this, calibrationIndex); }

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_closed) {
        m_closed = true;
        saveAppSettings();
        if (g_sdkApi)
            sdkRun(g_sdkApi->nam_Fini);
    }
    event->accept();
}

void MainWindow::namEventCallback(uint32_t event, uint32_t param, void* ctx)
{
    if (auto* w = static_cast<MainWindow*>(ctx))
        emit w->orvonamEvent(event, param);
}

void MainWindow::gigeHotPlugCallback(void* ctx)
{
    if (auto* w = static_cast<MainWindow*>(ctx))
        emit w->hotPlugDetected();
}
