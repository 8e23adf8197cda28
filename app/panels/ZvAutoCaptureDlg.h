#pragma once
// The time-lapse dialog: the naming rules of the saved images, every frame or
// one image per interval, and an optional number of images. A disabled box
// means its setting is off.

#include <QDialog>

class QCheckBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class ZvSavePanel;

class ZvAutoCaptureDlg : public QDialog {
    Q_OBJECT
public:
    explicit ZvAutoCaptureDlg(QWidget* parent = nullptr);

    ZvSavePanel* savePanel() const { return m_savePanel; }
    // Seconds; 0 (every frame) while the interval box is off.
    double interval() const;
    // Images; 0 (no limit) while the count box is off.
    int count() const;
    QSpinBox* intervalBox() const { return m_intervalBox; }
    QSpinBox* countBox() const { return m_countBox; }
    QRadioButton* everyFrameRadio() const { return m_everyFrame; }
    QRadioButton* intervalRadio() const { return m_intervalRadio; }
    QCheckBox* countSwitch() const { return m_countOn; }
    QPushButton* okButton() const { return m_ok; }

private slots:
    void onIntervalModeToggled(bool);
    void onCountLimitToggled(bool on);

private:
    ZvSavePanel* m_savePanel;
    QRadioButton* m_everyFrame;
    QRadioButton* m_intervalRadio;
    QSpinBox* m_intervalBox;
    QCheckBox* m_countOn;
    QSpinBox* m_countBox;
    QPushButton* m_ok = nullptr;
};
