/*
 * Gives the views their settings, file names and dialogs through one replaceable host object.
 * Callers fetch it with viewHost(), which prefers a host installed by setViewHost and otherwise
 * uses one that forwards to the main window. While g_mainWindow is null that one still answers,
 * with empty strings, resolution 0.0 and layer measuring on, and its setters drop the value.
 */
#include "app/view/ViewHost.h"

#include "app/shell/MainWindow.h"
#include "app/shell/ZvMessageBox.h"

#include <QFileDialog>

namespace {

// Backed by the main window's settings, names and calibration, and the
// application's message box.
class MainWindowHost final : public ZvViewHost {
public:
    QWidget* dialogParent() override { return g_mainWindow; }
    QString quickSaveFileName(int kind) override
    {
        return g_mainWindow ? g_mainWindow->quickSaveFileName(kind) : QString();
    }
    double currentResolution() override { return g_mainWindow ? g_mainWindow->currentResolution() : 0.0; }
    bool measureWithLayer() override { return g_mainWindow ? g_mainWindow->measureWithLayer : true; }
    QString defaultWorkDir() override { return g_mainWindow ? g_mainWindow->defaultWorkDir : QString(); }
    void setDefaultWorkDir(const QString& dir) override
    {
        if (g_mainWindow)
            g_mainWindow->defaultWorkDir = dir;
    }
    QString defaultImgFmt() override { return g_mainWindow ? g_mainWindow->defaultImgFmt : QString(); }
    void setDefaultImgFmt(const QString& filter) override
    {
        if (g_mainWindow)
            g_mainWindow->defaultImgFmt = filter;
    }
    int messageBox(QWidget* parent, const QString& text, int buttons, int defaultButton) override
    {
        return ZvMessageBox(parent, text, buttons, defaultButton).run();
    }
    QString saveFileName(QWidget* parent, const QString& dir, const QString& filter,
                         QString* selectedFilter) override
    {
        return QFileDialog::getSaveFileName(parent, QString(), dir, filter, selectedFilter,
                                            QFileDialog::HideNameFilterDetails);
    }
};

ZvViewHost* g_viewHost = nullptr;

} // namespace

ZvViewHost* viewHost()
{
    // Built on the first call and kept until the program ends, so the returned pointer is not null
    // and must not be deleted.
    static MainWindowHost fallback;
    return g_viewHost ? g_viewHost : &fallback;
}

// The pointer is stored without taking ownership, so the host must outlive its use; null brings
// the fallback back.
void setViewHost(ZvViewHost* host) { g_viewHost = host; }

// messageBox passes the views' flags to ZvMessageBox unconverted, so a value changed on one side
// must stop the build.
static_assert(ZV_BTN_CONTINUE == ZvMsgConvert && ZV_BTN_RESTORE == ZvMsgRestore && ZV_BTN_CANCEL == ZvMsgCancel
                  && ZV_BTN_OK == ZvMsgOk,
              "the views' button flags are the message box's");
