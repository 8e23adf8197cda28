// The white-balance panels: the shared header and rows, and the four variants.
#include "app/panels/ZvWBPanel.h"

#include "app/panels/ZvCtrlPanel.h"
#include "app/shell/UiStrings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

// The base constructor builds nothing. Each variant calls setUp() in its own constructor body,
// because a virtual call made from here would not reach the variant's initUi().
ZvWBPanel::ZvWBPanel(ZvCtrlPanel* owner) : ZvPanel(nullptr), m_owner(owner) {}

void ZvWBPanel::initHeader() { makeHeader(QStringLiteral(":/images/wb.png"), "ids_whitebalance", m_owner); }

void ZvWBPanel::notifyHideStatusChanged() { emit wbPanelHideStatusChanged(2); }

// The connections are made after addSliderRow() has returned, so the starting position is not
// reported. The signal comes in as a member pointer, which lets one helper serve the temperature,
// tint and gain rows alike.
ZvSliderRow ZvWBPanel::addRow(QGridLayout* grid, int row, const char* nameId, int minimum, int maximum, int position,
                              void (ZvWBPanel::*signal)(int))
{
    const ZvSliderRow r = addSliderRow(grid, row, stringForId(g_uiStrings, nameId), minimum, maximum, position,
                                       QString::number(position));
    // Every change is reported, also those made through the setters: the camera gets its value back.
    connect(r.slider, &QSlider::valueChanged, this, [this, signal, label = r.value](int v) {
        // With a direct connection the receiver runs before the label changes, so the slider's
        // number is what the label shows last, whatever text the receiver has set meanwhile.
        emit(this->*signal)(v);
        label->setText(QString::number(v));
    });
    // These two bracket a drag with the mouse and do not tell which slider it was. Changes made
    // through setters come without them.
    connect(r.slider, &QSlider::sliderPressed, this, &ZvWBPanel::sliderPressed);
    connect(r.slider, &QSlider::sliderReleased, this, &ZvWBPanel::sliderReleased);
    return r;
}

// The button is not checkable, so clicked() passes false and only the click itself carries
// information. The button has no parent until boxWith() installs the layout that holds it.
QPushButton* ZvWBPanel::makeButton(const char* textId, void (ZvWBPanel::*signal)(bool))
{
    auto* b = new QPushButton(stringForId(g_uiStrings, textId));
    connect(b, &QPushButton::clicked, this, signal);
    return b;
}

namespace {

// setLayout() makes the box the parent of the widgets in the layout and in its nested layouts.
// This gives the rows and buttons, created without a parent, their owner.
QGroupBox* boxWith(QLayout* layout)
{
    auto* box = new QGroupBox;
    box->setLayout(layout);
    return box;
}

QHBoxLayout* rowOf(std::initializer_list<QWidget*> widgets)
{
    auto* row = new QHBoxLayout;
    for (QWidget* w : widgets)
        row->addWidget(w);
    return row;
}

} // namespace

// ---- ZvTWBPanel -----------------------------------------------------------------------

ZvTWBPanel::ZvTWBPanel(ZvCtrlPanel* owner) : ZvWBPanel(owner) { setUp(); }

void ZvTWBPanel::initUi()
{
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    // The ranges here are only starting ones: setWBTemp() and setWBTint() hand new bounds to
    // setSliderPosition() together with the position.
    temp = addRow(grid, 1, "IDD_CAMERAWB.tem", 2000, 15000, 6503, &ZvWBPanel::valueWBTempChanged);
    tint = addRow(grid, 3, "IDD_CAMERAWB.tint", 200, 2500, 1000, &ZvWBPanel::valueWBTintChanged);
    onceButton = makeButton("ids_whitebalance", &ZvWBPanel::clickedWB);
    defaultsButton = makeButton("ids_defaults", &ZvWBPanel::clickedWBDft);
    auto* comment = new QLabel(stringForId(g_uiStrings, "IDD_CAMERAWB.com"));
    comment->setWordWrap(true);
    auto* box = new QVBoxLayout;
    box->addLayout(grid);
    box->addLayout(rowOf({onceButton, defaultsButton}));
    box->addWidget(comment);
    contentBox = boxWith(box);
}

void ZvTWBPanel::setWBTempEnabled(bool on) { temp.slider->setEnabled(on); }
void ZvTWBPanel::setWBTintEnabled(bool on) { tint.slider->setEnabled(on); }

void ZvTWBPanel::setWBButtonsEnabled(bool on)
{
    defaultsButton->setEnabled(on);
    onceButton->setEnabled(on);
}

