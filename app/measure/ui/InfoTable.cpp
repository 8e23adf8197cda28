// Click handling of the property tables: the first click selects a row, a
// further click on a cell of the current row edits it, a double click never
// edits.
#include "app/measure/ui/InfoTable.h"

#include "app/measure/ui/ZvMeasureItem.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QTimer>

InfoTable::InfoTable(const QStringList& titles, bool horizontal, QWidget* parent)
    : QTableWidget(parent), m_timer(new QTimer(this))
{
    clear();
    if (horizontal) {
        setColumnCount(titles.size());
        setHorizontalHeaderLabels(titles);
        horizontalHeader()->setFrameShape(QFrame::NoFrame);
        horizontalHeader()->setHighlightSections(false);
        verticalHeader()->hide();
    } else {
        setRowCount(titles.size());
        setColumnCount(1);
        setVerticalHeaderLabels(titles);
        verticalHeader()->setFrameShape(QFrame::NoFrame);
        verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
        verticalHeader()->setHighlightSections(false);
        verticalHeader()->setDefaultSectionSize(26);
        horizontalHeader()->setStretchLastSection(true);
        horizontalHeader()->hide();
    }
    setShowGrid(!horizontal);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_timer, &QTimer::timeout, this, &InfoTable::onSingleClicked);
}

void InfoTable::mousePressEvent(QMouseEvent* event)
{
    m_pressPos = event->localPos().toPoint();
    m_pressed = indexAt(m_pressPos);
    if (!m_pressed.isValid() || m_pressPos.isNull()) {
        setCurrentCell(-1, -1);
        return;
    }
    if (event->button() == Qt::LeftButton)
        m_timer->start(200);
}

void InfoTable::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_timer->stop();
    // The cell of the first press; taken again from the position in case no press came first.
    m_pressPos = event->localPos().toPoint();
    m_pressed = indexAt(m_pressPos);
    setCurrentIndex(m_pressed);
    emit tableCellDoubleClicked(m_pressed);
}

void InfoTable::onSingleClicked()
{
    m_timer->stop();
    if (m_pressed.isValid() && m_pressed.row() == currentRow()) {
        if (auto* cell = qobject_cast<ZvMeasureItem*>(cellWidget(m_pressed.row(), m_pressed.column())))
            cell->beginEditAt(m_pressPos.x() - cell->geometry().left());
    } else {
        setCurrentIndex(m_pressed);
    }
    emit tableCellSingleClicked(m_pressed);
}
