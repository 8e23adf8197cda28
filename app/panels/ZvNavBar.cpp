/*
 * Builds a panel's header bar and turns a mouse release on it into switchHideStatus, which ZvPanel
 * connects to its collapse handler. The bar is the event filter for itself, the title button and
 * the collapse button, so one function sees the events of all three. The hidden flag ties the rest
 * together: setHideStatus stores it, strips or restores the icon and rebuilds the row, and the
 * filter ignores events while it is set.
 */
#include "app/panels/ZvNavBar.h"

#include "app/shell/AppGlobals.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>

ZvToolButton::ZvToolButton(const QIcon& icon, const QString& text, QToolBar* parent)
    : QToolButton(parent), m_icon(icon)
{
    setFixedWidth(300);
    setIcon(icon);
    setText(text);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setEnabled(false);
}

void ZvToolButton::setIconHidden(bool hidden) { setIcon(hidden ? QIcon() : m_icon); }

ZvNavBar::ZvNavBar(const QIcon& icon, const QString& title, QWidget* parent) : QToolBar(parent)
{
    initBar(icon, title);
    setMouseTracking(true);
    installEventFilter(this);
}

void ZvNavBar::initBar(QIcon icon, QString label)
{
    m_layout = new QHBoxLayout;
    m_layout->setContentsMargins(0, 0, 0, 0);
    titleButton = new ZvToolButton(icon, label, this);
    titleButton->installEventFilter(this);
    collapseButton = new QPushButton;
    collapseButton->setIcon(QIcon(QStringLiteral(":/images/collapse.png")));
    collapseButton->setFlat(true);
    collapseButton->setStyleSheet(QStringLiteral(
        "QPushButton{border:0px;background-color: qlineargradient(spread:reflect, x1:0, y1:0, x2:0, y2:1, "
        "stop:0 rgba(90, 90, 90, 0), stop:1 rgba(50, 50, 50, 0));}"));
    collapseButton->installEventFilter(this);
    m_container = new QWidget;
    // Filled while the layout has no widget yet; setLayout below then makes the container the
    // parent of the buttons in it.
    relayout(false);
    m_container->setLayout(m_layout);
    addWidget(m_container);
    setFixedHeight(dpiScale(28));
    setAutoFillBackground(true);
}

void ZvNavBar::setHideStatus(bool h)
{
    hidden = h;
    titleButton->setIconHidden(h);
    collapseButton->setVisible(!h);
    relayout(h);
}

// Flips the bar's own flag, so it agrees with the panel's only while both are changed together.
void ZvNavBar::toggleHideStatus() { setHideStatus(!hidden); }

void ZvNavBar::setCollapsedIcon(bool collapsed)
{
    collapseButton->setIcon(
        QIcon(collapsed ? QStringLiteral(":/images/expansion.png") : QStringLiteral(":/images/collapse.png")));
}

void ZvNavBar::relayout(bool h)
{
    // The widgets stay; only the items that place them go.
    while (QLayoutItem* item = m_layout->takeAt(0))
        delete item;
    if (!h) {
        m_layout->addWidget(titleButton, 0, Qt::AlignLeft | Qt::AlignVCenter);
        m_layout->addStretch();
        m_layout->addWidget(collapseButton, 0, Qt::AlignRight | Qt::AlignVCenter);
    } else {
        // A stretch on both sides centres the title; the collapse button gets no item here and
        // setHideStatus hides it.
        m_layout->addStretch();
        m_layout->addWidget(titleButton, 0, Qt::AlignLeft | Qt::AlignVCenter);
        m_layout->addStretch();
    }
}

bool ZvNavBar::eventFilter(QObject* watched, QEvent* event)
{
    if (hidden)
        return false;
    const bool ours = watched == this || watched == titleButton || watched == collapseButton;
    if (ours && event->type() == QEvent::MouseButtonRelease)
        emit switchHideStatus();
    if (watched == this) {
        if (event->type() == QEvent::Enter)
            QApplication::setOverrideCursor(Qt::PointingHandCursor);
        else if (event->type() == QEvent::Leave)
            QApplication::restoreOverrideCursor();
    }
    // Passing the event on keeps the widgets' normal handling, such as the collapse button's
    // pressed state.
    return false;
}
