/*
 * Puts white-balance controls on the screen and links them to their user in two directions.
 * Changes leave as signals declared once in ZvWBPanel, while values and permissions come in
 * through virtual setters, which a variant overrides where it has the control. initUi() creates
 * the widgets and the setters use them without a null test, so no setter may be called before it
 * has run. ZvGainWBPanel is a middle layer: the two classes derived from it fill its rows by
 * calling addGainRows() from their own initUi().
 */
#pragma once
// The white-balance panel in four variants, one per way cameras balance:
// temperature and tint (ZvTWBPanel), automatic with a temperature
// (ZvAWBPanel), red/green/blue gains with a mode choice (ZvRGBWBPanel, three-
// or two-gain) and a choice of whole-image, manual or region balance
// (ZvROIWBPanel). The base answers every operation a variant lacks with
// nothing (or the neutral value), so the control panel drives any of them alike.

#include "app/panels/ZvPanel.h"
#include "app/panels/ZvSliderRow.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class ZvCtrlPanel;

// The signals live here, not in the variants, so that addRow() and makeButton() can take them as
// ZvWBPanel member pointers and a receiver connects the same way to each variant. A variant emits
// only those its controls can cause.
class ZvWBPanel : public ZvPanel {
    Q_OBJECT
public:
    void initHeader() override;
    void notifyHideStatusChanged() override;

    virtual void setWBTempEnabled(bool) {}
    virtual void setWBTintEnabled(bool) {}
    virtual void setAutoWBEnabled(bool) {}
    virtual void setWBButtonsEnabled(bool) {}
    virtual void setWBOnceEnabled(bool) {}
    virtual void setWBDefaultEnabled(bool) {}
    virtual void setWBREnabled(bool) {}
    virtual void setWBGEnabled(bool) {}
    virtual void setWBBEnabled(bool) {}
    virtual void setWBModeEnabled(bool) {}
    // The state is 0 for manual. ZvAWBPanel treats every other value as automatic, while
    // ZvROIWBPanel tells region (2) from global.
    virtual void setAutoWB(int) {}
    virtual void setWBTemp(int, int, int) {}
    virtual void setWBTint(int, int, int) {}
    virtual void setWBR(int, int, int) {}
    virtual void setWBG(int, int, int) {}
    virtual void setWBB(int, int, int) {}
    // Only ZvAWBPanel overrides this. ZvROIWBPanel answers false even in global mode; there
    // isManualWB() gives the distinction.
    virtual bool isAutoWB() const { return false; }
    // Variants without a mode choice count as manual.
    virtual bool isManualWB() const { return true; }
    // Only ZvROIWBPanel can answer false, which it does unless its region radio is checked.
    virtual bool isWBRectShown() const { return true; }
    virtual void setWBMode(int) {}
    // For a missing slider these return 0. For a gain that is also an ordinary position, as the
    // rows start with the range -127 to 127, so the number alone does not show that the slider is
    // missing.
    virtual int wbTempPosition() const { return 0; }
    virtual int wbTintPosition() const { return 0; }
    virtual int wbRPosition() const { return 0; }
    virtual int wbGPosition() const { return 0; }
    virtual int wbBPosition() const { return 0; }
    virtual void setWBTempText(int) {}
    virtual void setWBTintText(int) {}
    virtual void setWBRText(int) {}
    virtual void setWBGText(int) {}
    virtual void setWBBText(int) {}

signals:
    void sliderPressed();
    void sliderReleased();
    void wbPanelHideStatusChanged(int type);
    // Carries 0 or 1 from ZvAWBPanel and 0, 1 or 2 from ZvROIWBPanel.
    void stateAutoWBChanged(int state);
    void clickedWB(bool checked);
    void clickedWBDft(bool checked);
    void valueWBTempChanged(int value);
    void valueWBTintChanged(int value);
    void valueWBRChanged(int value);
    void valueWBGChanged(int value);
    void valueWBBChanged(int value);
    // Sent by ZvRGBWBPanel alone: 0 manual, 1 global, 2 region, the numbers that setWBMode()
    // takes.
    void wbMode(int mode);

protected:
    explicit ZvWBPanel(ZvCtrlPanel* owner);
    // A slider row whose moves are reported with signal and then shown in its value label.
    ZvSliderRow addRow(QGridLayout* grid, int row, const char* nameId, int minimum, int maximum, int position,
                       void (ZvWBPanel::*signal)(int));
    QPushButton* makeButton(const char* textId, void (ZvWBPanel::*signal)(bool));

    ZvCtrlPanel* m_owner;
};

