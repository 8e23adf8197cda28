// The image-adjust panels: black balance, black level, colour, light
// frequency, frame rate, colour mode, flips, sampling and bit depth.
#include "app/panels/ZvImageAdjustPanels.h"

#include "app/panels/ZvCtrlPanel.h"
#include "app/shell/UiStrings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// The widgets built below take a copy of the wording when they are created, so a later change of
// g_uiStrings does not reach an existing panel by itself.
const QString& text(const char* id) { return stringForId(g_uiStrings, id); }

// The controls are created without a parent. Installing the layout makes the box the parent of
// each widget in it, so the box then owns them and deletes them.
QGroupBox* boxWith(QLayout* layout)
{
    auto* box = new QGroupBox;
    box->setLayout(layout);
    return box;
}

// The layout has no widget of its own yet, so the listed widgets stay unparented until the column
// is handed to boxWith.
QVBoxLayout* columnOf(std::initializer_list<QWidget*> widgets)
{
    auto* column = new QVBoxLayout;
    for (QWidget* w : widgets)
        column->addWidget(w);
    return column;
}

// A slider row that first reports its value and then shows it.
template <typename Panel>
ZvSliderRow reportingRow(Panel* panel, QGridLayout* grid, int row, const char* nameId, int minimum, int maximum,
                         int position, void (Panel::*signal)(int))
{
    // The starting text is passed in here because the connection below does not exist yet: the
    // initial position neither emits the panel's signal nor refreshes the label.
    const ZvSliderRow r =
        addSliderRow(grid, row, text(nameId), minimum, maximum, position, QString::number(position));
    // The panel is the context object, so the connection ends with it. The label pointer is copied
    // into the lambda because r is a local. valueChanged also fires for changes made in code, so
    // setting the slider reports just as dragging does; a directly connected receiver runs while
    // the label still shows the previous number.
    QObject::connect(r.slider, &QSlider::valueChanged, panel, [panel, signal, label = r.value](int v) {
        emit(panel->*signal)(v);
        label->setText(QString::number(v));
    });
    return r;
}

} // namespace

// The text is filled, never used as a format: a language file's "%n" or
// "%s" must not reach printf. A text without a number place gets the number in front.
QString bitDepthText(int bits)
{
    const QString& t = text("ids_bits");
    const QString n = QString::number(bits);
    // Only the presence of a percent sign is tested. With the plain text "bits", 8 gives "8 bits";
    // a text containing a percent sign goes through fillUiText instead.
    return t.contains(QLatin1Char('%')) ? fillUiText(t, {n}) : n + QLatin1Char(' ') + t;
}

// ---- ZvBBPanel -----------------------------------------------------------------------

ZvBBPanel::ZvBBPanel(ZvCtrlPanel* controlPanel) : ZvPanel(nullptr), m_controlPanel(controlPanel) { setUp(); }

void ZvBBPanel::initHeader() { makeHeader(QStringLiteral(":/images/bb.png"), "ids_blackbalance", m_controlPanel); }

void ZvBBPanel::notifyHideStatusChanged() { emit bbPanelHideStatusChanged(2); }

void ZvBBPanel::initUi()
{
    auto* grid = new QGridLayout;
    // Each row is stored under its Channel value, which channelValue, the setters and the show
    // methods use as the index. The grid positions step by two, leaving one grid row free between
    // neighbouring calls; keep that step when adding a channel.
    rows[Red] = reportingRow(this, grid, 1, "ids_red", 0, 255, 0, &ZvBBPanel::valueBBRedChanged);
    rows[Green] = reportingRow(this, grid, 3, "ids_green", 0, 255, 0, &ZvBBPanel::valueBBGreenChanged);
    rows[Blue] = reportingRow(this, grid, 5, "ids_blue", 0, 255, 0, &ZvBBPanel::valueBBBlueChanged);
    rows[Gray] = reportingRow(this, grid, 7, "ids_gray", 0, 255, 0, &ZvBBPanel::valueBBGrayChanged);
    bbButton = new QPushButton(text("ids_blackbalance"));
    defaultsButton = new QPushButton(text("ids_defaults"));
    // Both buttons forward signal to signal. They are not checkable, so the bool that arrives is
    // false on each click and carries no information.
    connect(bbButton, &QPushButton::clicked, this, &ZvBBPanel::clickedBB);
    connect(defaultsButton, &QPushButton::clicked, this, &ZvBBPanel::clickedBBDft);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bbButton);
    buttons->addWidget(defaultsButton);
    auto* box = new QVBoxLayout;
    box->addLayout(grid);
    box->addLayout(buttons);
    contentBox = boxWith(box);
}

