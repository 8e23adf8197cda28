// The exposure panels: the shared controls and rules, and the two variants'
// differences (target slider or low-light box, time and gain texts).
#include "app/panels/ZvExpPanel.h"

#include "app/panels/ZvCtrlPanel.h"
#include "app/panels/ZvSliderRow.h"
#include "app/shell/FrameUtils.h"
#include "app/shell/UiStrings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

// Leaves out leading units that are zero and pads the others to two digits. Below a minute
// everything is given in milliseconds: 1234567 becomes 1000 + 234 + 0.567, shown as 1234.57ms.
// From a minute on the microseconds are dropped: 61234567 becomes 01m01s234.00ms.
QString exposureTimeText(uint32_t microseconds)
{
    const SplitTime t = splitMicroseconds(microseconds);
    if (t.hours)
        return QString::asprintf("%.2uh%.2um%.2us%.2fms", t.hours, t.minutes, t.seconds, double(t.milliseconds));
    if (t.minutes)
        return QString::asprintf("%.2um%.2us%.2fms", t.minutes, t.seconds, double(t.milliseconds));
    return QString::asprintf("%.2fms", t.seconds * 1000.0 + t.milliseconds + t.microseconds / 1000.0);
}

// Only keeps the owner. The variants call setUp from their own constructors, because a virtual
// call made in this one would not reach their overrides.
ZvExpPanel::ZvExpPanel(ZvCtrlPanel* owner) : ZvPanel(nullptr), m_owner(owner) {}

void ZvExpPanel::initHeader() { makeHeader(QStringLiteral(":/images/exposure.png"), "ids_expandgain", m_owner); }

void ZvExpPanel::notifyHideStatusChanged() { emit expPanelHideStatusChanged(1); }