// Both buttons are switched together by setWBButtonsEnabled(); the separate once and default
// setters remain the base's empty ones.
class ZvTWBPanel : public ZvWBPanel {
    Q_OBJECT
public:
    explicit ZvTWBPanel(ZvCtrlPanel* owner);
    void initUi() override;
    void setWBTempEnabled(bool on) override;
    void setWBTintEnabled(bool on) override;
    void setWBButtonsEnabled(bool on) override;
    void setWBTemp(int position, int minimum, int maximum) override;
    void setWBTint(int position, int minimum, int maximum) override;
    int wbTempPosition() const override;
    int wbTintPosition() const override;
    void setWBTempText(int value) override;
    void setWBTintText(int value) override;

    ZvSliderRow temp, tint;
    QPushButton* onceButton = nullptr;
    QPushButton* defaultsButton = nullptr;
};

class ZvAWBPanel : public ZvWBPanel {
    Q_OBJECT
public:
    explicit ZvAWBPanel(ZvCtrlPanel* owner);
    void initUi() override;
    void setWBTempEnabled(bool on) override;
    void setAutoWBEnabled(bool on) override;
    void setWBButtonsEnabled(bool on) override;
    void setAutoWB(int state) override;
    void setWBTemp(int position, int minimum, int maximum) override;
    bool isAutoWB() const override;
    int wbTempPosition() const override;
    void setWBTempText(int value) override;

    QCheckBox* autoBox = nullptr;
    ZvSliderRow temp;
    QPushButton* defaultsButton = nullptr;
};

// The gain sliders shared by the RGB and region variants.
class ZvGainWBPanel : public ZvWBPanel {
    Q_OBJECT
public:
    void setWBR(int position, int minimum, int maximum) override;
    void setWBG(int position, int minimum, int maximum) override;
    void setWBB(int position, int minimum, int maximum) override;
    int wbRPosition() const override;
    int wbGPosition() const override;
    int wbBPosition() const override;
    void setWBRText(int value) override;
    void setWBGText(int value) override;
    void setWBBText(int value) override;

    // Valid after addGainRows(), green included when it is not laid out, so the setters need no
    // special case for two gains.
    ZvSliderRow red, green, blue;

protected:
    using ZvWBPanel::ZvWBPanel;
    // The three gain rows from grid row first on.
    void addGainRows(QGridLayout* grid, int first, bool withGreen);
};

class ZvRGBWBPanel : public ZvGainWBPanel {
    Q_OBJECT
public:
    ZvRGBWBPanel(ZvCtrlPanel* owner, bool twoGain);
    void initUi() override;
    void setWBButtonsEnabled(bool on) override;
    void setWBOnceEnabled(bool on) override;
    void setWBDefaultEnabled(bool on) override;
    void setWBREnabled(bool on) override;
    void setWBGEnabled(bool on) override;
    void setWBBEnabled(bool on) override;
    void setWBModeEnabled(bool on) override;
    bool isManualWB() const override;
    void setWBMode(int mode) override;

    // Set in the initializer list and therefore before the constructor body calls setUp(), so
    // initUi() can already choose its layout by it.
    const bool twoGain;
    QPushButton* onceButton = nullptr;
    QPushButton* defaultsButton = nullptr;
    // Its ids follow the order of the radios below and are not the mode numbers of wbMode.
    QButtonGroup* modeGroup = nullptr;
    QRadioButton* globalRadio = nullptr; // id 0
    QRadioButton* manualRadio = nullptr; // id 1
    QRadioButton* regionRadio = nullptr; // id 2

private slots:
    void onRadioClickedWB();

private:
    // In the two-gain variant a gain is editable only in manual mode.
    bool gainsAllowed(bool on) const { return on && (!twoGain || manualRadio->isChecked()); }
};

// The default button follows setWBDefaultEnabled() only, because setWBButtonsEnabled() is not
// overridden here. A change of mode is reported through stateAutoWBChanged, not wbMode.
class ZvROIWBPanel : public ZvGainWBPanel {
    Q_OBJECT
public:
    explicit ZvROIWBPanel(ZvCtrlPanel* owner);
    void initUi() override;
    void setWBDefaultEnabled(bool on) override;
    void setWBREnabled(bool on) override;
    void setWBGEnabled(bool on) override;
    void setWBBEnabled(bool on) override;
    void setWBModeEnabled(bool on) override;
    void setAutoWB(int state) override;
    bool isManualWB() const override;
    bool isWBRectShown() const override;

    QRadioButton* globalRadio = nullptr; // "ids_glauto", state 1
    QRadioButton* manualRadio = nullptr; // "ids_mau", state 0
    QRadioButton* regionRadio = nullptr; // "ids_roi", state 2
    QPushButton* defaultsButton = nullptr;

private slots:
    void onWBRadioClicked();
};
