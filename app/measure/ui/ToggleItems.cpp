// Visibility and lock toggles: a click inverts the state and reports it.
#include "app/measure/ui/ToggleItems.h"

#include <QIcon>

// Keeps one boolean per button and a picture that follows it. A click goes through the virtual
// setState, so the subclass swaps its icon as the value changes, and the signal comes last so that
// receivers read the new state. Calling setState from code emits nothing.
CButtonItem::CButtonItem(int state, QWidget* parent) : QPushButton(parent), m_state(state != 0)
{
    setFlat(true);
    setStyleSheet(QStringLiteral("background-color:transparent"));
    connect(this, &QPushButton::clicked, this, &CButtonItem::onClicked);
}

void CButtonItem::onClicked()
{
    setState(!m_state);
    emit buttonStateDidChange();
}

// The base constructor stores the value but sets no icon, hence the extra call.
VisibleItem::VisibleItem(QWidget* parent) : CButtonItem(1, parent) { VisibleItem::setState(true); }

void VisibleItem::setState(const bool& on)
{
    setIcon(QIcon(on ? QStringLiteral(":/images/visible.png") : QStringLiteral(":/images/unvisible.png")));
    CButtonItem::setState(on);
}

LockItem::LockItem(QWidget* parent) : CButtonItem(0, parent) { LockItem::setState(false); }

void LockItem::setState(const bool& on)
{
    setIcon(QIcon(on ? QStringLiteral(":/images/lock.png") : QStringLiteral(":/images/unlock.png")));
    CButtonItem::setState(on);
}
