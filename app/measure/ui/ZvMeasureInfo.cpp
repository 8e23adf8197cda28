// The result panel: rows of property cells kept in step with the shapes,
// selection by mouse and keys, edits in place and through the property dialog.
#include "app/measure/ui/ZvMeasureInfo.h"

#include "app/measure/ui/InfoDialog.h"
#include "app/measure/ui/InfoTable.h"
#include "app/measure/ui/ZvMeasureItem.h"
#include "app/shell/MeasureTexts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>
#include <utility>

// Keeps a list of shape records and a table of cells in step, so that a row number is the place in
// m_rows, the table row and the record's own index. Changes from outside come in through the
// insert, update and remove calls, which alter the record first and then push it into the cells
// with fillRow. A user's edit runs the other way: onContentChanged reads the one changed cell into
// a copy of the record, stores it and emits MM_UPDATE with the row. The selection lives apart in
// m_selected and m_anchor, and refreshHighlight paints it onto the table.
int heldModifierKeys = 0;

namespace {

// The cell kind of each column. Fixed rather than found from the translated
// titles, which a language may give the same text twice.
constexpr int kColumnKinds[] = {0, 1, 6, 6, 2, 7, 9, 9, 9, 8, 8, 8, 6, 8, 8, 8, 3, 4, 5};
// fillRow addresses cells by fixed column numbers, so a change to the kind list also needs its
// setters, its editable lists and the switch in onContentChanged changed.
constexpr int kColumns = int(std::size(kColumnKinds));

// A point at exactly (0, 0) stands for a point the shape does not have: its cell cannot be edited,
// and an edit to that value is dropped.
bool isOrigin(const QPointF& p) { return p.x() == 0 && p.y() == 0; }

} // namespace

ZvMeasureInfo::ZvMeasureInfo(QWidget* parent) : QWidget(parent), m_titles(measureColumnTitles(true))
{
    m_table = new InfoTable(m_titles, true);
    m_dialog = new InfoDialog(this);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(5);
    layout->setContentsMargins(5, 5, 5, 5);
    // The layout makes the panel the table's parent, so the panel deletes it.
    layout->addWidget(m_table);
    m_table->installEventFilter(this);
    connect(m_table, &InfoTable::tableCellSingleClicked, this, &ZvMeasureInfo::onCellSingleClicked);
    connect(m_table, &InfoTable::tableCellDoubleClicked, this, &ZvMeasureInfo::onCellDoubleClicked);
}

int ZvMeasureInfo::rowCount() const { return m_rows.size(); }

void ZvMeasureInfo::setColumnsVisible(const QList<bool>& flags)
{
    if (flags.size() != m_table->columnCount())
        return;
    for (int i = 0; i < flags.size(); ++i)
        m_table->setColumnHidden(i, !flags[i]);
}

// ---- rows ---------------------------------------------------------------------------------

void ZvMeasureInfo::insertShapeRow(const ZvShapeInfo& info)
{
    // Any index outside the present rows appends. With three rows, index 1 goes in before row 1,
    // while -1 and 3 both become row 3.
    const int row = (info.index >= 0 && info.index < m_rows.size()) ? info.index : m_rows.size();
    m_rows.insert(row, info);
    m_table->insertRow(row);
    for (int c = 0; c < kColumns && c < m_table->columnCount(); ++c) {
        auto* cell = new ZvMeasureItem(kColumnKinds[c]);
        // Never narrower than a column already fitted to a wider value of another row.
        const int fitted = m_table->rowCount() > 1 ? m_table->columnWidth(c) : 0;
        // The new row is already counted here, so the first row of an empty table starts again
        // from the cell minimums, whatever widths earlier rows had left.
        m_table->setColumnWidth(c, std::max(fitted, cell->minimumWidth()));
        m_table->setCellWidget(row, c, cell);
    }
    // An insert in the middle pushes later records down, and an appended one may have come with
    // index -1: both must carry their real row before anyone reads them.
    renumberRows();
    fillRow(row);
    m_table->resizeRowsToContents();
    m_table->scrollToBottom();
}

// Emits nothing, so a change that comes from outside is not sent back as an edit. A row that does
// not exist is ignored.
void ZvMeasureInfo::updateShapeRow(const ZvShapeInfo& info)
{
    if (info.index < 0 || info.index >= m_rows.size())
        return;
    m_rows[info.index] = info;
    fillRow(info.index);
}

