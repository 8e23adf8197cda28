// Images of a multi-trigger sequence: shown in the live view, opened as tabs,
// or saved under the trigger dialog's save rules.
#include "app/shell/MainWindow.h"

#include "app/panels/ZvCtrlPanel.h"
#include "app/panels/ZvTriggerOptionDlg.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"
#include "app/shell/ZvSavePanel.h"
#include "app/shell/ZvStatusBarItem.h"
#include "app/shell/ZvTabWidget.h"
#include "app/view/ImageFiles.h"
#include "app/view/ZvImageView.h"
#include "app/view/ZvVideoView.h"

void MainWindow::onMultiTrigger(QImage img)
{
    if (curView && curView->viewType() == VIEW_LIVE && ctrlPanel)
        fpsLabel->setInfo(ctrlPanel->cameraStatusText());

    switch (triggerShowMode) {
    case 0: // in the live view until the next live frame replaces it
        for (int i = 0; i < tabWidget->count(); ++i) {
            if (auto* live = qobject_cast<ZvVideoView*>(tabWidget->widget(i))) {
                live->setImage(img);
                break;
            }
        }
        break;
    case 1: { // a tab of its own
        auto* view = new ZvImageView(true, tabWidget);
        addViewTab(view, QString(), img.width(), img.height(), 0, true);
        view->setImage(img);
        break;
    }
    case 2: { // a file by the trigger dialog's save rules
        const QString built = triggerDlg ? triggerDlg->savePanel()->buildFileName(false) : QString();
        // An empty name has already been reported ("Failed to make path").
        if (saveTriggeredImage(img, built).isEmpty() && !built.isEmpty())
            askUser(this, fillUiText(stringForId(g_uiStrings, "ids_savefilefail2"), {built}), ZvMsgOk, ZvMsgOk);
        break;
    }
    default:
        break;
    }
}
