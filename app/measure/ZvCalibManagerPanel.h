#pragma once
// The preferences page of stored calibrations.

#include "app/shell/Calibration.h"

#include <QList>
#include <QWidget>

class QTableWidget;

class ZvCalibManagerPanel : public QWidget {
    Q_OBJECT
public:
    explicit ZvCalibManagerPanel(QWidget* parent = nullptr);

    void setCalibrations(const QList<Calibration>& calibrations);
    // The page's copy, with the user's edits.
    QList<Calibration> calibrations() const { return m_calibrations; }
    QTableWidget* table() const { return m_table; }

public slots:
    void onDeleteClicked();
    void onClearClicked();

private:
    void refill();
    QTableWidget* m_table;
    QList<Calibration> m_calibrations;
};
