// The side dock bar. Panel actions are inserted before an invisible anchor,
// so the show button and its separator stay at the top.
#include "app/panels/ZvDockBar.h"

#include "app/panels/ZvPanel.h"
#include "app/shell/AppGlobals.h"

#include <QAction>
#include <QActionGroup>
#include <QVBoxLayout>

ZvDockBar::ZvDockBar(QWidget* parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("dockBar"));
    m_group = new QActionGroup(this);
    m_group->setExclusive(true);
    connect(m_group, &QActionGroup::triggered, this, &ZvDockBar::onActionTriggered);
    setIconSize(QSize(dpiScale(20), dpiScale(20)));
    setFloatable(false);
    setMovable(false);
    setAllowedAreas(Qt::LeftToolBarArea);
    setOrientation(Qt::Vertical);
    m_showAction = new QAction(QIcon(QStringLiteral(":/images/show.png")), QString(), this);
    connect(m_showAction, &QAction::triggered, this, &ZvDockBar::onHide);
    addAction(m_showAction);
    addSeparator();
    m_anchor = addAction(QString());
    m_anchor->setVisible(false);
    container = new QWidget(parent);
    m_holderLayout = new QVBoxLayout(container);
    m_holderLayout->setSizeConstraint(QLayout::SetFixedSize);
    m_holderLayout->setContentsMargins(1, 1, 1, 1);
    container->hide();
    setStyleSheet(QStringLiteral(";border-bottom: none;"));
}

QList<QAction*> ZvDockBar::panelActions() const { return m_group->actions(); }

void ZvDockBar::addPanel(ZvPanel* panel)
{
    if (!panel)
        return;
    QIcon icon;
    icon.addFile(panel->iconPath, QSize(), QIcon::Normal, QIcon::Off);
    auto* action = new QAction(icon, panel->title(), m_group);
    action->setCheckable(true);
    action->setChecked(false);
    m_panels.append(panel);
    insertAction(m_anchor, action);
}

void ZvDockBar::clearPanels()
{
    container->hide();
    // Each rebuild makes new actions: the old ones go, or every camera opened would leave a set behind.
    for (QAction* a : m_group->actions()) {
        m_group->removeAction(a);
        removeAction(a);
        a->deleteLater();
    }
    m_panels.clear();
    currentPanel = nullptr;
}

void ZvDockBar::onActionTriggered(QAction* a)
{
    const int i = m_group->actions().indexOf(a);
    if (i < 0 || i >= m_panels.size())
        return;
    for (ZvPanel* p : m_panels)
        p->hide();
    a->setChecked(false);
    container->hide();
    ZvPanel* panel = m_panels[i];
    if (panel != currentPanel) {
        a->setChecked(true);
        container->show();
        // The holder shows one panel: the one shown before leaves its layout.
        while (QLayoutItem* item = m_holderLayout->takeAt(0))
            delete item;
        m_holderLayout->addWidget(panel, 0);
        panel->show();
        container->adjustSize();
        // Beside the button, but never past the bar's bottom edge.
        int y = actionGeometry(a).top();
        if (y + container->height() > height())
            y = height() - container->height();
        container->move(mapTo(parentWidget() ? parentWidget() : this, QPoint(width() + 2, y)));
        container->raise();
        currentPanel = panel;
    } else {
        currentPanel = nullptr;
    }
    // The histogram feed follows the histogram panel's visibility.
    if (panel->metaObject()->indexOfSignal("histPanelHideStatusChanged(int)") >= 0)
        QMetaObject::invokeMethod(panel, "histPanelHideStatusChanged", Qt::DirectConnection, Q_ARG(int, 9));
}

void ZvDockBar::onHide()
{
    for (QAction* a : m_group->actions())
        a->setChecked(false);
    hide();
    currentPanel = nullptr;
    emit sideBarHidden(false);
}
