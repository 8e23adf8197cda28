// Text, number and point fields: edited in place (a line edit) or, for long
// texts, through the text dialog.
#include "app/measure/ui/FieldItems.h"

#include "app/measure/calibration/Calibration.h"
#include "app/measure/ui/TextEditDialog.h"

#include <QHBoxLayout>
#include <QLineEdit>

// Shows a text, number or point in a label and lets the user change it in place. startEdit(true)
// lays the line edit over the label, and editingFinished leads to startEdit(false), which stores
// the typed text and emits contentDidChange. The setters only store and redraw without emitting,
// so filling a field from code is not taken for an edit. InfoPointItem joins two number fields and
// turns their signals into one for the whole point.
InfoBaseItem::InfoBaseItem(int kind, QWidget* parent) : QLabel(parent), m_kind(kind), m_edit(new QLineEdit(this))
{
    setAlignment(Qt::AlignCenter);
    connect(m_edit, &QLineEdit::editingFinished, this, &InfoBaseItem::onEditingFinish);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_edit);
    m_edit->hide();
    m_edit->setReadOnly(true);
    showText();
}

void InfoBaseItem::showText()
{
    // A negative number shows as "--", while zero is a real value. For the other kinds "--"
    // replaces only a null text in a field that is not editable, so an empty editable field stays
    // blank.
    if (m_kind == 8) {
        QLabel::setText(m_value < 0 ? QStringLiteral("--") : twoDecimals(m_value));
        // A number is never cut: its cell and column grow to it.
        setMinimumWidth(fontMetrics().horizontalAdvance(QLabel::text()) + 2 * margin() + 2);
    } else
        QLabel::setText(!m_text.isNull() || m_editable ? m_text : QStringLiteral("--"));
}

void InfoBaseItem::setText(const QString& text)
{
    m_text = text;
    showText();
}

void InfoBaseItem::setValue(double value)
{
    m_value = value;
    showText();
}

void InfoBaseItem::setEditable(bool on)
{
    m_editable = on;
    // The placeholder for a null text depends on m_editable, so the label is rebuilt.
    showText();
}

void InfoBaseItem::startEdit(bool begin)
{
    if (!m_editable || m_locked)
        return;
    // The dialog completes the whole edit in this one call, so kind 7 does not use the line edit.
    if (m_kind == 7) {
        TextEditDialog dialog(QLabel::text(), this);
        if (dialog.exec() != QDialog::Accepted || dialog.text() == QLabel::text())
            return;
        setText(dialog.text());
        emit contentDidChange();
        return;
    }
    if (begin) {
        m_edit->show();
        m_edit->setReadOnly(false);
        m_edit->setText(QLabel::text());
        m_edit->selectAll();
        m_edit->setFocus(Qt::OtherFocusReason);
        return;
    }
    // editingFinished also comes when the hidden edit loses the focus again.
    if (m_edit->isHidden())
        return;
    m_edit->hide();
    m_edit->setReadOnly(true);
    const QString typed = m_edit->text();
    // The comparison is with the shown text, not with m_value, so leaving a number untouched keeps
    // any digits the label does not show.
    if (typed == QLabel::text())
        return;
    if (m_kind == 6) {
        setText(typed);
    } else {
        bool ok = false;
        const double v = parseTypedNumber(typed, &ok);
        // Input that does not parse leaves the previous value in place.
        if (ok)
            setValue(v);
    }
    emit contentDidChange();
}

void InfoBaseItem::onEditingFinish() { startEdit(false); }

InfoPointItem::InfoPointItem(QWidget* parent)
    : QWidget(parent), m_x(new InfoBaseItem(8)), m_y(new InfoBaseItem(8)), m_open(new QLabel(QStringLiteral("("))),
      m_comma(new QLabel(QStringLiteral(","))), m_close(new QLabel(QStringLiteral(")")))
{
    m_open->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_comma->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_close->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(m_x, &InfoBaseItem::contentDidChange, this, &InfoPointItem::onBaseContentChanged);
    connect(m_y, &InfoBaseItem::contentDidChange, this, &InfoPointItem::onBaseContentChanged);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(5, 0, 5, 0);
    layout->addWidget(m_open, 1);
    layout->addWidget(m_x, 4);
    layout->addWidget(m_comma, 0);
    layout->addWidget(m_y, 4);
    layout->addWidget(m_close, 1);
    setPoint(QPointF());
}

void InfoPointItem::setPoint(const QPointF& point)
{
    m_point = point;
    // Both coordinates must be zero to mean "no point": (0, 0) leaves just the x field, showing
    // "--" through -1.0, whereas (12.5, 0) is shown in full.
    const bool none = point.x() == 0 && point.y() == 0;
    for (QWidget* w : {static_cast<QWidget*>(m_open), static_cast<QWidget*>(m_comma), static_cast<QWidget*>(m_close),
                       static_cast<QWidget*>(m_y)})
        w->setVisible(!none);
    m_x->setValue(none ? -1.0 : point.x());
    if (!none)
        m_y->setValue(point.y());
}

void InfoPointItem::onBaseContentChanged()
{
    const QPointF p(m_x->value(), m_y->value());
    if (p.x() == 0 && p.y() == 0)
        return;
    // setPoint emits nothing, so refreshing both fields here does not call this slot again.
    setPoint(p);
    emit pointChannged();
}
