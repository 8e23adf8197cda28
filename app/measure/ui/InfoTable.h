#pragma once
// The table of the result panel (one column per title) and of the property
// dialog (one row per title). Cells are ZvMeasureItem widgets; a timer of
// 200 ms tells a single click (select the row, or edit a cell of the current
// row) from a double click.

#include <QModelIndex>
#include <QPoint>
#include <QTableWidget>

class QTimer;

class InfoTable : public QTableWidget {
    Q_OBJECT
public:
    InfoTable(const QStringList& titles, bool horizontal, QWidget* parent = nullptr);

    QTimer* singleClickTimer() const { return m_timer; }

signals:
    void tableCellSingleClicked(QModelIndex index);
    void tableCellDoubleClicked(QModelIndex index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private slots:
    void onSingleClicked();

private:
    QTimer* m_timer;
    QModelIndex m_pressed;
    QPoint m_pressPos;
};
