/*
 * Three preference pages that each hold their own copy of a setting and save nothing themselves.
 * The language page maps radio buttons to g_languages by index, the column page keeps its states
 * in the check marks of the list, and the pen page pairs one editor per shape type with an entry
 * of m_properties. A pen edit travels from the editor's treeItemChanged to onTreeItemChanged,
 * which copies all three values into the matching entry.
 */
#include "app/shell/ZvSetPages.h"

#include "app/measure/ui/ZvMeasureItem.h"
#include "app/shell/MeasureTexts.h"
#include "app/shell/UiStrings.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

// ---- language ----------------------------------------------------------------

ZvLangPanel::ZvLangPanel(QWidget* parent) : QWidget(parent)
{
    auto* group = new QGroupBox(this);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->setContentsMargins(10, 5, 10, 5);
    for (const LanguageEntry& entry : g_languages) {
        const QString code = QString::fromLatin1(entry.code);
        // Only the "def" entry is translated; the other names come from the table and stay the
        // same whatever language is loaded.
        const QString text = code == QLatin1String("def") ? stringForId(g_uiStrings, "ids_default")
                                                           : QString::fromWCharArray(entry.name);
        auto* button = new QRadioButton(text, group);
        groupLayout->addWidget(button);
        // Appended in table order: setLanguage and language() use the position in m_buttons as the
        // index into g_languages.
        m_buttons.append(button);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->addWidget(new QLabel(stringForId(g_uiStrings, "ids_miscte"), this));
    layout->addWidget(group);
    layout->addStretch(1);
}

// An unknown code leaves the current choice as it is.
void ZvLangPanel::setLanguage(const QString& code)
{
    for (int i = 0; i < m_buttons.size(); ++i)
        if (code == QLatin1String(g_languages[i].code)) {
            m_buttons[i]->setChecked(true);
            return;
        }
}

// Empty when no button is checked, as before the first setLanguage or click.
QString ZvLangPanel::language() const
{
    for (int i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i]->isChecked())
            return QString::fromLatin1(g_languages[i].code);
    return QString();
}

// ---- result-table columns -------------------------------------------------------

ZvOptionPanel::ZvOptionPanel(QWidget* parent) : QWidget(parent), m_list(new QListWidget(this))
{
    m_list->setAlternatingRowColors(true);
    const QString fixed[] = {stringForId(g_uiStrings, "ids_layer0"), stringForId(g_uiStrings, "ids_lock"),
                             stringForId(g_uiStrings, "ids_type")};
    for (const QString& title : measureColumnTitles(true)) {
        auto* item = new QListWidgetItem(title, m_list);
        item->setCheckState(Qt::Checked);
        // The columns in fixed cannot be switched by the user: without ItemIsEnabled a row ignores
        // clicks. The other rows get ItemIsEnabled alone; lacking ItemIsUserCheckable, their mark
        // is not toggled by Qt itself, so onItemClicked toggles it once for a click anywhere on
        // the row.
        if (std::find(std::begin(fixed), std::end(fixed), title) != std::end(fixed))
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        else
            item->setFlags(Qt::ItemIsEnabled);
    }
    connect(m_list, &QListWidget::itemClicked, this, &ZvOptionPanel::onItemClicked);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(10);
    layout->addWidget(m_list);
}

