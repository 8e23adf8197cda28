#pragma once
// The interactive calibration: follows the length of the calibration line,
// takes the magnification name, the real length and its unit, and reports
// the resolution as a new calibration when accepted. Modeless; it deletes
// itself when closed.

#include "app/measure/calibration/Calibration.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;

class ZvCalibrationDlg : public QDialog {
    Q_OBJECT
public:
    ZvCalibrationDlg(QList<Calibration> calibrations, bool withApply, QWidget* parent);

    double resolution() const { return m_resolution; }
    QComboBox* magnificationBox() const { return m_magnification; }
    QComboBox* unitBox() const { return m_unit; }
    QLineEdit* actualLengthField() const { return m_actual; }
    QLineEdit* pixelLengthField() const { return m_pixels; }
    QLineEdit* resolutionField() const { return m_resolutionField; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* applyButton() const { return m_apply; }

signals:
    // Accepted: the new entry; otherwise an empty name with resolution 1 and unit 0.
    void calibrationComplete(Calibration calibration);
    void calibrationApply(double resolution);
    void unitChanged(int mUnit);

public slots:
    // The calibration line's length in image pixels, as the manager paints it.
    void onLengthChanged(double length);

private slots:
    void onOk(bool check);
    void onFinished(int result);
    void onApply();
    void onActualLengthEditTextChanged(QString text);
    void onCurUnitIndexChanged(int index);
    void onMagnificationEditChanged(QString text);

private:
    void computeResolution();
    void updateOk(const QString& magnification);

    QComboBox* m_magnification;
    QComboBox* m_unit;
    QLineEdit* m_actual;
    QLineEdit* m_pixels;
    QLineEdit* m_resolutionField;
    QPushButton* m_ok;
    QPushButton* m_apply = nullptr;
    QString m_magnificationText;
    QString m_actualText;
    double m_resolution = 0.0;
    double m_pixelLength = 0.0;
    QStringList m_names;
};