int ZvBBPanel::channelValue(Channel c) const { return rows[c].slider->value(); }
// Narrowing the range can move the slider and so emit the channel's signal: with the value at 200,
// a new range of 0 to 100 pulls it to 100 and reports 100.
void ZvBBPanel::setChannelRange(Channel c, int minimum, int maximum) { rows[c].slider->setRange(minimum, maximum); }
// QSlider clamps to the current range, so when both change, set the range first. Setting the value
// already shown emits nothing.
void ZvBBPanel::setChannelValue(Channel c, int value) { rows[c].slider->setValue(value); }

// Hiding a row leaves its slider value alone, so channelValue still answers for the hidden channel
// and the value is back when the row is shown again.
void ZvBBPanel::showColorRows()
{
    for (Channel c : {Red, Green, Blue})
        rows[c].setVisible(true);
    rows[Gray].setVisible(false);
}

void ZvBBPanel::showGrayRow()
{
    for (Channel c : {Red, Green, Blue})
        rows[c].setVisible(false);
    rows[Gray].setVisible(true);
}

// ---- ZvBlackLevelPanel ---------------------------------------------------------------

ZvBlackLevelPanel::ZvBlackLevelPanel(ZvCtrlPanel* controlPanel) : ZvPanel(nullptr), m_controlPanel(controlPanel)
{
    // This runs in the derived constructor, not in ZvPanel's, because virtual calls made while the
    // base is being constructed would not reach the overrides here. m_controlPanel, which
    // initHeader passes on, is already set at this point.
    setUp();
}

void ZvBlackLevelPanel::initHeader()
{
    makeHeader(QStringLiteral(":/images/blacklevel.png"), "ids_bl", m_controlPanel);
}

void ZvBlackLevelPanel::initUi()
{
    valueLabel = new QLabel(QStringLiteral("0"));
    // The label text and the slider maximum below are two separate copies of the same limit.
    // Whoever changes the slider's range must also change this label.
    maximumLabel = new QLabel(QStringLiteral("31"));
    slider = makePanelSlider(0, 31, 0);
    slider->setTickInterval(1);
    // The slider's signal is only passed on. Unlike the rows from reportingRow, nothing here
    // updates valueLabel, so the code that handles sliderValChanged or sets the slider has to do
    // it.
    connect(slider, &QSlider::valueChanged, this, &ZvBlackLevelPanel::sliderValChanged);
    auto* top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(valueLabel);
    auto* range = new QHBoxLayout;
    range->addWidget(new QLabel(QStringLiteral("0")));
    range->addStretch();
    range->addWidget(maximumLabel);
    auto* box = new QVBoxLayout;
    box->addLayout(top);
    box->addLayout(range);
    box->addWidget(slider);
    contentBox = boxWith(box);
}

// ---- ZvColorPanel --------------------------------------------------------------------

ZvColorPanel::ZvColorPanel(ZvCtrlPanel* controlPanel) : ZvPanel(nullptr), m_controlPanel(controlPanel) { setUp(); }

void ZvColorPanel::initHeader()
{
    makeHeader(QStringLiteral(":/images/color.png"), "ids_coloradjust", m_controlPanel);
}

void ZvColorPanel::initUi()
{
    auto* grid = new QGridLayout;
    // These ranges and positions are starting values; the setters below take a new minimum and
    // maximum together with the position.
    hue = reportingRow(this, grid, 1, "ids_hue", -180, 180, 0, &ZvColorPanel::valueHueChanged);
    saturation = reportingRow(this, grid, 3, "ids_sat", 0, 255, 128, &ZvColorPanel::valueSatChanged);
    brightness = reportingRow(this, grid, 5, "ids_bri", -255, 255, 0, &ZvColorPanel::valueBriChanged);
    contrast = reportingRow(this, grid, 7, "ids_con", -255, 255, 0, &ZvColorPanel::valueConChanged);
    gamma = reportingRow(this, grid, 9, "ids_gamma", 20, 180, 100, &ZvColorPanel::valueGamChanged);
    // All five sliders share one pressed and one released signal, so a receiver cannot tell from
    // them which slider is held. Qt sends the pair for dragging the handle; changes by keyboard or
    // from code arrive as value signals without it.
    for (const ZvSliderRow* r : {&hue, &saturation, &brightness, &contrast, &gamma}) {
        connect(r->slider, &QSlider::sliderPressed, this, &ZvColorPanel::sliderPressed);
        connect(r->slider, &QSlider::sliderReleased, this, &ZvColorPanel::sliderReleased);
    }
    defaultsButton = new QPushButton(text("ids_defaults"));
    connect(defaultsButton, &QPushButton::clicked, this, &ZvColorPanel::clickedColorDft);
    auto* box = new QVBoxLayout;
    box->addLayout(grid);
    box->addWidget(defaultsButton);
    contentBox = boxWith(box);
}

