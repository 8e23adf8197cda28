// The least of the calibration page the preferences dialog holds.
#include "app/measure/ZvCalibManagerPanel.h"

#include "app/shell/UiStrings.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// Builds a read-only table of name and resolution with one selectable row. The buttons change
// m_calibrations and then redraw the table from it, so the list is the data and the table just its
// picture.
ZvCalibManagerPanel::ZvCalibManagerPanel(QWidget* parent) : QWidget(parent), m_table(new QTableWidget(0, 2, this))
{
    m_table->setHorizontalHeaderLabels({stringForId(g_uiStrings, "ids_name"), stringForId(g_uiStrings, "ids_res")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(20);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    auto* del = new QPushButton(stringForId(g_uiStrings, "ids_del"), this);
    auto* clear = new QPushButton(stringForId(g_uiStrings, "IDD_MAG.cla"), this);
    connect(del, &QPushButton::clicked, this, &ZvCalibManagerPanel::onDeleteClicked);
    connect(clear, &QPushButton::clicked, this, &ZvCalibManagerPanel::onClearClicked);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(del);
    buttons->addWidget(clear);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addLayout(buttons);
}

// Replaces the page's copy, dropping edits made so far.
void ZvCalibManagerPanel::setCalibrations(const QList<Calibration>& calibrations)
{
    m_calibrations = calibrations;
    refill();
}

void ZvCalibManagerPanel::onDeleteClicked()
{
    // The current row is -1 when there is none. Otherwise it serves directly as list index, which
    // holds because refill() writes the entries in list order.
    const int row = m_table->currentRow();
    if (row < 0 || row >= m_calibrations.size())
        return;
    m_calibrations.removeAt(row);
    refill();
}

void ZvCalibManagerPanel::onClearClicked()
{
    m_calibrations.clear();
    refill();
}

// Must follow each change to m_calibrations, or the row numbers no longer match the list.
void ZvCalibManagerPanel::refill()
{
    // Rows beyond the new count are removed together with their items.
    m_table->setRowCount(m_calibrations.size());
    for (int i = 0; i < m_calibrations.size(); ++i) {
        const Calibration& c = m_calibrations[i];
        for (int column = 0; column < 2; ++column) {
            // Rounding to two decimals affects the display alone: 1234.567 reads 1234.57, while
            // the list keeps the full value.
            auto* item = new QTableWidgetItem(column == 0 ? c.magnification : QString::number(c.resolution, 'f', 2));
            item->setTextAlignment(Qt::AlignCenter);
            // The table takes ownership of the item and deletes the one it replaces.
            m_table->setItem(i, column, item);
        }
    }
}
