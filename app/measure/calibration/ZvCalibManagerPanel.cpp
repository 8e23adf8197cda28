// The calibration page of the preferences dialog.
#include "app/measure/calibration/ZvCalibManagerPanel.h"

#include "app/measure/calibration/ZvCalibEditDlg.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString& ui(const char* id) { return stringForId(g_uiStrings, id); }

} // namespace

// Table row i shows m_calibrations[i]. The slots rely on this match, so the list and the table
// have to change together.
ZvCalibManagerPanel::ZvCalibManagerPanel(QWidget* parent)
    : QWidget(parent), m_table(new QTableWidget(0, 2, this)), m_edit(new QPushButton(ui("ids_edit"), this)),
      m_delete(new QPushButton(ui("ids_del"), this)), m_clear(new QPushButton(ui("IDD_MAG.cla"), this))
{
    m_table->setHorizontalHeaderLabels({ui("ids_name"), ui("ids_res")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(20);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Edit and Delete wait for a click on an item, while Clear depends on whether the list has
    // entries.
    m_edit->setEnabled(false);
    m_delete->setEnabled(false);
    m_clear->setEnabled(false);
    connect(m_table, &QTableWidget::itemClicked, this, &ZvCalibManagerPanel::onItemClicked);
    connect(m_table, &QTableWidget::itemDoubleClicked, this, &ZvCalibManagerPanel::onItemDoubleClicked);
    connect(m_edit, &QPushButton::clicked, this, &ZvCalibManagerPanel::onEditBtnClicked);
    connect(m_delete, &QPushButton::clicked, this, &ZvCalibManagerPanel::onDeleteBtnClicked);
    connect(m_clear, &QPushButton::clicked, this, &ZvCalibManagerPanel::onClearBtnClicked);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(m_edit);
    buttons->addWidget(m_delete);
    buttons->addWidget(m_clear);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_table);
    layout->addLayout(buttons);
}

void ZvCalibManagerPanel::setRow(int row, const Calibration& c)
{
    for (int column = 0; column < 2; ++column) {
        auto* item = new QTableWidgetItem(column == 0 ? c.magnification : twoDecimals(c.resolution));
        // The table owns its items and setItem deletes the one it replaces, so setRow serves both
        // for filling a new row and for refreshing an edited one.
        item->setTextAlignment(Qt::AlignCenter);
        m_table->setItem(row, column, item);
    }
}

void ZvCalibManagerPanel::removeAllRows()
{
    // Goes from the last row up, because removing a row shifts down the numbers of those after it.
    for (int row = m_table->rowCount() - 1; row >= 0; --row)
        m_table->removeRow(row);
}

void ZvCalibManagerPanel::setCalibrations(const QList<Calibration>& calibrations)
{
    removeAllRows();
    m_clear->setEnabled(!calibrations.isEmpty());
    m_calibrations = calibrations;
    for (int i = 0; i < m_calibrations.size(); ++i) {
        // The row has to exist before setRow, since setItem needs a valid row to place the item
        // in.
        m_table->insertRow(i);
        setRow(i, m_calibrations[i]);
    }
    // Selects the last entry. This emits no itemClicked, so it does not by itself enable Edit and
    // Delete.
    if (!m_calibrations.isEmpty())
        m_table->selectRow(m_calibrations.size() - 1);
}

void ZvCalibManagerPanel::onItemClicked(QTableWidgetItem*)
{
    m_edit->setEnabled(true);
    m_delete->setEnabled(true);
}

void ZvCalibManagerPanel::onItemDoubleClicked(QTableWidgetItem*) { onEditBtnClicked(); }

void ZvCalibManagerPanel::onEditBtnClicked()
{
    const int row = m_table->currentRow();
    // currentRow() is -1 when the table has no current cell, for instance after its last row was
    // deleted while Edit stayed enabled.
    if (row < 0 || row >= m_calibrations.size())
        return;
    // The dialog gets copies, so cancelling leaves the entry and its row unchanged. The whole list
    // goes along for the check on duplicate names.
    ZvCalibEditDlg dialog(m_calibrations[row], m_calibrations, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_calibrations[row] = {dialog.name(), dialog.resolution(), dialog.unit()};
    setRow(row, m_calibrations[row]);
}

void ZvCalibManagerPanel::onDeleteBtnClicked()
{
    // Anything but OK leaves the list alone. The row is read after the prompt has closed, so it is
    // the one current at that moment.
    if (askUser(this, ui("ids_deleteitem"), ZvMsgOk | ZvMsgCancel, ZvMsgOk) != ZvMsgOk)
        return;
    const int row = m_table->currentRow();
    if (row < 0)
        return;
    if (row < m_calibrations.size())
        m_calibrations.removeAt(row);
    // The same index leaves both the list and the table, which keeps the later rows matched: after
    // deleting row 1 of 3, the old row 2 is row 1 in both.
    m_table->removeRow(row);
    m_clear->setEnabled(!m_calibrations.isEmpty());
}

void ZvCalibManagerPanel::onClearBtnClicked()
{
    // On OK the list, the table and the button state are reset together; Edit and Delete are left
    // as they are.
    if (askUser(this, ui("ids_deleteallitem"), ZvMsgOk | ZvMsgCancel, ZvMsgOk) != ZvMsgOk)
        return;
    m_calibrations.clear();
    removeAllRows();
    m_clear->setEnabled(false);
}