void ZvMeasureInfo::removeRow(int index)
{
    if (index >= 0) {
        if (index >= m_rows.size())
            return;
        m_rows.removeAt(index);
        m_table->removeRow(index);
        // The rows below moved up: their records and the selection follow, so
        // an edit or a dialog of a later row names its shape, not the next one.
        renumberRows();
        // For example, with rows 1, 3 and 4 selected, removing row 3 keeps 1, drops 3 and turns 4
        // into 3. An anchor on the removed row is forgotten.
        QList<int> kept;
        for (int r : m_selected)
            if (r != index)
                kept.append(r > index ? r - 1 : r);
        m_selected = kept;
        if (m_anchor == index)
            m_anchor = -1;
        else if (m_anchor > index)
            --m_anchor;
        return;
    }
    // From the last row up, so that each removal leaves the numbers still to come unchanged.
    for (int r = m_rows.size() - 1; r >= 0; --r) {
        m_rows.removeAt(r);
        m_table->removeRow(r);
    }
    m_selected.clear();
    m_anchor = -1;
}

// Only widens, so one row's values never narrow a column another row needs. The row is checked
// because a queued call may name one that has since been removed.
void ZvMeasureInfo::fitColumns(int row)
{
    if (row < 0 || row >= m_table->rowCount())
        return;
    for (int c = 0; c < m_table->columnCount(); ++c)
        if (const QWidget* cell = m_table->cellWidget(row, c)) {
            const int wanted = std::max({cell->minimumWidth(), cell->minimumSizeHint().width(), cell->sizeHint().width()});
            if (m_table->columnWidth(c) < wanted)
                m_table->setColumnWidth(c, wanted);
        }
}

// The property dialog's edit finds its row again by this index, so it must be right after each
// insert and removal.
void ZvMeasureInfo::renumberRows()
{
    for (int r = 0; r < m_rows.size(); ++r)
        m_rows[r].index = r;
}

ZvShapeInfo ZvMeasureInfo::shapeInfoAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return ZvShapeInfo();
    return m_rows[row];
}

// Writes the row's record into its cells. The caller must pass a valid row; a row without its full
// set of cells is left alone.
void ZvMeasureInfo::fillRow(int row)
{
    QList<ZvMeasureItem*> cells;
    for (int c = 0; c < m_table->columnCount(); ++c)
        if (auto* cell = qobject_cast<ZvMeasureItem*>(m_table->cellWidget(row, c)))
            cells.append(cell);
    if (cells.size() != kColumns)
        return;
    // The writes below must not come back as user edits. Cutting the connection also keeps the
    // connect at the end from adding a second one on each refill.
    for (ZvMeasureItem* cell : cells)
        disconnect(cell, &ZvMeasureItem::contentChanged, this, &ZvMeasureInfo::onContentChanged);

    const ZvShapeInfo& info = m_rows[row];
    cells[0]->setChecked(info.visible);
    cells[1]->setChecked(info.locked);
    cells[2]->setText(shapeTypeName(info.type));
    cells[3]->setText(info.name);
    cells[4]->setAvailableLabelMask(info.labelItems);
    cells[4]->setShownLabelMask(info.shownLabelItems);
    cells[5]->setText(info.text);
    cells[6]->setPoint(info.center);
    cells[7]->setPoint(info.firstPoint);
    cells[8]->setPoint(info.secondPoint);
    cells[9]->setValue(info.diameter);
    cells[10]->setValue(info.perimeter);
    cells[11]->setValue(info.area);
    cells[12]->setText(info.sizeText);
    cells[13]->setValue(info.angle);
    cells[14]->setValue(info.distance);
    cells[15]->setValue(info.height);
    cells[16]->setPenWidth(info.penWidth);
    cells[17]->setPenColor(info.penColor);
    cells[18]->setPenStyle(info.penStyle);
    // Large calibrated coordinates need more than a cell's minimum width.
    fitColumns(row);
    // Only the first row queues a call; rows filled before it runs just join the list, so three
    // inserts in one go cost one later pass over three rows.
    if (m_rowsToFit.isEmpty())
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The list is emptied before measuring, so a later fill finds it empty and queues
                // a new pass.
                const QList<int> rows = std::exchange(m_rowsToFit, {});
                for (int r : rows)
                    fitColumns(r);
            },
            Qt::QueuedConnection);
    if (!m_rowsToFit.contains(row))
        m_rowsToFit.append(row);

    for (int c : {0, 1, 3, 4, 16, 17, 18})
        cells[c]->setEditable(true);
    // The type and the six measures are for display only; onContentChanged has no case for these
    // columns.
    for (int c : {2, 9, 10, 11, 13, 14, 15})
        cells[c]->setEditable(false);
    // A null string means the shape has no such text. An empty but non-null one stays editable, so
    // that text can be typed into it.
    cells[5]->setEditable(!info.text.isNull());
    cells[12]->setEditable(!info.sizeText.isNull());
    cells[6]->setEditable(!isOrigin(info.center));
    cells[7]->setEditable(!isOrigin(info.firstPoint));
    cells[8]->setEditable(!isOrigin(info.secondPoint));
    // This has to follow the setEditable calls: for toggles, label and pen cells both switch the
    // same enabled state, and the lock must have the last word.
    for (ZvMeasureItem* cell : cells)
        cell->setLocked(info.locked);

    for (ZvMeasureItem* cell : cells)
        connect(cell, &ZvMeasureItem::contentChanged, this, &ZvMeasureInfo::onContentChanged);
}

