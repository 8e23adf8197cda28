#pragma once
// The main window. This is the frame that start-up needs: it loads the
// settings and the UI strings, publishes itself and starts the second camera
// library; the docks, views and tool bars are built on top of it.

#include "app/shell/AppSettings.h"

#include <QMainWindow>

class MainWindow : public QMainWindow, public AppSettingsData {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void loadAppSettings();
    void saveAppSettings();

    QSize sizeHint() const override { return QSize(1000, 800); }

signals:
    // Re-emitted from the second library's event callback (any thread).
    void orvonamEvent(uint event, uint param);
    // Emitted from the camera library's network hot-plug callback (any thread).
    void hotPlugDetected();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    static void namEventCallback(uint32_t event, uint32_t param, void* ctx);
    static void gigeHotPlugCallback(void* ctx);

    bool m_closed = false;
};

extern MainWindow* g_mainWindow;