void ZvOptionPanel::onItemClicked(QListWidgetItem* item)
{
    if (item && (item->flags() & Qt::ItemIsEnabled))
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

QList<bool> ZvOptionPanel::states() const
{
    QList<bool> out;
    for (int i = 0; i < m_list->count(); ++i)
        out.append(m_list->item(i)->checkState() == Qt::Checked);
    return out;
}

// The list must hold one value per column, in row order; another length is ignored and leaves the
// marks alone. Values are applied to the fixed columns too.
void ZvOptionPanel::setStates(const QList<bool>& states)
{
    if (states.size() != m_list->count())
        return;
    for (int i = 0; i < states.size(); ++i)
        m_list->item(i)->setCheckState(states[i] ? Qt::Checked : Qt::Unchecked);
}

// ---- default pens -----------------------------------------------------------------

PropTreeItem::PropTreeItem(int width, const QColor& colour, int style, QWidget* parent)
    : QWidget(parent), m_width(new ZvMeasureItem(3)), m_colour(new ZvMeasureItem(4)), m_style(new ZvMeasureItem(5))
{
    auto* group = new QGroupBox(this);
    auto* grid = new QGridLayout(group);
    grid->setSpacing(0);
    grid->setContentsMargins(5, 5, 5, 5);
    const char* labels[] = {"ids_linewidth", "ids_linecolor", "ids_linestyle"};
    ZvMeasureItem* editors[] = {m_width, m_colour, m_style};
    for (int r = 0; r < 3; ++r) {
        grid->addWidget(new QLabel(stringForId(g_uiStrings, labels[r]), group), r, 0);
        grid->addWidget(editors[r], r, 1);
    }
    setValues(width, colour, style);
    for (ZvMeasureItem* e : editors)
        connect(e, &ZvMeasureItem::contentChanged, this, &PropTreeItem::treeItemChanged);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(group);
}

void PropTreeItem::setValues(int width, const QColor& colour, int style)
{
    // Blocked so that loading values is not taken for an edit. A contentChanged emitted half-way
    // would make onTreeItemChanged store the editor's old colour and style in the entry being
    // loaded, the very entry that colour refers to when setProperties calls.
    const QSignalBlocker a(m_width), b(m_colour), c(m_style);
    m_width->setPenWidth(width);
    m_colour->setPenColor(colour);
    m_style->setPenStyle(style);
}

ZvShapeSetPanel::ZvShapeSetPanel(QWidget* parent) : QWidget(parent), m_tree(new QTreeWidget(this))
{
    m_tree->setHeaderHidden(true);
    // The row index equals the shape type, which row() and m_properties rely on. The single child
    // exists only to carry the editor widget, which the tree takes over.
    for (int i = 0; i < kShapeTypes; ++i) {
        auto* top = new QTreeWidgetItem(m_tree, QStringList(shapeFullTypeName(i)));
        auto* child = new QTreeWidgetItem(top);
        auto* editor = new PropTreeItem(0, QColor(Qt::red), 0);
        m_tree->setItemWidget(child, 0, editor);
        connect(editor, &PropTreeItem::treeItemChanged, this, &ZvShapeSetPanel::onTreeItemChanged);
    }
    m_tree->expandAll();
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(stringForId(g_uiStrings, "IDD_PROP.set"), this));
    auto* def = new QPushButton(stringForId(g_uiStrings, "ids_default"), this);
    head->addWidget(def);
    connect(def, &QPushButton::clicked, this, &ZvShapeSetPanel::onDefBtnClicked);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->addLayout(head);
    layout->addWidget(m_tree);
}

PropTreeItem* ZvShapeSetPanel::row(int type) const
{
    QTreeWidgetItem* top = m_tree->topLevelItem(type);
    return top ? qobject_cast<PropTreeItem*>(m_tree->itemWidget(top->child(0), 0)) : nullptr;
}

void ZvShapeSetPanel::setProperties(const QList<ShapeProperty>& properties)
{
    // A short list would leave rows without an entry to edit.
    if (properties.size() != kShapeTypes)
        return;
    m_properties = properties;
    for (int i = 0; i < kShapeTypes; ++i)
        row(i)->setValues(m_properties[i].width, m_properties[i].colour, m_properties[i].style);
}

// Builds a complete list even if setProperties was never called, so later edits have an entry to
// land in. setValues loads the editors silently, so the entries are stored here.
void ZvShapeSetPanel::onDefBtnClicked()
{
    m_properties.clear();
    for (int i = 0; i < kShapeTypes; ++i) {
        const QColor colour = defaultShapeColour(i);
        row(i)->setValues(0, colour, 0);
        ShapeProperty p;
        p.colour = colour;
        m_properties.append(p);
    }
}

// One slot serves all rows: sender() tells which editor changed, and comparing it with each row
// gives the shape type.
void ZvShapeSetPanel::onTreeItemChanged()
{
    auto* editor = qobject_cast<PropTreeItem*>(sender());
    if (!editor)
        return;
    int type = -1;
    for (int i = 0; i < kShapeTypes && type < 0; ++i)
        if (row(i) == editor)
            type = i;
    // Edits before the page was filled have no entry to land in.
    if (type < 0 || type >= m_properties.size())
        return;
    // Reads all three values, since the slot is not told which one changed.
    ShapeProperty p;
    editor->widthEditor()->getPenWidth(p.width);
    editor->styleEditor()->getPenStyle(p.style);
    editor->colourEditor()->getPenColor(p.colour);
    m_properties[type] = p;
}
