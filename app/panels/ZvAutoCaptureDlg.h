#pragma once
// The time-lapse dialog: save rules, interval and count, each of which can be switched off.

#include <QDialog>

class QCheckBox;
class QSpinBox;
class ZvSavePanel;

class ZvAutoCaptureDlg : public QDialog {
    Q_OBJECT
public:
    explicit ZvAutoCaptureDlg(QWidget* parent = nullptr);

    ZvSavePanel* savePanel() const { return m_savePanel; }
    // Seconds, 0 while switched off.
    double interval() const;
    // Images, 0 (no limit) while switched off.
    int count() const;
    QSpinBox* intervalBox() const { return m_interval; }
    QSpinBox* countBox() const { return m_count; }
    QCheckBox* intervalSwitch() const { return m_intervalOn; }
    QCheckBox* countSwitch() const { return m_countOn; }

private:
    ZvSavePanel* m_savePanel;
    QSpinBox* m_interval;
    QSpinBox* m_count;
    QCheckBox* m_intervalOn;
    QCheckBox* m_countOn;
};
