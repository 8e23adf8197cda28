/*
 * A QTableWidget that carries a list of ZvShapeInfo records next to its cells and reports outward
 * through one signal with a message and an index.
 */
#pragma once
// The measurement result table: one row per shape of the current view.

#include "app/measure/MeasureTypes.h"
#include "app/measure/shapes/ZvShapeInfo.h"

#include <QList>
#include <QTableWidget>

class QKeyEvent;

class ZvMeasureInfo : public QTableWidget {
    Q_OBJECT
public:
    explicit ZvMeasureInfo(QWidget* parent = nullptr);

    void setColumnsVisible(const QList<bool>& states);
    void insertShapeRow(const ZvShapeInfo& info);
    void updateShapeRow(const ZvShapeInfo& info);
    // Hides the non-virtual QTableWidget::removeRow, so a call through a base pointer runs Qt's
    // version and leaves m_rows untouched.
    void removeRow(int index);
    ZvShapeInfo shapeInfoAt(int row) const;
    void selectRow(int row, bool clearFirst);
    void selectAllRows();
    void clearSelection();
    QList<ZvShapeInfo> rows() const { return m_rows; }

    void keyPress(QKeyEvent* event);
    void keyRelease(QKeyEvent* event);
    // Static, so one pair of flags serves every table instance.
    static bool controlHeld;
    static bool shiftHeld;

signals:
    void postTableMsg(eMMsg msg, int index);

private:
    void fillRow(int row, const ZvShapeInfo& info);
    QList<ZvShapeInfo> m_rows;
};