// Finds its cell through sender(), so it works only when called by a cell's signal.
void ZvMeasureInfo::onContentChanged()
{
    m_table->setFocus(Qt::OtherFocusReason);
    auto* cell = qobject_cast<ZvMeasureItem*>(sender());
    int row = -1, column = -1;
    // A cell does not know its place, and rows shift, so the table is searched. The break leaves
    // only the inner loop; the row test ends the outer one.
    for (int r = 0; r < m_table->rowCount() && row < 0; ++r)
        for (int c = 0; c < m_table->columnCount(); ++c)
            if (m_table->cellWidget(r, c) == cell) {
                row = r;
                column = c;
                break;
            }
    if (!cell || row < 0 || row >= m_rows.size())
        return;
    m_table->setCurrentCell(row, column);

    ZvShapeInfo edited = m_rows[row];
    edited.index = row;
    switch (column) {
    case 0: cell->getChecked(edited.visible); break;
    case 1: cell->getChecked(edited.locked); break;
    case 3: cell->getText(edited.name); break;
    case 4: cell->getShownLabelMask(edited.shownLabelItems); break;
    case 5: cell->getText(edited.text); break;
    case 6:
    case 7:
    case 8: {
        QPointF p;
        cell->getPoint(p);
        // Storing the origin would mark the point as absent and make its cell uneditable at the
        // next fill.
        if (isOrigin(p))
            break;
        QPointF& target = column == 6 ? edited.center : column == 7 ? edited.firstPoint : edited.secondPoint;
        target = clampInfoPointToImage(p);
        break;
    }
    case 16: cell->getPenWidth(edited.penWidth); break;
    case 17: cell->getPenColor(edited.penColor); break;
    case 18: cell->getPenStyle(edited.penStyle); break;
    default: break;
    }
    if (sameShapeInfo(edited, m_rows[row]))
        return;
    // Stored before the signal, because the message carries only the row number and a receiver
    // reads the record through shapeInfoAt.
    m_rows[row] = edited;
    emit postTableMsg(MM_UPDATE, row);
}

// ---- selection ----------------------------------------------------------------------------

void ZvMeasureInfo::selectBetween(int a, int b)
{
    m_selected.clear();
    if (a == -1 || b == -1)
        return;
    // Takes the ends in either order and cuts the upper one to the last row: 4 and 1 in a table of
    // three rows select rows 1 and 2.
    for (int r = std::min(a, b); r <= std::min(std::max(a, b), int(m_rows.size()) - 1); ++r)
        m_selected.append(r);
}

void ZvMeasureInfo::refreshHighlight(bool focus)
{
    if (focus)
        m_table->setFocus(Qt::OtherFocusReason);
    m_table->clearSelection();
    QItemSelection all;
    const int lastColumn = m_table->columnCount() - 1;
    for (int r : m_selected)
        if (r >= 0 && r < m_table->rowCount() && lastColumn >= 0)
            all.select(m_table->model()->index(r, 0), m_table->model()->index(r, lastColumn));
    // Select adds to what is there, which is why the old selection is cleared first. Gathering the
    // ranges beforehand makes this one change instead of one for each row.
    m_table->selectionModel()->select(all, QItemSelectionModel::Select);
}

