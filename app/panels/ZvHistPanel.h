#pragma once
// The histogram panel: the live histogram widget, the channel list and the
// default and automatic level buttons. It only emits; the control panel feeds
// it histograms while it is expanded and wires its signals to the camera.

#include "app/panels/ZvPanel.h"

class QComboBox;
class QPushButton;
class ZvCtrlPanel;
class ZvHistWidget;

class ZvHistPanel : public ZvPanel {
    Q_OBJECT
public:
    explicit ZvHistPanel(ZvCtrlPanel* controlPanel);

    void initHeader() override;
    void initUi() override;
    void notifyHideStatusChanged() override;

    // 1: "gray" alone (widget channel 4); 0: red, green, blue, RGB with RGB selected (channel 3).
    void setMonochrome(int mono);
    // Four histograms of 256 floats (red, green, blue, gray), copied by the widget.
    void setHistogram(const void* bins);
    void setChannel(int channel);
    void setLevels(const unsigned short low[4], const unsigned short high[4]);

    ZvHistWidget* histWidget() const { return m_widget; }
    QComboBox* channelList() const { return m_channels; }
    QPushButton* defaultsButton() const { return m_defaults; }
    QPushButton* autoButton() const { return m_auto; }

signals:
    void levelChanged(ushort* low, ushort* high);
    void currentIndexChanged(int index);
    void clickedHisDft(bool checked);
    void clickedHisAuto(bool checked);
    void histPanelHideStatusChanged(int type);

private:
    void addColourChannels();

    ZvHistWidget* m_widget = nullptr;
    QComboBox* m_channels = nullptr;
    QPushButton* m_defaults = nullptr;
    QPushButton* m_auto = nullptr;
    ZvCtrlPanel* m_controlPanel;
};
