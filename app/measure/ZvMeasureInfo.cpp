// The least of the result table the main window drives.
#include "app/measure/ZvMeasureInfo.h"

#include "app/shell/MeasureTexts.h"

#include <QHeaderView>
#include <QKeyEvent>

// Static, so all result tables share one state; keyPress() sets the flags and keyRelease() clears
// them.
bool ZvMeasureInfo::controlHeld = false;
bool ZvMeasureInfo::shiftHeld = false;

ZvMeasureInfo::ZvMeasureInfo(QWidget* parent) : QTableWidget(parent)
{
    // The titles fix the number of columns, which setColumnsVisible() later checks against.
    const QStringList titles = measureColumnTitles(true);
    setColumnCount(titles.size());
    setHorizontalHeaderLabels(titles);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
}

void ZvMeasureInfo::setColumnsVisible(const QList<bool>& states)
{
    // A list of another length cannot be matched to the columns and is ignored whole.
    if (states.size() != columnCount())
        return;
    for (int i = 0; i < states.size(); ++i)
        setColumnHidden(i, !states[i]);
}

void ZvMeasureInfo::fillRow(int row, const ZvShapeInfo& info)
{
    // Rows count from 0 but are shown from 1. setItem() deletes the item it replaces, so the same
    // code serves new and updated rows.
    setItem(row, 0, new QTableWidgetItem(QString::number(info.index + 1)));
    if (columnCount() > 1)
        setItem(row, 1, new QTableWidgetItem(info.name.isEmpty() ? shapeTypeName(info.type) : info.name));
}

void ZvMeasureInfo::insertShapeRow(const ZvShapeInfo& info)
{
    // An index inside the table inserts there, anything else appends: with 3 rows, index 1 goes to
    // row 1, while 3 or -1 goes to row 3.
    const int row = (info.index >= 0 && info.index < m_rows.size()) ? info.index : m_rows.size();
    m_rows.insert(row, info);
    // m_rows and the table rows must stay in step, and the row has to exist before fillRow() can
    // set its items.
    insertRow(row);
    fillRow(row, info);
}

void ZvMeasureInfo::updateShapeRow(const ZvShapeInfo& info)
{
    if (info.index < 0 || info.index >= m_rows.size())
        return;
    m_rows[info.index] = info;
    fillRow(info.index, info);
}

// A negative index empties the table; one past the end does nothing.
void ZvMeasureInfo::removeRow(int index)
{
    if (index < 0) {
        m_rows.clear();
        setRowCount(0);
    } else if (index < m_rows.size()) {
        m_rows.removeAt(index);
        // Qualified because this method hides the base one and would otherwise call itself.
        QTableWidget::removeRow(index);
    }
}

// A row out of range gives a default ZvShapeInfo.
ZvShapeInfo ZvMeasureInfo::shapeInfoAt(int row) const { return m_rows.value(row); }

void ZvMeasureInfo::selectRow(int row, bool clearFirst)
{
    if (clearFirst)
        clearSelection();
    QTableWidget::selectRow(row);
}

void ZvMeasureInfo::selectAllRows() { selectAll(); }
void ZvMeasureInfo::clearSelection() { QTableWidget::clearSelection(); }

void ZvMeasureInfo::keyPress(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control)
        controlHeld = true;
    else if (event->key() == Qt::Key_Shift)
        shiftHeld = true;
    else if (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier))
        selectAllRows();
    else if (event->key() == Qt::Key_Escape)
        clearSelection();
}

void ZvMeasureInfo::keyRelease(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control)
        controlHeld = false;
    else if (event->key() == Qt::Key_Shift)
        shiftHeld = false;
}