void ZvMeasureInfo::onCellSingleClicked(QModelIndex index)
{
    const int r = index.row();
    // Ctrl toggles a row, and wins when Shift is held too.
    if (heldModifierKeys & 1) {
        if (m_selected.contains(r))
            m_selected.removeAll(r);
        else
            m_selected.append(r);
        refreshHighlight(true);
        emit postTableMsg(MM_SELECTION_ADDED, r);
    } else if (heldModifierKeys & 2) {
        // Without an anchor there is no range yet: this click only sets its start and sends no
        // message.
        if (m_anchor == -1) {
            m_anchor = r;
            return;
        }
        selectBetween(m_anchor, r);
        refreshHighlight(true);
        // The clicked row goes in the upper 16 bits and the anchor in the lower: row 5 with anchor
        // 2 gives 327682.
        emit postTableMsg(MM_RANGE_SELECTED, (r << 16) | m_anchor);
    } else {
        m_anchor = r;
        m_selected = {r};
        emit postTableMsg(MM_CURRENT_CHANGED, r);
    }
}

// Posts no message itself, unlike a click, and leaves the anchor where it was. Without exclusive
// it toggles the row.
void ZvMeasureInfo::selectRow(int row, bool exclusive)
{
    if (row < 0)
        return;
    if (exclusive) {
        m_selected.clear();
        // With no current cell the table reports column -1, which is raised to 0.
        m_table->setCurrentCell(row, std::max(m_table->currentColumn(), 0));
        m_selected.append(row);
        return;
    }
    if (m_selected.contains(row))
        m_selected.removeAll(row);
    else
        m_selected.append(row);
    refreshHighlight(true);
}

void ZvMeasureInfo::selectAllRows(bool focus)
{
    selectBetween(0, m_rows.size() - 1);
    refreshHighlight(focus);
    emit postTableMsg(MM_RANGE_SELECTED, int(m_rows.size()) << 16);
}

// The anchor stays, so a later Shift click still extends from it.
void ZvMeasureInfo::clearSelection(bool focus)
{
    m_selected.clear();
    refreshHighlight(focus);
    emit postTableMsg(MM_RANGE_SELECTED, -1);
}

void ZvMeasureInfo::keyPress(QKeyEvent* event, bool focus)
{
    switch (event->key()) {
    case Qt::Key_Control: heldModifierKeys |= 1; break;
    case Qt::Key_Shift: heldModifierKeys |= 2; break;
    case Qt::Key_A:
        if (heldModifierKeys & 1)
            selectAllRows(focus);
        break;
    case Qt::Key_Escape: clearSelection(focus); break;
    default: break;
    }
}

bool ZvMeasureInfo::eventFilter(QObject* watched, QEvent* event)
{
    // The table has the focus while the user works in it, and takes Ctrl+A
    // and Escape for itself: the panel's rules come first.
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        keyPress(key, true);
        // Only Escape and Ctrl+A are kept from the table; other keys, such as the arrows, go on to
        // it.
        return key->key() == Qt::Key_Escape || (key->key() == Qt::Key_A && (heldModifierKeys & 1));
    }
    if (watched == m_table && event->type() == QEvent::KeyRelease)
        keyReleaseEvent(static_cast<QKeyEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

// A key the table leaves unhandled may arrive here after the filter has seen it. Setting a held
// bit twice changes nothing, and Escape and Ctrl+A were stopped there, so they act once.
void ZvMeasureInfo::keyPressEvent(QKeyEvent* event)
{
    keyPress(event, true);
    QWidget::keyPressEvent(event);
}

void ZvMeasureInfo::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control && (heldModifierKeys & 1))
        heldModifierKeys &= ~1;
    else if (event->key() == Qt::Key_Shift && (heldModifierKeys & 2))
        heldModifierKeys &= ~2;
}

// ---- the property dialog --------------------------------------------------------------------

void ZvMeasureInfo::onCellDoubleClicked(QModelIndex index)
{
    const int r = index.row();
    if (r < 0 || r >= m_rows.size())
        return;
    emit postTableMsg(MM_CURRENT_CHANGED, r);
    m_dialog->setShapeInfo(m_rows[r]);
    if (m_dialog->exec() != QDialog::Accepted)
        return;
    const ZvShapeInfo edited = m_dialog->info;
    // The rows may have changed while the dialog was open: only a row that
    // still exists takes the edit.
    if (edited.index < 0 || edited.index >= m_rows.size() || sameShapeInfo(edited, m_rows[edited.index]))
        return;
    // Only the record changes here; the cells show the edit once updateShapeRow is called for the
    // row.
    m_rows[edited.index] = edited;
    emit postTableMsg(MM_UPDATE, edited.index);
}