void ZvTWBPanel::setWBTemp(int position, int minimum, int maximum)
{
    setSliderPosition(temp.slider, position, minimum, maximum);
}

void ZvTWBPanel::setWBTint(int position, int minimum, int maximum)
{
    setSliderPosition(tint.slider, position, minimum, maximum);
}

int ZvTWBPanel::wbTempPosition() const { return temp.slider->value(); }
int ZvTWBPanel::wbTintPosition() const { return tint.slider->value(); }
// Changes the label alone. The slider stays where it is and reports nothing, and its next change
// overwrites this text.
void ZvTWBPanel::setWBTempText(int value) { temp.value->setText(QString::number(value)); }
void ZvTWBPanel::setWBTintText(int value) { tint.value->setText(QString::number(value)); }

// ---- ZvAWBPanel -----------------------------------------------------------------------

ZvAWBPanel::ZvAWBPanel(ZvCtrlPanel* owner) : ZvWBPanel(owner) { setUp(); }

void ZvAWBPanel::initUi()
{
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    autoBox = new QCheckBox(stringForId(g_uiStrings, "ids_auto"));
    // The box starts greyed out and needs setAutoWBEnabled(true) before the user can tick it.
    autoBox->setEnabled(false);
    grid->addWidget(autoBox, 0, 0, 1, 8, Qt::AlignLeft);
    temp = addRow(grid, 1, "IDD_CAMERAWB.tem", 2000, 15000, 6503, &ZvWBPanel::valueWBTempChanged);
    defaultsButton = makeButton("ids_defaults", &ZvWBPanel::clickedWBDft);
    // The camera knows the state as on or off: a checked box is 1, never the check state 2.
    connect(autoBox, &QCheckBox::stateChanged, this, [this](int state) { emit stateAutoWBChanged(state ? 1 : 0); });
    auto* box = new QVBoxLayout;
    box->addLayout(grid);
    box->addLayout(rowOf({defaultsButton}));
    contentBox = boxWith(box);
}

void ZvAWBPanel::setWBTempEnabled(bool on) { temp.slider->setEnabled(on); }
void ZvAWBPanel::setAutoWBEnabled(bool on) { autoBox->setEnabled(on); }
void ZvAWBPanel::setWBButtonsEnabled(bool on) { defaultsButton->setEnabled(on); }

// Ticking an unticked box fires stateChanged, so stateAutoWBChanged(1) goes out before the slider
// below is greyed out. Of all states only 0 leaves the temperature editable.
void ZvAWBPanel::setAutoWB(int state)
{
    if (state != 0)
        autoBox->setChecked(true);
    setWBTempEnabled(state == 0);
    // This variant has no tint row, so the call ends in the base's empty setWBTintEnabled().
    setWBTintEnabled(state == 0);
}

void ZvAWBPanel::setWBTemp(int position, int minimum, int maximum)
{
    setSliderPosition(temp.slider, position, minimum, maximum);
}

bool ZvAWBPanel::isAutoWB() const { return autoBox->isChecked(); }
int ZvAWBPanel::wbTempPosition() const { return temp.slider->value(); }
void ZvAWBPanel::setWBTempText(int value) { temp.value->setText(QString::number(value)); }

// ---- gain sliders ----------------------------------------------------------------------

void ZvGainWBPanel::addGainRows(QGridLayout* grid, int first, bool withGreen)
{
    // Slider rows lie two grid rows apart. With green, first = 1 puts red, green and blue at 1, 3
    // and 5; without it, first = 3 puts red at 3 and blue at 5.
    red = addRow(grid, first, "ids_red", -127, 127, -101, &ZvWBPanel::valueWBRChanged);
    if (withGreen) {
        green = addRow(grid, first + 2, "ids_green", -127, 127, -112, &ZvWBPanel::valueWBGChanged);
        blue = addRow(grid, first + 4, "ids_blue", -127, 127, -95, &ZvWBPanel::valueWBBChanged);
        return;
    }
    // Two gains: the green row exists (its setters keep working) but is not laid out.
    blue = addRow(grid, first + 2, "ids_blue", -127, 127, -95, &ZvWBPanel::valueWBBChanged);
    // addRow() needs a grid, so the green row is built in a temporary one and then taken out
    // again. Its slider still emits valueWBGChanged, and wbGPosition() still reads it.
    auto* hidden = new QGridLayout;
    green = addRow(hidden, 0, "ids_green", -127, 127, -112, &ZvWBPanel::valueWBGChanged);
    // The casts give the list one element type, since labels and sliders are different classes.
    for (QWidget* w : {static_cast<QWidget*>(green.name), static_cast<QWidget*>(green.slider),
                       static_cast<QWidget*>(green.value)}) {
        hidden->removeWidget(w);
        // The panel has to become the owner because no box will adopt these widgets. The explicit
        // hide() keeps them from appearing when the panel is shown.
        w->setParent(this);
        w->hide();
    }
    // Deleting a layout does not delete the widgets it managed.
    delete hidden;
}

