#pragma once
// The three correction panels of the dock: dark field (averaged by the
// application), flat field and fixed-pattern noise (recorded by the camera
// library). They look alike: an enable box, a progress text, a capture
// button and the number of frames to average; only their signals differ.

#include "app/panels/ZvPanel.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class ZvCtrlPanel;

class ZvCorrectionPanel : public ZvPanel {
    Q_OBJECT
public:
    // Checks the enable box; a change of state emits the status signal.
    void setCorrectionOn(bool on);
    // The enable box can be used only once a reference has been recorded.
    void setCorrectionAvailable(bool on);
    void setStatusText(const QString& text);
    void setCaptureText(const QString& text);
    int quantity() const;

    void initHeader() override;
    void initUi() override;

    QCheckBox* enableBox = nullptr;
    QLabel* statusLabel = nullptr;
    QPushButton* captureButton = nullptr;
    QSpinBox* quantityBox = nullptr;

protected:
    ZvCorrectionPanel(ZvCtrlPanel* owner, const char* icon, const char* titleId, const char* tipId);

    ZvCtrlPanel* m_owner;

private:
    const char* m_icon;
    const char* m_titleId;
    const char* m_tipId; // null: no tip line
};

class ZvDfcPanel : public ZvCorrectionPanel {
    Q_OBJECT
public:
    explicit ZvDfcPanel(ZvCtrlPanel* owner);

signals:
    void clickedDfcCapture();
    void dfcStatusChanged(bool on);

public slots:
    void onClickedDfcCapture(bool checked = false);
    void onStatusChanged(int state);
};

class ZvFfcPanel : public ZvCorrectionPanel {
    Q_OBJECT
public:
    explicit ZvFfcPanel(ZvCtrlPanel* owner);

signals:
    void clickedFfcCapture(int frames);
    void ffcStatusChanged(bool on);

public slots:
    void onClickedFfcCapture(bool checked = false);
    void onStatusChanged(int state);
};

class ZvFpncPanel : public ZvCorrectionPanel {
    Q_OBJECT
public:
    explicit ZvFpncPanel(ZvCtrlPanel* owner);

signals:
    void clickedFpncCapture(int frames);
    void fpncStatusChanged(bool on);

public slots:
    void onClickedFpncCapture(bool checked = false);
    void onStatusChanged(int state);
};