// The position comes first here, followed by minimum and maximum, whereas reportingRow takes the
// position last. All are plain ints, so a swapped order still compiles.
void ZvColorPanel::setHue(int p, int mn, int mx) { setSliderPosition(hue.slider, p, mn, mx); }
void ZvColorPanel::setSaturation(int p, int mn, int mx) { setSliderPosition(saturation.slider, p, mn, mx); }
void ZvColorPanel::setBrightness(int p, int mn, int mx) { setSliderPosition(brightness.slider, p, mn, mx); }
void ZvColorPanel::setContrast(int p, int mn, int mx) { setSliderPosition(contrast.slider, p, mn, mx); }
void ZvColorPanel::setGamma(int p, int mn, int mx) { setSliderPosition(gamma.slider, p, mn, mx); }
// The enable setters touch only the slider; the row's labels and the defaults button keep their
// state.
void ZvColorPanel::setHueEnabled(bool on) { hue.slider->setEnabled(on); }
void ZvColorPanel::setSaturationEnabled(bool on) { saturation.slider->setEnabled(on); }
void ZvColorPanel::setBrightnessEnabled(bool on) { brightness.slider->setEnabled(on); }
void ZvColorPanel::setContrastEnabled(bool on) { contrast.slider->setEnabled(on); }
void ZvColorPanel::setGammaEnabled(bool on) { gamma.slider->setEnabled(on); }

// ---- ZvPowerPanel --------------------------------------------------------------------

ZvPowerPanel::ZvPowerPanel(ZvCtrlPanel* controlPanel) : ZvPanel(nullptr), m_controlPanel(controlPanel) { setUp(); }

void ZvPowerPanel::initHeader() { makeHeader(QStringLiteral(":/images/light.png"), "ids_power", m_controlPanel); }

void ZvPowerPanel::initUi()
{
    ac50 = new QRadioButton(text("IDD_CAMERALS.ac50"));
    ac60 = new QRadioButton(text("IDD_CAMERALS.ac60"));
    dc = new QRadioButton(text("IDD_CAMERALS.dc"));
    auto* description = new QLabel(text("IDD_CAMERALS.desc"));
    description->setWordWrap(true);
    // Listening to toggled instead of clicked makes a selection through setLightFrequency report
    // like a user's click. A switch toggles two radios, the one gaining the check and the one
    // losing it, and the handler drops the second.
    for (QRadioButton* r : {ac50, ac60, dc})
        connect(r, &QRadioButton::toggled, this, &ZvPowerPanel::onClickedLightFrequency);
    contentBox = boxWith(columnOf({ac50, ac60, dc, description}));
}

void ZvPowerPanel::setLightFrequency(int code, bool checked)
{
    // The array is in code order, 0 for 60 Hz and 1 for 50 Hz, which differs from the order on
    // screen, where 50 Hz comes first. It must match the codes in onClickedLightFrequency.
    QRadioButton* radios[] = {ac60, ac50, dc};
    // Any other code is ignored and leaves the selection as it was. Choosing the radio that is
    // already checked toggles nothing, so no signal follows.
    if (code >= 0 && code <= 2)
        radios[code]->setChecked(checked);
}

void ZvPowerPanel::onClickedLightFrequency(bool checked)
{
    if (!checked)
        return; // the radio that lost the check
    int code = -1;
    // This small step is the one used for direct current, whose branch sets only the code.
    float step = 0.001f;
    if (ac50->isChecked()) {
        code = 1;
        // Mains light pulses twice per cycle, so the step is one pulse in milliseconds: 1000 / (2
        // * 50) = 10 here, and 1000 / (2 * 60) = 8.333333 for 60 Hz. Exposures that are multiples
        // of it collect whole pulses.
        step = 10.0f;
    } else if (ac60->isChecked()) {
        code = 0;
        step = 8.333333f;
    } else if (dc->isChecked()) {
        code = 2;
    }
    // The frequency is announced before the step, so a directly connected receiver of
    // expTimeStepChanged runs after the new code has been delivered.
    emit clickedLightFrequency(code, true);
    emit expTimeStepChanged(step);
}

