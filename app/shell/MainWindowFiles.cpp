// The main window's file commands: open an image (with its measurement
// layer) into a tab, save the current view, the About box.
#include "app/shell/MainWindow.h"

#include "app/shell/Branding.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/ZvMessageBox.h"
#include "app/shell/ZvTabWidget.h"
#include "app/view/ImageFiles.h"
#include "app/view/ZvImageView.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>

namespace {

// Opening a file adds its tab through the window.
struct WindowTabs final : ZvImageTabs {
    MainWindow& w;
    explicit WindowTabs(MainWindow& window) : w(window) {}
    bool selectTabByTitle(const QString& title) override { return w.selectTabByTitle(title); }
    ZvImageView* createImageView(int kind) override { return w.createImageView(kind); }
    void addViewTab(ZvView* view, const QString& name, int width, int height, double resolution,
                    bool makeCurrent) override
    {
        w.addViewTab(view, name, width, height, resolution, makeCurrent);
    }
};

} // namespace

void MainWindow::onOpenImage()
{
    if (!QDir(defaultWorkDir).exists())
        defaultWorkDir = QDir::homePath();
    const QString path = QFileDialog::getOpenFileName(nullptr, QString(), defaultWorkDir,
                                                      QStringLiteral("*.bmp *.png *.jpg *.jpeg *.tif *.tiff *.fits"));
    onShowImage(QFileInfo(path));
}

void MainWindow::onShowImage(QFileInfo fileinfo)
{
    // An empty QFileInfo has an empty path: nothing is opened.
    WindowTabs tabs(*this);
    showImageFile(fileinfo.filePath(), tabs);
}

void MainWindow::onSaveImage() { saveCurrentView(false); }
void MainWindow::onSaveImageAs() { saveCurrentView(true); }

void MainWindow::saveCurrentView(bool askPath)
{
    auto* view = qobject_cast<ZvView*>(tabWidget->currentWidget());
    if (!view)
        return;
    const QString path = view->saveImage(false, measureWithLayer, askPath);
    if (path.isEmpty() || view->viewType() == VIEW_LIVE)
        return;
    tabWidget->setTabText(tabWidget->currentIndex(), path);
    refreshSaveActions();
}

void MainWindow::onOpenAbout() { askUser(this, aboutText(QString::fromUtf8(brandWebAddress())), ZvMsgOk, ZvMsgOk); }

void MainWindow::onHistImageChanged(QImage& img)
{
    if (auto* still = qobject_cast<ZvImageView*>(curView))
        still->setImage(img);
}