void ZvGainWBPanel::setWBR(int position, int minimum, int maximum)
{
    setSliderPosition(red.slider, position, minimum, maximum);
}

void ZvGainWBPanel::setWBG(int position, int minimum, int maximum)
{
    setSliderPosition(green.slider, position, minimum, maximum);
}

void ZvGainWBPanel::setWBB(int position, int minimum, int maximum)
{
    setSliderPosition(blue.slider, position, minimum, maximum);
}

int ZvGainWBPanel::wbRPosition() const { return red.slider->value(); }
int ZvGainWBPanel::wbGPosition() const { return green.slider->value(); }
int ZvGainWBPanel::wbBPosition() const { return blue.slider->value(); }
void ZvGainWBPanel::setWBRText(int value) { red.value->setText(QString::number(value)); }
void ZvGainWBPanel::setWBGText(int value) { green.value->setText(QString::number(value)); }
void ZvGainWBPanel::setWBBText(int value) { blue.value->setText(QString::number(value)); }

// ---- ZvRGBWBPanel ----------------------------------------------------------------------

ZvRGBWBPanel::ZvRGBWBPanel(ZvCtrlPanel* owner, bool twoGain) : ZvGainWBPanel(owner), twoGain(twoGain) { setUp(); }

void ZvRGBWBPanel::initUi()
{
    globalRadio = new QRadioButton(stringForId(g_uiStrings, "IDD_CAMERAWB.gl"));
    manualRadio = new QRadioButton(stringForId(g_uiStrings, "IDD_CAMERAWB.m"));
    regionRadio = new QRadioButton(stringForId(g_uiStrings, "IDD_CAMERAWB.roi"));
    // Parented to the panel, so the ones left out of the layout stay hidden and still work.
    for (QRadioButton* r : {globalRadio, manualRadio, regionRadio}) {
        r->setParent(this);
        r->hide();
    }
    // The group makes the radios exclusive whatever their parents are. That matters in the
    // two-gain variant, where global and manual move into the box while region stays a child of
    // the panel.
    modeGroup = new QButtonGroup(this);
    modeGroup->setExclusive(true);
    modeGroup->addButton(globalRadio, 0);
    modeGroup->addButton(manualRadio, 1);
    modeGroup->addButton(regionRadio, 2);
    globalRadio->setChecked(true);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    if (twoGain) {
        grid->addWidget(globalRadio, 1, 0, 1, 8, Qt::AlignLeft);
        grid->addWidget(manualRadio, 2, 0, 1, 8, Qt::AlignLeft);
        // Cancels the explicit hide() above, which would otherwise still hold after the move into
        // the box. The region radio stays hidden in both variants.
        globalRadio->show();
        manualRadio->show();
        addGainRows(grid, 3, false);
    } else {
        addGainRows(grid, 1, true);
    }
    onceButton = makeButton("ids_whitebalance", &ZvWBPanel::clickedWB);
    defaultsButton = makeButton("ids_defaults", &ZvWBPanel::clickedWBDft);
    // Uses clicked(), which setChecked() does not fire, so setWBMode() can change the choice
    // without sending wbMode back.
    for (QRadioButton* r : {globalRadio, manualRadio, regionRadio})
        connect(r, &QRadioButton::clicked, this, &ZvRGBWBPanel::onRadioClickedWB);
    auto* box = new QVBoxLayout;
    box->addLayout(grid);
    box->addLayout(rowOf({onceButton, defaultsButton}));
    contentBox = boxWith(box);
}

// Button ids and reported modes differ: global is id 0 but mode 1, manual is id 1 but mode 0, and
// region is 2 in both. setWBMode() holds the reverse mapping, so the two must change together.
void ZvRGBWBPanel::onRadioClickedWB()
{
    const int id = modeGroup->checkedId();
    emit wbMode(id == 1 ? 0 : id == 2 ? 2 : 1);
}

// Goes through setWBOnceEnabled() so that its two-gain condition holds for this call too.
void ZvRGBWBPanel::setWBButtonsEnabled(bool on)
{
    defaultsButton->setEnabled(on);
    setWBOnceEnabled(on);
}