// ---- ZvFramePanel --------------------------------------------------------------------

ZvFramePanel::ZvFramePanel(ZvCtrlPanel* controlPanel) : ZvPanel(nullptr), m_controlPanel(controlPanel) { setUp(); }

void ZvFramePanel::initHeader() { makeHeader(QStringLiteral(":/images/speed.png"), "ids_framerate", m_controlPanel); }

void ZvFramePanel::initUi()
{
    auto* low = new QLabel(text("IDD_CAMERASPEED.low"));
    auto* high = new QLabel(text("IDD_CAMERASPEED.high"));
    speedSlider = makePanelSlider(0, 3, 0);
    speedSlider->setTickInterval(1);
    speedSlider->setTickPosition(QSlider::TicksAbove);
    speedSlider->setMaximumHeight(QWIDGETSIZE_MAX); // the ticks need the room

    auto* bandwidthName = new QLabel(text("ids_bandw"));
    auto* bandwidthLeft = new QLabel(QStringLiteral("100%"));
    bandwidthValueLabel = new QLabel(QStringLiteral("100%"));
    bandwidthSlider = makePanelSlider(0, 100, 100);
    bandwidthSlider->setTickInterval(1);
    auto* frameRateName = new QLabel(text("ids_framerate"));
    frameRateValueLabel = new QLabel;
    frameRateRangeLabel = new QLabel;
    // With a range of 0 to 0 the slider cannot move until a real range is set through the public
    // pointer. It also gets no connection in this method.
    frameRateSlider = makePanelSlider(0, 0, 0);
    auto* description = new QLabel(text("IDD_CAMERASPEED.com"));
    description->setWordWrap(true);

    // A stretch goes before every widget but the first, which pushes the first to the left edge
    // and the last to the right edge, with the others spread between.
    auto row = [](std::initializer_list<QWidget*> widgets) {
        auto* r = new QHBoxLayout;
        bool first = true;
        for (QWidget* w : widgets) {
            if (!first)
                r->addStretch();
            r->addWidget(w);
            first = false;
        }
        return r;
    };
    auto* grid = new QGridLayout;
    grid->addWidget(low, 0, 0, Qt::AlignLeft);
    grid->addWidget(high, 0, 7, Qt::AlignRight);
    // The grid is treated as eight columns: sliders and rows span all of them, while the low and
    // high captions sit in columns 0 and 7 to mark the slider's ends.
    grid->addWidget(speedSlider, 1, 0, 1, 8);
    grid->addLayout(row({bandwidthName, bandwidthLeft, bandwidthValueLabel}), 2, 0, 1, 8);
    grid->addWidget(bandwidthSlider, 3, 0, 1, 8);
    grid->addLayout(row({frameRateName, frameRateValueLabel, frameRateRangeLabel}), 4, 0, 1, 8);
    grid->addWidget(frameRateSlider, 5, 0, 1, 8);
    grid->addWidget(description, 6, 0, 4, 8);
    contentBox = boxWith(grid);

    // These two lists drive the mode switch. A control added to the panel must join one of them,
    // or it stays visible in both modes, as the description does. The lists do not own the
    // widgets.
    m_speedWidgets = {low, high, speedSlider};
    m_bandwidthWidgets = {bandwidthName,      bandwidthLeft,       bandwidthValueLabel, bandwidthSlider,
                          frameRateName,      frameRateValueLabel, frameRateRangeLabel, frameRateSlider};
    connect(speedSlider, &QSlider::valueChanged, this, &ZvFramePanel::valueFrameSpeedChanged);
    connect(bandwidthSlider, &QSlider::valueChanged, this, &ZvFramePanel::valueBandWidthChanged);
}

void ZvFramePanel::setSpeedLevel(int p, int mn, int mx) { setSliderPosition(speedSlider, p, mn, mx); }

// The two show methods are exact opposites. Neither is called while the panel is built, so the
// owner has to pick a mode; until then neither group has been hidden.
void ZvFramePanel::showSpeedLevelMode()
{
    for (QWidget* w : m_speedWidgets)
        w->setVisible(true);
    for (QWidget* w : m_bandwidthWidgets)
        w->setVisible(false);
}

void ZvFramePanel::showBandwidthMode()
{
    for (QWidget* w : m_speedWidgets)
        w->setVisible(false);
    for (QWidget* w : m_bandwidthWidgets)
        w->setVisible(true);
}

