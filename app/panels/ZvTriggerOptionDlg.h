#pragma once
// Trigger and I/O options, with the save rules of triggered images.

#include "app/shell/ZvIoOptions.h"

#include <QDialog>

class QComboBox;
class QWidget;
class ZvSavePanel;

class ZvTriggerOptionDlg : public QDialog {
    Q_OBJECT
public:
    explicit ZvTriggerOptionDlg(QWidget* parent = nullptr);

    void setTriggerMode(int mode);
    int triggerMode() const;
    void setIoCtrlPageVisible(bool visible);
    bool ioCtrlPageVisible() const { return m_ioVisible; }
    void setIoOptions(const ZvIoOptions& options) { m_io = options; }
    ZvIoOptions ioOptions() const { return m_io; }
    ZvSavePanel* savePanel() const { return m_savePanel; }

signals:
    void counterReset();

private:
    QComboBox* m_mode;
    QWidget* m_ioPage;
    ZvSavePanel* m_savePanel;
    ZvIoOptions m_io;
    bool m_ioVisible = false;
};
