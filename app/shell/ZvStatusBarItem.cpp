/*
 * Sends the first and later texts through one slot that sets visibility and repaints at once;
 * double-clicks become a signal.
 */
#include "app/shell/ZvStatusBarItem.h"

ZvStatusBarItem::ZvStatusBarItem(const QString& text, QWidget* parent) : QLabel(parent)
{
    setContentsMargins(10, 0, 10, 0);
    setInfo(text);
}

void ZvStatusBarItem::setInfo(const QString& text)
{
    setVisible(!text.isEmpty());
    setText(text);
    repaint();
}

void ZvStatusBarItem::mouseDoubleClickEvent(QMouseEvent*) { emit itemDoubleClicked(); }
