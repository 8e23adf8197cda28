#pragma once
// Chooses the resolution of a still image: one of the stored calibrations or
// a typed value ("custom", entry 0).

#include "app/measure/calibration/Calibration.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QLineEdit;

class ZvReadCalibDlg : public QDialog {
    Q_OBJECT
public:
    ZvReadCalibDlg(QList<Calibration> calibrations, double resolution, QWidget* parent);

    // The value of the chosen entry after an accepted run.
    double resolution() const;
    QComboBox* entryBox() const { return m_entries; }
    QLineEdit* resolutionField() const { return m_field; }

private slots:
    void onMagnificationIndexChanged(int index);
    void onAccept();

private:
    QComboBox* m_entries;
    QLineEdit* m_field;
    QList<double> m_values;
};