// ---- ZvChromaPanel -------------------------------------------------------------------

ZvChromaPanel::ZvChromaPanel(ZvCtrlPanel* controlPanel, bool withNegative)
    : ZvPanel(nullptr), m_controlPanel(controlPanel), m_withNegative(withNegative)
{
    // m_withNegative is set in the initialiser list, before this call, because initUi reads it to
    // decide where the negative radio goes.
    setUp();
}

void ZvChromaPanel::initHeader() { makeHeader(QStringLiteral(":/images/mode.png"), "ids_colorgray", m_controlPanel); }

void ZvChromaPanel::initUi()
{
    colorRadio = new QRadioButton(text("IDD_CAMERAMODE.color"));
    grayRadio = new QRadioButton(text("IDD_CAMERAMODE.gray"));
    negativeRadio = new QRadioButton(text("IDD_CAMERAMODE.neg"));
    group = new QButtonGroup(this);
    // The ids given here are the mode numbers that clickedColorMode sends, so renumbering them
    // changes what receivers get.
    group->addButton(colorRadio, 0);
    group->addButton(grayRadio, 1);
    group->addButton(negativeRadio, 2);
    colorRadio->setChecked(true);
    auto* column = columnOf({colorRadio, grayRadio});
    if (m_withNegative) {
        column->addWidget(negativeRadio);
    } else {
        // The radio exists even when it is not offered, so the loop below and users of the public
        // pointer need no null check. It is in no layout, so the panel must become its parent;
        // otherwise it would have no owner.
        negativeRadio->setParent(this);
        negativeRadio->hide();
    }
    // clicked fires for user action only, so setColorMode does not report back. Negative arrives
    // as mode 2 with color false, gray as mode 1 with color false, and colour as mode 0 with true.
    for (QRadioButton* r : {colorRadio, grayRadio, negativeRadio})
        connect(r, &QRadioButton::clicked, this,
                [this] { emit clickedColorMode(group->checkedId(), colorRadio->isChecked()); });
    contentBox = boxWith(column);
}

// Only colour or gray can be selected this way, and false replaces a checked negative with gray.
// No clickedColorMode is emitted.
void ZvChromaPanel::setColorMode(bool color)
{
    // Exclusive group: checking one radio unchecks the others.
    (color ? colorRadio : grayRadio)->setChecked(true);
}

// ---- ZvFlipPanel ---------------------------------------------------------------------

ZvFlipPanel::ZvFlipPanel(ZvCtrlPanel* controlPanel) : ZvPanel(nullptr), m_controlPanel(controlPanel) { setUp(); }

void ZvFlipPanel::initHeader() { makeHeader(QStringLiteral(":/images/flip.png"), "ids_flip", m_controlPanel); }

void ZvFlipPanel::initUi()
{
    hBox = new QCheckBox(text("ids_horz"));
    vBox = new QCheckBox(text("ids_vert"));
    // clicked is not emitted by setChecked, so setHFlip and setVFlip can show the camera's state
    // without sending it back as a command.
    connect(hBox, &QCheckBox::clicked, this, &ZvFlipPanel::clickedHFlip);
    connect(vBox, &QCheckBox::clicked, this, &ZvFlipPanel::clickedVFlip);
    contentBox = boxWith(columnOf({hBox, vBox}));
}

void ZvFlipPanel::setHFlipEnabled(bool on) { hBox->setEnabled(on); }
void ZvFlipPanel::setVFlipEnabled(bool on) { vBox->setEnabled(on); }
void ZvFlipPanel::setHFlip(bool on) { hBox->setChecked(on); }
void ZvFlipPanel::setVFlip(bool on) { vBox->setChecked(on); }

// ---- ZvSamplePanel -------------------------------------------------------------------

ZvSamplePanel::ZvSamplePanel(ZvCtrlPanel* controlPanel) : ZvPanel(nullptr), m_controlPanel(controlPanel) { setUp(); }

void ZvSamplePanel::initHeader() { makeHeader(QStringLiteral(":/images/sample.png"), "ids_sampling", m_controlPanel); }

void ZvSamplePanel::initUi()
{
    binRadio = new QRadioButton(text("ids_bin"));
    skipRadio = new QRadioButton(text("ids_skip"));
    for (QRadioButton* r : {binRadio, skipRadio})
        connect(r, &QRadioButton::clicked, this, &ZvSamplePanel::onClickedSubsample);
    contentBox = boxWith(columnOf({binRadio, skipRadio}));
}

