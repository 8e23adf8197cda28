// Property cells: build the inner editor of the kind and pass values in and out.
#include "app/measure/ui/ZvMeasureItem.h"

#include "app/measure/ui/FieldItems.h"
#include "app/measure/ui/LabelItem.h"
#include "app/measure/ui/PenItems.h"
#include "app/measure/ui/ToggleItems.h"

#include <QHBoxLayout>

// Builds one editor for the given kind and funnels that editor's own change signal into
// contentChanged, so an owner handles all cells alike. The kind is fixed for life, and the setters
// and getters test it before they cast the inner widget, so a call meant for another kind does
// nothing. Editable and locked are two separate states, passed on to the editor in a way that
// depends on the kind.
ZvMeasureItem::ZvMeasureItem(int kind, QWidget* parent) : QWidget(parent), m_kind(kind)
{
    switch (kind) {
    case 0: {
        auto* w = new VisibleItem;
        connect(w, &CButtonItem::buttonStateDidChange, this, &ZvMeasureItem::contentChanged);
        m_inner = w;
        break;
    }
    case 1: {
        auto* w = new LockItem;
        connect(w, &CButtonItem::buttonStateDidChange, this, &ZvMeasureItem::contentChanged);
        m_inner = w;
        break;
    }
    case 2: {
        auto* w = new LabelItem;
        connect(w, &LabelItem::labelStatesDidChange, this, &ZvMeasureItem::contentChanged);
        m_inner = w;
        break;
    }
    case 3: {
        auto* w = new PenWidthItem(0);
        connect(w, &PenWidthItem::penWidthDidChange, this, &ZvMeasureItem::contentChanged);
        m_inner = w;
        break;
    }
    case 4: {
        auto* w = new PenColorItem(QColor(Qt::red));
        connect(w, &PenColorItem::penColorDidChange, this, &ZvMeasureItem::contentChanged);
        m_inner = w;
        break;
    }
    case 5: {
        auto* w = new PenStyleItem(0);
        connect(w, &PenStyleItem::penStyleDidChange, this, &ZvMeasureItem::contentChanged);
        m_inner = w;
        break;
    }
    case 6:
    case 7:
    case 8: {
        auto* w = new InfoBaseItem(kind);
        connect(w, &InfoBaseItem::contentDidChange, this, &ZvMeasureItem::contentChanged);
        m_inner = w;
        break;
    }
    // Kind 9 ends up here, and so would any number outside 0 to 8. Such a cell would show a point
    // editor, but setPoint and getPoint act only for 9.
    default: {
        auto* w = new InfoPointItem;
        connect(w, &InfoPointItem::pointChannged, this, &ZvMeasureItem::contentChanged);
        m_inner = w;
        break;
    }
    }
    setMinimumWidth(minimumWidthOf(kind));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the cell the editor's parent, so the editor is deleted with it.
    layout->addWidget(m_inner);
}

// The tests run upward and rely on the order of the kinds: kind 4 fails the first, passes the
// second and gets 90; kind 9 falls through to 140.
int ZvMeasureItem::minimumWidthOf(int kind)
{
    if (kind <= 1)
        return 60;
    if (kind <= 5)
        return 90;
    if (kind <= 8)
        return 100;
    return 140;
}

void ZvMeasureItem::setChecked(bool on)
{
    // Both toggle editors are CButtonItems, so one cast serves kinds 0 and 1 and gives null for
    // the others.
    if (auto* w = qobject_cast<CButtonItem*>(m_inner))
        w->setState(on);
}

void ZvMeasureItem::getChecked(bool& on) const
{
    if (auto* w = qobject_cast<CButtonItem*>(m_inner))
        on = w->state();
}

void ZvMeasureItem::setText(const QString& text)
{
    // The static cast is right only because the constructor builds an InfoBaseItem for these
    // kinds; the two places must change together. The same holds for the other casts that follow a
    // kind test.
    if (m_kind == 6 || m_kind == 7)
        static_cast<InfoBaseItem*>(m_inner)->setText(text);
}

void ZvMeasureItem::getText(QString& text) const
{
    if (m_kind == 6 || m_kind == 7)
        text = static_cast<InfoBaseItem*>(m_inner)->text();
}

void ZvMeasureItem::setValue(double value)
{
    if (m_kind == 8)
        static_cast<InfoBaseItem*>(m_inner)->setValue(value);
}

