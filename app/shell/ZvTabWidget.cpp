/*
 * Tab close buttons, left double-clicks and the tab menu all lead to closeView, which lets the
 * view save or refuse, then removes and deletes it. Single closes ask through closeWidgetAt; bulk
 * closes run closeAllViews, where one to-all answer settles the remaining views. The star in a
 * title is display only: whether to ask is decided by the view's own isModified.
 */
#include "app/shell/ZvTabWidget.h"

#include "app/shell/MessagePrompt.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"
#include "app/view/ZvView.h"

#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>

namespace {
const QString kMark = QStringLiteral("*");
}

ZvTabWidget::ZvTabWidget(QWidget* parent) : QTabWidget(parent)
{
    setTabsClosable(true);
    setStyleSheet(QStringLiteral("QStackedWidget{background-color:rgb(171,171,171);border:none;}"));
    tabBar()->setUsesScrollButtons(true);
    tabBar()->installEventFilter(this);
    connect(this, &QTabWidget::tabCloseRequested, this, &ZvTabWidget::closeWidgetAt);

    m_menu = new QMenu(tabBar());
    connect(m_menu->addAction(stringForId(g_uiStrings, "nccls")), &QAction::triggered, this, &ZvTabWidget::onCloseAct);
    connect(m_menu->addAction(stringForId(g_uiStrings, "nccla")), &QAction::triggered, this,
            &ZvTabWidget::onCloseOtherAct);
    tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tabBar(), &QWidget::customContextMenuRequested, this, [this] { m_menu->popup(QCursor::pos()); });
}

int ZvTabWidget::ask(int buttons)
{
    const QString& text = stringForId(g_uiStrings, "IDD_PROMTSAVE.com");
    return askUser(this, text, buttons, ZvMsgYes);
}

// index must hold a ZvView; both callers check that before calling.
bool ZvTabWidget::closeView(int index, bool save)
{
    auto* view = qobject_cast<ZvView*>(widget(index));
    // A view whose save failed or was cancelled keeps its tab, so no image is lost.
    if (!view->closeView(save))
        return false;
    // Removing a tab does not delete its page, hence the explicit delete; the index is looked up
    // afresh in case tabs moved during the save.
    removeTab(indexOf(view));
    delete view;
    return true;
}

bool ZvTabWidget::closeWidgetAt(int index)
{
    auto* view = qobject_cast<ZvView*>(widget(index));
    if (!view)
        return true;
    bool save = false;
    if (view->isModified()) {
        const int answer = ask(ZvMsgYes | ZvMsgNo | ZvMsgCancel);
        if (answer == ZvMsgCancel || answer == 64)
            return false;
        save = answer == ZvMsgYes;
    }
    return closeView(index, save);
}

bool ZvTabWidget::closeAllViews(int except)
{
    // Stays 0 until a to-all answer arrives; from then on no view is asked about, and save follows
    // that answer.
    int standing = 0;
    // Counting down keeps the lower indexes valid as tabs vanish: with except 1 of 4 tabs, 3, 2
    // and 0 are closed and tab 1 has not shifted when it is compared.
    for (int i = count() - 1; i >= 0; --i) {
        if (i == except || !qobject_cast<ZvView*>(widget(i)))
            continue;
        bool save = standing == ZvMsgYesToAll;
        if (standing == 0 && qobject_cast<ZvView*>(widget(i))->isModified()) {
            // Tab 0 comes last, so a to-all answer would have nothing left to apply to.
            const int buttons = i > 0 ? (ZvMsgYes | ZvMsgNo | ZvMsgYesToAll | ZvMsgNoToAll | ZvMsgCancel)
                                      : (ZvMsgYes | ZvMsgNo | ZvMsgCancel);
            const int answer = ask(buttons);
            if (answer == ZvMsgCancel || answer == 64 || answer == 0)
                return false;
            if (answer == ZvMsgYesToAll || answer == ZvMsgNoToAll)
                standing = answer;
            save = answer == ZvMsgYes || answer == ZvMsgYesToAll;
        }
        if (!closeView(i, save))
            return false;
    }
    return true;
}

void ZvTabWidget::onCloseAct() { closeWidgetAt(currentIndex()); }
void ZvTabWidget::onCloseOtherAct() { closeAllViews(currentIndex()); }

bool ZvTabWidget::eventFilter(QObject* object, QEvent* event)
{
    if (object == tabBar() && event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // tabAt gives -1 beside the tabs; widget(-1) is null, so closeWidgetAt then does
            // nothing.
            closeWidgetAt(tabBar()->tabAt(mouse->localPos().toPoint()));
            return true;
        }
    }
    return QTabWidget::eventFilter(object, event);
}

void ZvTabWidget::setCurrentTabModified(bool modified) { setTabModified(currentIndex(), modified); }

void ZvTabWidget::setTabModified(int index, bool modified)
{
    if (index < 0 || index >= count())
        return;
    QString title = tabText(index);
    if (title.isEmpty())
        return;
    if (modified) {
        // Repeated calls keep a single star: a.png becomes a.png* and stays so.
        if (!title.endsWith(kMark))
            title += kMark;
    } else {
        title.remove(kMark);
    }
    setTabText(index, title);
}
