#pragma once
// Asks for the length of a new scale bar and, with a calibration in force,
// its unit (the item index is the unit number: 0 pixel ... 6 inch).

#include <QDialog>

class QComboBox;
class QLineEdit;

class ZvScaleBarDlg : public QDialog {
    Q_OBJECT
public:
    ZvScaleBarDlg(bool withUnit, int unit, QWidget* parent);

    // The typed length (full-width digits folded); 0 when it is no number.
    float length() const;
    // The chosen unit; 0 without a unit choice.
    int unitIndex() const;

private slots:
    void onAccept();

private:
    QLineEdit* m_length;
    QComboBox* m_unit = nullptr;
};