void ZvMeasureItem::getValue(double& value) const
{
    if (m_kind == 8)
        value = static_cast<InfoBaseItem*>(m_inner)->value();
}

void ZvMeasureItem::setPoint(const QPointF& point)
{
    if (m_kind == 9)
        static_cast<InfoPointItem*>(m_inner)->setPoint(point);
}

void ZvMeasureItem::getPoint(QPointF& point) const
{
    if (m_kind == 9)
        point = static_cast<InfoPointItem*>(m_inner)->point();
}

void ZvMeasureItem::setAvailableLabelMask(uint32_t mask)
{
    if (m_kind == 2)
        static_cast<LabelItem*>(m_inner)->setAvailableMask(mask);
}

void ZvMeasureItem::setShownLabelMask(uint32_t mask)
{
    if (m_kind == 2)
        static_cast<LabelItem*>(m_inner)->setShownMask(mask);
}

void ZvMeasureItem::getShownLabelMask(uint32_t& mask) const
{
    if (m_kind == 2)
        mask = static_cast<LabelItem*>(m_inner)->shownMask();
}

void ZvMeasureItem::setPenWidth(int width)
{
    if (m_kind != 3)
        return;
    auto* w = static_cast<PenWidthItem*>(m_inner);
    // A wider pen (from a file or the stored defaults) is kept, not cut to the list's end.
    if (width > w->maximum())
        w->setMaximum(width);
    // Must come after the maximum is raised. With a list ending at 10, a width of 12 moves the end
    // to 12, where it stays for later, smaller widths.
    w->setValue(width);
}

void ZvMeasureItem::getPenWidth(int& width) const
{
    if (m_kind == 3)
        width = static_cast<PenWidthItem*>(m_inner)->value();
}

void ZvMeasureItem::setPenColor(const QColor& colour)
{
    if (m_kind == 4)
        static_cast<PenColorItem*>(m_inner)->setColor(colour);
}

void ZvMeasureItem::getPenColor(QColor& colour) const
{
    if (m_kind == 4)
        colour = static_cast<PenColorItem*>(m_inner)->color();
}

void ZvMeasureItem::setPenStyle(int style)
{
    if (m_kind == 5)
        static_cast<PenStyleItem*>(m_inner)->setCurrentIndex(style);
}

void ZvMeasureItem::getPenStyle(int& style) const
{
    if (m_kind == 5)
        style = static_cast<PenStyleItem*>(m_inner)->currentIndex();
}

// Up to kind 5 this switches the same enabled state as setLocked, so the later call wins:
// setEditable(true) and then setLocked(true) leaves the editor disabled. The field kinds are told
// both states separately.
void ZvMeasureItem::setEditable(bool on)
{
    m_editable = on;
    if (m_kind <= 5) {
        m_inner->setEnabled(on);
    } else if (m_kind <= 8) {
        static_cast<InfoBaseItem*>(m_inner)->setEditable(on);
    } else {
        auto* p = static_cast<InfoPointItem*>(m_inner);
        p->xField()->setEditable(on);
        p->yField()->setEditable(on);
    }
}

void ZvMeasureItem::setLocked(bool on)
{
    m_locked = on;
    if (m_kind == 1)
        return; // the lock toggle stays usable, so a locked shape can be unlocked
    if (m_kind <= 5) {
        m_inner->setEnabled(!on);
    } else if (m_kind <= 8) {
        static_cast<InfoBaseItem*>(m_inner)->setLocked(on);
    } else {
        // A point has two fields, which are locked together.
        auto* p = static_cast<InfoPointItem*>(m_inner);
        p->xField()->setLocked(on);
        p->yField()->setLocked(on);
    }
}

// Only text, number and point cells have a field to open; the call does nothing for toggles, label
// and pen cells.
void ZvMeasureItem::beginEditAt(int x)
{
    if (m_kind >= 6 && m_kind <= 8) {
        static_cast<InfoBaseItem*>(m_inner)->startEdit(true);
    } else if (m_kind == 9) {
        // The left half opens x and the right half y: in an editor 140 wide, 69 opens x and 70
        // opens y. The cell has no margins, so x needs no shift.
        auto* p = static_cast<InfoPointItem*>(m_inner);
        (x < p->width() / 2 ? p->xField() : p->yField())->startEdit(true);
    }
}
