#include "app/view/ViewHost.h"

#include "app/shell/MainWindow.h"
#include "app/shell/UiStrings.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Backed by the main window's settings; automatic names come once the main
// window makes them.
class MainWindowHost final : public ZvViewHost {
public:
    QWidget* dialogParent() override { return g_mainWindow; }
    QString quickSaveFileName(int) override { return {}; }
    double currentResolution() override { return 0.0; }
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
        static const struct {
            int flag;
            const char* id;
        } kinds[] = {{ZV_BTN_CONTINUE, "IDD_SFT.con"}, {ZV_BTN_RESTORE, "IDD_SFT.res"},
                     {ZV_BTN_CANCEL, "ids_cancel"}, {ZV_BTN_OK, "ids_ok"}};
        QMessageBox box(parent);
        box.setTextFormat(Qt::RichText);
        box.setText(text);
        QList<QPair<QAbstractButton*, int>> made;
        for (const auto& k : kinds) {
            if (!(buttons & k.flag))
                continue;
            auto* b = box.addButton(stringForId(g_uiStrings, k.id), QMessageBox::AcceptRole);
            made.append({b, k.flag});
            if (k.flag == defaultButton)
                box.setDefaultButton(b);
        }
        box.exec();
        for (const auto& [button, flag] : made)
            if (box.clickedButton() == button)
                return flag;
        return ZV_BTN_CANCEL;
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
    static MainWindowHost fallback;
    return g_viewHost ? g_viewHost : &fallback;
}

void setViewHost(ZvViewHost* host) { g_viewHost = host; }