// In the two-gain variant the button also needs the region radio, which this class checks only in
// setWBMode(2). With global checked, on = true still leaves the button disabled. The three-gain
// variant simply follows on.
void ZvRGBWBPanel::setWBOnceEnabled(bool on) { onceButton->setEnabled(on && (!twoGain || regionRadio->isChecked())); }
void ZvRGBWBPanel::setWBDefaultEnabled(bool on) { defaultsButton->setEnabled(on); }
// gainsAllowed() reads the manual radio at the moment of the call, and nothing here repeats the
// test when the mode changes. Set the mode first and enable the gains afterwards: in the two-gain
// variant with global checked, setWBREnabled(true) disables the slider.
void ZvRGBWBPanel::setWBREnabled(bool on) { red.slider->setEnabled(gainsAllowed(on)); }
void ZvRGBWBPanel::setWBGEnabled(bool on) { green.slider->setEnabled(gainsAllowed(on)); }
void ZvRGBWBPanel::setWBBEnabled(bool on) { blue.slider->setEnabled(gainsAllowed(on)); }

void ZvRGBWBPanel::setWBModeEnabled(bool on)
{
    for (QRadioButton* r : {globalRadio, manualRadio, regionRadio})
        r->setEnabled(on);
}

bool ZvRGBWBPanel::isManualWB() const { return manualRadio->isChecked(); }

// The array is indexed by mode, not by button id: 0 manual, 1 global, 2 region. Any other value
// leaves the current choice as it is.
void ZvRGBWBPanel::setWBMode(int mode)
{
    QRadioButton* radios[] = {manualRadio, globalRadio, regionRadio};
    if (mode >= 0 && mode <= 2)
        radios[mode]->setChecked(true);
}

// ---- ZvROIWBPanel ----------------------------------------------------------------------

ZvROIWBPanel::ZvROIWBPanel(ZvCtrlPanel* owner) : ZvGainWBPanel(owner) { setUp(); }

void ZvROIWBPanel::initUi()
{
    globalRadio = new QRadioButton(stringForId(g_uiStrings, "ids_glauto"));
    manualRadio = new QRadioButton(stringForId(g_uiStrings, "ids_mau"));
    regionRadio = new QRadioButton(stringForId(g_uiStrings, "ids_roi"));
    auto* box = new QVBoxLayout;
    // Once the layout is installed the radios share the box as parent, which makes them exclusive
    // without a button group. None is checked here, so isManualWB() and isWBRectShown() both
    // return false until setAutoWB() or a click picks one.
    for (QRadioButton* r : {globalRadio, manualRadio, regionRadio}) {
        box->addWidget(r);
        connect(r, &QRadioButton::clicked, this, &ZvROIWBPanel::onWBRadioClicked);
    }
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    addGainRows(grid, 0, true);
    defaultsButton = makeButton("ids_defaults", &ZvWBPanel::clickedWBDft);
    box->addLayout(grid);
    box->addWidget(defaultsButton);
    contentBox = boxWith(box);
}

// Must run as a slot of the three radios: a sender that is neither global nor region counts as
// state 0, manual. The sliders are updated before the signal goes out, so a receiver already finds
// the panel in its new state.
void ZvROIWBPanel::onWBRadioClicked()
{
    const QObject* s = sender();
    const int state = s == globalRadio ? 1 : s == regionRadio ? 2 : 0;
    setAutoWB(state);
    emit stateAutoWBChanged(state);
}

// State 0 checks manual, 2 checks region and every other value checks global. It emits none of the
// panel's signals, because the radios are connected through clicked() only.
void ZvROIWBPanel::setAutoWB(int state)
{
    (state == 0 ? manualRadio : state == 2 ? regionRadio : globalRadio)->setChecked(true);
    setWBREnabled(state == 0);
    setWBGEnabled(state == 0);
    setWBBEnabled(state == 0);
}

void ZvROIWBPanel::setWBDefaultEnabled(bool on) { defaultsButton->setEnabled(on); }
// Unlike the RGB variant there is no mode test, so a later setWBREnabled(true) overrides what
// setAutoWB() has set.
void ZvROIWBPanel::setWBREnabled(bool on) { red.slider->setEnabled(on); }
void ZvROIWBPanel::setWBGEnabled(bool on) { green.slider->setEnabled(on); }
void ZvROIWBPanel::setWBBEnabled(bool on) { blue.slider->setEnabled(on); }

void ZvROIWBPanel::setWBModeEnabled(bool on)
{
    for (QRadioButton* r : {globalRadio, manualRadio, regionRadio})
        r->setEnabled(on);
}

bool ZvROIWBPanel::isManualWB() const { return manualRadio->isChecked(); }
bool ZvROIWBPanel::isWBRectShown() const { return regionRadio->isChecked(); }
