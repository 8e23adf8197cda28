#pragma once
// The measurement result panel: one row per shape of the current view with
// nineteen cells (visibility, lock, type, name, label choice, text, three
// points, six measures, pen width, colour and style). Edits and selections
// leave it only as postTableMsg; the main window applies them to the view's
// measure manager, whose messages come back as the calls below.

#include "app/measure/MeasureTypes.h"
#include "app/measure/shapes/ZvShapeInfo.h"

#include <QList>
#include <QModelIndex>
#include <QStringList>
#include <QWidget>

class InfoDialog;
class InfoTable;
class QKeyEvent;

// Bit 0 while Ctrl is held, bit 1 while Shift is held (the panel's and the
// main window's key handlers keep it; the measure manager reads bit 0).
extern int heldModifierKeys;

class ZvMeasureInfo : public QWidget {
    Q_OBJECT
public:
    explicit ZvMeasureInfo(QWidget* parent = nullptr);

    void insertShapeRow(const ZvShapeInfo& info);
    void updateShapeRow(const ZvShapeInfo& info);
    // A negative index removes every row.
    void removeRow(int index);
    // A copy of the row's record; an empty record for a row that does not exist.
    ZvShapeInfo shapeInfoAt(int row) const;
    void selectRow(int row, bool exclusive);
    void selectAllRows(bool focus);
    void clearSelection(bool focus);
    void keyPress(QKeyEvent* event, bool focus);
    // Hides the columns whose flag is false; only a list of one flag per column counts.
    void setColumnsVisible(const QList<bool>& flags);

    int rowCount() const;
    QList<ZvShapeInfo> rows() const { return m_rows; }
    QList<int> selectedRows() const { return m_selected; }
    int anchorRow() const { return m_anchor; }
    InfoTable* table() const { return m_table; }
    InfoDialog* propertyDialog() const { return m_dialog; }

signals:
    void postTableMsg(eMMsg msg, int value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private slots:
    void onCellDoubleClicked(QModelIndex index);
    void onCellSingleClicked(QModelIndex index);
    void onContentChanged();

private:
    void fillRow(int row);
    // Widens the columns to the row's cells, now and once their layouts have
    // settled (a value is never cut).
    void fitColumns(int row);
    void selectBetween(int a, int b);
    void refreshHighlight(bool focus);
    void renumberRows();
    QList<int> m_rowsToFit; // filled rows whose cells are measured again after their layouts settle

    QList<ZvShapeInfo> m_rows;
    InfoTable* m_table;
    InfoDialog* m_dialog;
    QStringList m_titles;
    int m_anchor = -1;
    QList<int> m_selected;
};
