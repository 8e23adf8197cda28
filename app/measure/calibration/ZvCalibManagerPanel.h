#pragma once
// The preferences page of stored calibrations: lists them and edits,
// deletes or clears its own copy, which the preferences dialog takes over
// only when it is accepted.

#include "app/measure/calibration/Calibration.h"

#include <QList>
#include <QWidget>

class QPushButton;
class QTableWidget;
class QTableWidgetItem;

class ZvCalibManagerPanel : public QWidget {
    Q_OBJECT
public:
    explicit ZvCalibManagerPanel(QWidget* parent = nullptr);

    void setCalibrations(const QList<Calibration>& calibrations);
    // The page's copy, with the user's edits.
    QList<Calibration> calibrations() const { return m_calibrations; }
    QTableWidget* table() const { return m_table; }
    QPushButton* editButton() const { return m_edit; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* clearButton() const { return m_clear; }

private slots:
    void onItemClicked(QTableWidgetItem* item);
    void onItemDoubleClicked(QTableWidgetItem* item);
    void onEditBtnClicked();
    void onDeleteBtnClicked();
    void onClearBtnClicked();

private:
    void setRow(int row, const Calibration& c);
    void removeAllRows();

    QTableWidget* m_table;
    QPushButton* m_edit;
    QPushButton* m_delete;
    QPushButton* m_clear;
    QList<Calibration> m_calibrations;
};
