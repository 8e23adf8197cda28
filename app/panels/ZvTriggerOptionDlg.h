#pragma once
// The trigger and I/O options dialog: what happens to the images of a
// trigger run (with the naming rules for saving them), and the settings of
// the camera's I/O lines. It edits a ZvIoOptions record; it never talks to a
// camera itself except to ask for a counter reset.

#include "app/shell/ZvIoOptions.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;
class ZvSavePanel;

class ZvTriggerOptionDlg : public QDialog {
    Q_OBJECT
public:
    explicit ZvTriggerOptionDlg(QWidget* parent = nullptr);

    // 0 live view only, 1 each image in a new tab, 2 each image saved; 2 enables the save rules.
    void setTriggerMode(const int& mode);
    int triggerMode() const { return triggerImageMode; }
    // The I/O page is shown only for cameras with I/O lines.
    void setIoCtrlPageVisible(bool shown);
    bool ioCtrlPageVisible() const { return m_ioShown; }
    // Sets the boxes from o; the lists keep what the user left in them.
    void setIoOptions(const ZvIoOptions& o);
    ZvIoOptions ioOptions() const { return m_io; }
    ZvSavePanel* savePanel() const { return m_savePanel; }

    void applyLineDirection(int d);
    void applyOutputMode(int m);

    int triggerImageMode = 0;
    QTabWidget* tabs = nullptr;
    QWidget* triggerPage = nullptr;
    QWidget* ioPage = nullptr;
    QButtonGroup* modeGroup = nullptr;
    QComboBox* lineList = nullptr;
    QComboBox* gpioModeList = nullptr;
    QComboBox* activationList = nullptr;
    QComboBox* inverterList = nullptr;
    QComboBox* outputModeList = nullptr;
    QComboBox* strobeModeList = nullptr;
    QComboBox* counterSourceList = nullptr;
    QComboBox* pwmSourceList = nullptr;
    QSpinBox* debounceBox = nullptr;
    QSpinBox* triggerDelayBox = nullptr;
    QSpinBox* strobeDelayBox = nullptr;
    QSpinBox* strobeDurationBox = nullptr;
    QSpinBox* userValueBox = nullptr;
    QSpinBox* counterBox = nullptr;
    QLabel* formatLabel = nullptr;
    QPushButton* resetButton = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

signals:
    void counterReset();

private slots:
    void onTriggerModeClicked(int index);
    void onLsComboIndexChanged(int index);
    void onGmComboIndexChanged(int index);
    void onOmComboIndexChanged(int index);
    void onAccept();

private:
    void buildTriggerPage();
    void buildIoPage();

    bool m_ioShown = true;
    ZvSavePanel* m_savePanel = nullptr;
    ZvIoOptions m_io{};
};
