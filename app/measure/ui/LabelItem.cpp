// The label choice: entry 0 "None", 1 "All support", then one entry per
// supported label item from the highest bit down.
#include "app/measure/ui/LabelItem.h"

#include "app/shell/UiStrings.h"

namespace {

// The label item bits in the order of their entries.
constexpr uint32_t kOrder[] = {0x100, 0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

QString entryText(uint32_t bit)
{
    const auto ui = [](const char* id) { return stringForId(g_uiStrings, id); };
    switch (bit) {
    case 0x100: return ui("ids_sheet5") + QStringLiteral(" & ") + ui("ids_width");
    case 0x80: return ui("ids_sheet3");
    case 0x40: return ui("ids_sheet9");
    case 0x20: return ui("ids_angle");
    case 0x10: return ui("ids_position");
    case 0x08: return ui("ids_sheet5");
    case 0x04: return ui("ids_labelaxis");
    case 0x02: return ui("ids_sheet4");
    default: return ui("ids_perimeter");
    }
}

} // namespace

LabelItem::LabelItem(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    // The size follows the entries a shape offers, so its table column can show them.
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    addItem(QStringLiteral("None"));
    setCurrentIndex(0);
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, &LabelItem::onCurrentIndexChanged);
}

void LabelItem::setAvailableMask(uint32_t mask)
{
    if (mask == 0 || mask == m_available)
        return;
    const QSignalBlocker block(this);
    while (count() > 1)
        removeItem(count() - 1);
    addItem(QStringLiteral("All support"));
    m_available = mask;
    for (uint32_t bit : kOrder)
        if (mask & bit)
            addItem(entryText(bit));
    // The entries changed under the shown mask: show it again.
    setCurrentIndex(entryFor(m_shown));
}

int LabelItem::entryFor(uint32_t mask) const
{
    if (mask == 0)
        return 0;
    if (mask == m_available)
        return 1;
    // The first available bit that is also shown picks its entry; a mask
    // sharing no bit with the available ones picks none.
    int entry = 2;
    for (uint32_t bit : kOrder) {
        if (!(m_available & bit))
            continue;
        if (mask & bit)
            return entry;
        ++entry;
    }
    return -1;
}

void LabelItem::setShownMask(uint32_t mask)
{
    if (mask == m_shown)
        return;
    m_shown = mask;
    setCurrentIndex(entryFor(mask));
}

void LabelItem::onCurrentIndexChanged(int index)
{
    if (index == 0) {
        m_shown = 0;
    } else if (index == 1) {
        m_shown = m_available;
    } else if (index >= 2) {
        int k = index - 1;
        for (uint32_t bit : kOrder)
            if ((m_available & bit) && --k == 0) {
                m_shown = bit;
                break;
            }
    }
    emit labelStatesDidChange();
}
