/*
 * Shows the found cameras as lines of clickable text and turns a click into a signal carrying the
 * whole entry. Adding a camera extends the entry list and the label list together, so one position
 * is valid in both. A label keeps that position and sends it back when pressed, and the panel
 * looks the entry up. The layout made in initUi has to exist before cameras are added or cleared.
 */
#include "app/panels/ZvCamListPanel.h"

#include "app/panels/ZvCtrlPanel.h"
#include "app/shell/UiStrings.h"

#include <QFrame>
#include <QGroupBox>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// Takes every item out of the layout with its widgets and nested layouts.
void clearLayout(QLayout* layout)
{
    // takeAt hands the item over to this loop and returns null once the layout is empty, which
    // ends it.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QLayout* inner = item->layout())
            clearLayout(inner);
        // Later, not now: a label may be inside its own click handler when
        // a re-listing runs from a message box opened by that click.
        if (QWidget* w = item->widget()) {
            // Hidden at once, since the deferred deletion would otherwise leave the old line
            // visible beside the new ones.
            w->hide();
            w->deleteLater();
        }
        // For a nested layout the item is the layout itself, so this deletes it; a widget is not
        // owned by its item and needs the deletion above.
        delete item;
    }
}

} // namespace

ZvLabel::ZvLabel(const QString& text, int clickable, int index, QWidget* parent)
    : QLabel(text, parent), m_clickable(clickable), m_index(index)
{
}

void ZvLabel::enterEvent(QEvent* event)
{
    if (m_clickable) {
        setStyleSheet(QStringLiteral("QLabel{color:rgb(0, 100, 255); text-decoration: underline}"));
        setCursor(Qt::PointingHandCursor);
    }
    QLabel::enterEvent(event);
}

void ZvLabel::leaveEvent(QEvent* event)
{
    if (m_clickable) {
        setStyleSheet(QStringLiteral("color:rgb(38, 38, 38);"));
        setCursor(Qt::ArrowCursor);
    }
    QLabel::leaveEvent(event);
}

void ZvLabel::mousePressEvent(QMouseEvent* event)
{
    if (m_clickable && event->button() == Qt::LeftButton)
        emit onCamClicked(m_index);
    QLabel::mousePressEvent(event);
}

ZvCamListPanel::ZvCamListPanel(ZvCtrlPanel* owner) : ZvPanel(nullptr), m_owner(owner)
{
    qRegisterMetaType<ZVCamList>("ZVCamList");
    setUp();
}

void ZvCamListPanel::initHeader() { makeHeader(QStringLiteral(":/images/camera.png"), "ids_cameralist", m_owner); }

void ZvCamListPanel::initUi()
{
    contentBox = new QGroupBox;
    m_listLayout = new QVBoxLayout(contentBox);
    // This is the line above the first entry; each camera then adds one below itself, so two
    // cameras give three separators.
    addSeparator();
}

void ZvCamListPanel::addSeparator()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    m_listLayout->addWidget(line);
}

void ZvCamListPanel::addCamera(const QString& name, int kind, int index)
{
    for (const ZVCamList& e : m_entries)
        if (e.kind == kind && e.name == name)
            return;
    m_entries.append({kind, name, index});
    // The kind doubles as the clickable flag, so the placeholder of kind 0 stays plain text. The
    // label gets the list position, not the device index: with two entries listed, the third gets
    // 2.
    auto* label = new ZvLabel(name, kind, int(m_entries.size()) - 1);
    m_labels.append(label);
    m_listLayout->addWidget(label);
    addSeparator();
    connect(label, &ZvLabel::onCamClicked, this, &ZvCamListPanel::onCamClicked);
}

void ZvCamListPanel::clear()
{
    clearLayout(m_listLayout);
    // These pointers refer to labels already due for deletion, so they are dropped along with the
    // layout's contents.
    m_labels.clear();
    addSeparator();
    m_entries.clear();
}

ZvLabel* ZvCamListPanel::label(int i) const { return i >= 0 && i < m_labels.size() ? m_labels[i] : nullptr; }

void ZvCamListPanel::onCamClicked(int position)
{
    if (position >= 0 && position < m_entries.size())
        emit camClicked(m_entries[position]);
}
