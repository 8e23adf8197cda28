#pragma once
// Edits one stored calibration: its name (unique in the list), resolution
// and unit. The caller reads the three after an accepted run.

#include "app/measure/calibration/Calibration.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QLineEdit;

class ZvCalibEditDlg : public QDialog {
    Q_OBJECT
public:
    ZvCalibEditDlg(Calibration entry, QList<Calibration> calibrations, QWidget* parent);

    QString name() const;
    double resolution() const;
    int unit() const;
    QComboBox* nameBox() const { return m_name; }
    QLineEdit* resolutionField() const { return m_resolution; }
    QComboBox* unitBox() const { return m_unit; }

private slots:
    void onAccept();

private:
    Calibration m_entry;
    QList<Calibration> m_calibrations;
    QComboBox* m_name;
    QLineEdit* m_resolution;
    QComboBox* m_unit;
};