void ZvSamplePanel::setSampling(int mode, bool checked)
{
    // An unknown mode greys out the content and leaves the radios as they were. A later valid mode
    // only changes the selection; it does not enable the content again.
    if (mode != 0 && mode != 1) {
        setContentEnabled(false);
        return;
    }
    (mode == 0 ? binRadio : skipRadio)->setChecked(checked);
    (mode == 0 ? skipRadio : binRadio)->setChecked(!checked);
}

void ZvSamplePanel::onClickedSubsample(bool checked)
{
    // The mode is read from the radios, not from the sender: 0 for bin, 1 for skip, the same
    // numbers setSampling accepts, and -1 if neither is checked.
    const int mode = binRadio->isChecked() ? 0 : skipRadio->isChecked() ? 1 : -1;
    emit clickedSubSample(mode, checked);
}

// ---- ZvBitdepthPanel -----------------------------------------------------------------

ZvBitdepthPanel::ZvBitdepthPanel(ZvCtrlPanel* controlPanel) : ZvPanel(nullptr), m_controlPanel(controlPanel)
{
    setUp();
}

void ZvBitdepthPanel::initHeader()
{
    makeHeader(QStringLiteral(":/images/bitdepth.png"), "ids_bitdepth", m_controlPanel);
}

void ZvBitdepthPanel::initUi()
{
    lowRadio = new QRadioButton(bitDepthText(8));
    // 16 is only the initial wording; setBitDepth replaces it once the real maximum depth is
    // known.
    highRadio = new QRadioButton(bitDepthText(16));
    pixelFormatList = new QComboBox;
    for (QRadioButton* r : {lowRadio, highRadio})
        connect(r, &QRadioButton::clicked, this, &ZvBitdepthPanel::onClickedBitdepth);
    contentBox = boxWith(columnOf({lowRadio, highRadio, pixelFormatList}));
}

void ZvBitdepthPanel::setBitDepth(int maxDepth, int which, bool checked)
{
    // A maximum of 8 has no high depth to name, so the disabled radio reads 16. A maximum of 12
    // puts 12 on the enabled radio.
    const QString highText = bitDepthText(maxDepth == 8 ? 16 : maxDepth);
    if (maxDepth == 8) {
        lowRadio->setEnabled(true);
        highRadio->setEnabled(false);
        highRadio->setText(highText);
    } else if (maxDepth == 10 || maxDepth == 12 || maxDepth == 14 || maxDepth == 16) {
        // Only the listed depths change the text and the enabled state; any other maximum leaves
        // both as the previous call set them, and the selection below still goes ahead.
        lowRadio->setEnabled(true);
        highRadio->setEnabled(true);
        highRadio->setText(highText);
    }
    // This check comes after the texts are updated, so the high radio names the right depth even
    // when the content is disabled.
    if (which != 0 && which != 1) {
        setContentEnabled(false);
        return;
    }
    // Both radios share the group box: set the checked one last so exclusivity keeps it.
    QRadioButton* chosen = which == 0 ? lowRadio : highRadio;
    QRadioButton* other = which == 0 ? highRadio : lowRadio;
    if (checked) {
        chosen->setChecked(true);
    } else {
        // Qt refuses to uncheck the checked radio of an exclusive set, so exclusivity is lifted
        // for that one step and restored before the other is checked. With which 1 and checked
        // false, the high radio is cleared and the low one selected. No signal goes out, since
        // only clicked is connected.
        chosen->setAutoExclusive(false);
        chosen->setChecked(false);
        chosen->setAutoExclusive(true);
        other->setChecked(true);
    }
}

void ZvBitdepthPanel::showBitDepthMode()
{
    lowRadio->show();
    highRadio->show();
    pixelFormatList->hide();
}

void ZvBitdepthPanel::showPixelFormatMode()
{
    lowRadio->hide();
    highRadio->hide();
    pixelFormatList->show();
    // The list is emptied before the request goes out, so whoever answers showPixelFormatName can
    // simply append the names; entries from an earlier call would otherwise pile up.
    pixelFormatList->clear();
    emit showPixelFormatName();
}

void ZvBitdepthPanel::onClickedBitdepth(bool checked)
{
    // The value uses the same numbers as the which argument of setBitDepth: 0 for the low radio, 1
    // for the high one.
    const int value = lowRadio->isChecked() ? 0 : highRadio->isChecked() ? 1 : -1;
    emit clickedBitdepth(value, checked);
}