// Builds the controls of both variants. With a target the low-light box is not created, without
// one the target slider and its value are not, so the setters test those pointers. Time and gain
// use the same grid rows either way, and rows left empty take no height.
void ZvExpPanel::buildContent(bool withTarget)
{
    auto* grid = new QGridLayout;
    m_autoBox = new QCheckBox(stringForId(g_uiStrings, "ids_autoe"));
    grid->addWidget(m_autoBox, 0, 0, 1, 8, Qt::AlignLeft);
    if (withTarget) {
        const ZvSliderRow target =
            addSliderRow(grid, 2, stringForId(g_uiStrings, "ids_expta"), 16, 220, 120, QStringLiteral("120"));
        m_targetValue = target.value;
        m_targetSlider = target.slider;
    } else {
        m_lowLightBox = new QCheckBox(stringForId(g_uiStrings, "IDD_CAMERAEXPOSURE.ll"));
        // Starts disabled and waits for setLowLightCompEnabled.
        m_lowLightBox->setEnabled(false);
        grid->addWidget(m_lowLightBox, 1, 0, 1, 8, Qt::AlignLeft);
    }

    grid->addWidget(new QLabel(stringForId(g_uiStrings, "ids_expti")), 4, 0, Qt::AlignLeft);
    // The time is a flat button that looks like a label until the mouse is over it; a click on it
    // emits valueExpTimeEdit.
    m_timeButton = new QPushButton(QStringLiteral("10ms"));
    m_timeButton->setFlat(true);
    m_timeButton->setStyleSheet(QStringLiteral("QPushButton{border:1px solid transparent;text-align:right;}"
                                               "QPushButton:hover{border:1px solid rgb(210, 210, 210);}"));
    grid->addWidget(m_timeButton, 4, 7, Qt::AlignRight);
    m_timeSlider = new QSlider(Qt::Horizontal);
    m_timeSlider->setMaximumHeight(16);
    grid->addWidget(m_timeSlider, 5, 0, 1, 8);

    grid->addWidget(new QLabel(stringForId(g_uiStrings, "ids_gain")), 6, 0, Qt::AlignLeft);
    m_gainValue = new QLabel(QStringLiteral("1.00"));
    grid->addWidget(m_gainValue, 6, 7, Qt::AlignRight);
    m_gainSlider = new QSlider(Qt::Horizontal);
    m_gainSlider->setMaximumHeight(16);
    grid->addWidget(m_gainSlider, 7, 0, 1, 8);

    m_defaultsButton = new QPushButton(stringForId(g_uiStrings, "ids_defaults"));
    auto* box = new QVBoxLayout;
    box->addLayout(grid);
    box->addWidget(m_defaultsButton);
    contentBox = new QGroupBox;
    // Setting the layout makes the widgets created above without a parent children of contentBox,
    // which then owns them.
    contentBox->setLayout(box);

    connect(m_autoBox, &QCheckBox::stateChanged, this, &ZvExpPanel::stateAEChanged);
    if (m_lowLightBox)
        connect(m_lowLightBox, &QCheckBox::stateChanged, this, &ZvExpPanel::stateLLCChanged);
    connect(m_defaultsButton, &QPushButton::clicked, this, &ZvExpPanel::clickedExpDft);
    connect(m_timeButton, &QPushButton::clicked, this, [this] { emit valueExpTimeEdit(); });
    if (m_targetSlider)
        connect(m_targetSlider, &QSlider::valueChanged, this, &ZvExpPanel::onValueChangedAETgt);
    connect(m_timeSlider, &QSlider::valueChanged, this, &ZvExpPanel::onValueChangedExpTime);
    connect(m_gainSlider, &QSlider::valueChanged, this, &ZvExpPanel::onValueChangedExpGain);
    // The press and release of each slider are passed on alike, so a listener can tell a drag from
    // a single change. The target slider is null in the low-light variant.
    for (QSlider* s : {m_targetSlider, m_timeSlider, m_gainSlider}) {
        if (!s)
            continue;
        connect(s, &QSlider::sliderPressed, this, &ZvExpPanel::sliderPressed);
        connect(s, &QSlider::sliderReleased, this, &ZvExpPanel::sliderReleased);
    }
    // After sliderReleased: the camera leaves its dragging state before the time is rounded.
    connect(m_timeSlider, &QSlider::sliderReleased, this, &ZvExpPanel::expTimeSliderReleased);
}

// The target can be moved only in auto exposure, time and gain only in manual. Each setter
// combines the argument with the auto box, so passing true does not enable a control that the
// current mode rules out.
void ZvExpPanel::setExposureTargetEnabled(bool on)
{
    if (m_targetSlider)
        m_targetSlider->setEnabled(m_autoBox->isChecked() && on);
}

void ZvExpPanel::setExposureTimeEnabled(bool on)
{
    m_timeSlider->setEnabled(!m_autoBox->isChecked() && on);
    // isEnabled is also false while a parent widget is disabled, so the button's result depends on
    // the content box being enabled when this runs. Typing a time needs timeEditAllowed as well.
    m_timeButton->setEnabled(m_timeSlider->isEnabled() && timeEditAllowed);
}

void ZvExpPanel::setGainEnabled(bool on) { m_gainSlider->setEnabled(!m_autoBox->isChecked() && on); }

void ZvExpPanel::setLowLightCompEnabled(bool on)
{
    if (m_lowLightBox)
        m_lowLightBox->setEnabled(on);
}

void ZvExpPanel::setAutoExposureEnabled(bool on) { m_autoBox->setEnabled(on); }
void ZvExpPanel::setDefaultEnabled(bool on) { m_defaultsButton->setEnabled(on); }

// The box has to be set first, because the three setters read it. Switching on gives time and gain
// off and target on; switching off gives the reverse. A real change of the box also emits its
// stateChanged signal.
void ZvExpPanel::setAutoExposure(bool on)
{
    m_autoBox->setChecked(on);
    setExposureTimeEnabled(!on);
    setGainEnabled(!on);
    setExposureTargetEnabled(on);
}

void ZvExpPanel::setLowLightComp(bool on)
{
    if (m_lowLightBox)
        m_lowLightBox->setChecked(on);
}

bool ZvExpPanel::isAutoExposure() const { return m_autoBox->isChecked(); }

void ZvExpPanel::setExposureTarget(int position, int minimum, int maximum)
{
    if (m_targetSlider)
        setSliderPosition(m_targetSlider, position, minimum, maximum);
}

void ZvExpPanel::setGain(int position, int minimum, int maximum)
{
    setSliderPosition(m_gainSlider, position, minimum, maximum);
}

// A minimum and maximum of 0 keep the present range.
void ZvExpPanel::setExposureTimePosition(int position, int minimum, int maximum)
{
    if (minimum != 0 || maximum != 0)
        m_timeSlider->setRange(minimum, maximum);
    // A difference of one step is ignored, so small rounding differences do not move the slider.
    // At 500, a position of 501 leaves it alone and 502 moves it.
    if (std::abs(position - m_timeSlider->value()) > 1)
        m_timeSlider->setValue(position);
}

int ZvExpPanel::exposureTimePosition() const { return m_timeSlider->value(); }
int ZvExpPanel::gainPosition() const { return m_gainSlider->value(); }

void ZvExpPanel::setExposureTargetText(int value)
{
    if (m_targetValue)
        m_targetValue->setText(QString::number(value));
}

// Expects microseconds; a variant that is given another unit converts before calling this.
void ZvExpPanel::setExposureTimeText(unsigned value) { m_timeButton->setText(exposureTimeText(value)); }

void ZvExpPanel::onValueChangedAETgt(int value)
{
    // The target is sent on in auto exposure only, while the number beside the slider follows
    // every move.
    if (isAutoExposure())
        emit valueAETgtChanged(value);
    setExposureTargetText(value);
}

// Only a drag by the user reaches the camera: the time text follows the
// camera's answer, and programmatic moves must not echo back.
void ZvExpPanel::onValueChangedExpTime(int value)
{
    if (m_timeSlider->isSliderDown() && !isAutoExposure())
        emit valueExpTimeChanged(value);
}

void ZvExpPanel::onValueChangedExpGain(int value)
{
    // In auto exposure the slider moves to show the camera's own gain, and sending that back would
    // be wrong; the text is updated in both modes.
    if (!isAutoExposure())
        emit valueExpGainChanged(value);
    setGainText(value);
}

// ---- ZvNExpPanel ------------------------------------------------------------------

ZvNExpPanel::ZvNExpPanel(ZvCtrlPanel* owner) : ZvExpPanel(owner)
{
    exposureInMs = false;
    timeEditAllowed = false;
    // Called here so that virtual functions resolve to this class, and after the two flags are
    // set.
    setUp();
}

void ZvNExpPanel::initUi() { buildContent(true); }

void ZvNExpPanel::setExposureTimeText(unsigned value)
{
    // Turns milliseconds into the microseconds the base expects: with exposureInMs set, 15 becomes
    // 15000 and shows as 15.00ms. The product is 32 bits wide, which holds values up to 4294967.
    ZvExpPanel::setExposureTimeText(exposureInMs ? value * 1000u : value);
}

// The slider holds hundredths, so 150 shows as 1.50.
void ZvNExpPanel::setGainText(int value) { m_gainValue->setText(QStringLiteral("%1").arg(value / 100.0, 2, 'f', 2)); }

// ---- ZvLLExpPanel -----------------------------------------------------------------

ZvLLExpPanel::ZvLLExpPanel(ZvCtrlPanel* owner) : ZvExpPanel(owner)
{
    exposureInMs = false;
    timeEditAllowed = false;
    setUp();
}

void ZvLLExpPanel::initUi() { buildContent(false); }

// Here the slider value is the gain itself, with no division: 3 shows as 3.0.
void ZvLLExpPanel::setGainText(int value) { m_gainValue->setText(QStringLiteral("%1").arg(double(value), 2, 'f', 1)); }
