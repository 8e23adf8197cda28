// The cooler panel. User actions go to the camera through the signals; the
// camera's state comes in through the setters, which stay silent so that
// opening a cooled camera leaves its target and fan as they are.
#include "app/panels/ZvTecPanel.h"

#include "app/panels/ZvCtrlPanel.h"
#include "app/shell/UiStrings.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

// Turns the user's cooling, target and fan choices into signals and shows reported state in the
// same widgets. The radios and the fan slider drive each other: switching on moves the fan to its
// maximum, and a fan level of 0 switches cooling off. setTecOn and setFanSpeed block their
// widgets' signals, so reported state does not set off that coupling. A changed target goes out
// only with the apply button or when cooling is switched on.
ZvTecPanel::ZvTecPanel(ZvCtrlPanel* owner) : ZvPanel(nullptr), m_owner(owner) { setUp(); }

void ZvTecPanel::initHeader() { makeHeader(QStringLiteral(":/images/cooling.png"), "ids_cool", m_owner); }

void ZvTecPanel::initUi()
{
    auto text = [](const char* id) { return stringForId(g_uiStrings, id); };
    applyButton = new QPushButton(text("ids_apply"));
    onRadio = new QRadioButton(text("ids_on"));
    offRadio = new QRadioButton(text("ids_off"));
    targetBox = new QSpinBox;
    fanSlider = new QSlider(Qt::Horizontal);
    fanSlider->setTickPosition(QSlider::TicksAbove);
    fanSlider->setTickInterval(1);

    auto* targetRow = new QHBoxLayout;
    targetRow->addWidget(onRadio);
    targetRow->addWidget(new QLabel(text("ids_ttemp") + QLatin1Char('(') + text("ids_ucelsius") + QStringLiteral("):")));
    targetRow->addWidget(targetBox);
    targetRow->addWidget(applyButton);
    auto* tecBox = new QVBoxLayout;
    tecBox->addLayout(targetRow);
    tecBox->addWidget(offRadio);
    auto* tecGroup = new QGroupBox(text("ids_tec"));
    tecGroup->setLayout(tecBox);

    auto* fanLabels = new QHBoxLayout;
    fanLabels->addWidget(new QLabel(text("ids_off")));
    fanLabels->addStretch(1);
    fanLabels->addWidget(new QLabel(text("ids_high")));
    auto* fanBox = new QVBoxLayout;
    fanBox->addLayout(fanLabels);
    fanBox->addWidget(fanSlider);
    auto* fanGroup = new QGroupBox(text("ids_fan"));
    fanGroup->setLayout(fanBox);

    auto* box = new QVBoxLayout;
    box->addWidget(tecGroup);
    box->addWidget(fanGroup);
    contentBox = new QGroupBox;
    contentBox->setLayout(box);

    // Changing over toggles both radios, so the slot reads their state instead of relying on which
    // one fired.
    connect(onRadio, &QRadioButton::toggled, this, &ZvTecPanel::onTecStatusChanged);
    connect(offRadio, &QRadioButton::toggled, this, &ZvTecPanel::onTecStatusChanged);
    connect(applyButton, &QPushButton::clicked, this, &ZvTecPanel::onTecTempChanged);
    connect(fanSlider, &QSlider::valueChanged, this, &ZvTecPanel::onFanSpeedLevelChanged);
}

void ZvTecPanel::updateTargetEnabled()
{
    targetBox->setEnabled(onRadio->isChecked());
    applyButton->setEnabled(onRadio->isChecked());
}

void ZvTecPanel::onTecStatusChanged()
{
    updateTargetEnabled();
    if (onRadio->isChecked()) {
        emit tecStatusChanged(true, targetBox->value());
        // Cooling needs the fan: switching on runs it at full speed.
        fanSlider->setValue(fanSlider->maximum());
    } else if (offRadio->isChecked()) {
        emit tecStatusChanged(false, 0);
    }
}

void ZvTecPanel::onTecTempChanged() { emit tecTempChanged(targetBox->value()); }

void ZvTecPanel::onFanSpeedLevelChanged(int level)
{
    // Without the fan the cooler must not run.
    if (level == 0)
        offRadio->setChecked(true);
    // At level 0 the off radio has already run onTecStatusChanged if it was not checked before, so
    // tecStatusChanged(false, 0) precedes this signal.
    emit fanSpeedLevelChanged(level);
}

void ZvTecPanel::setTecEnabled(bool on)
{
    onRadio->setEnabled(on);
    offRadio->setEnabled(on);
    // Enabling leaves the target controls alone, as they also depend on the on radio; setTecOn
    // updates them, so call it after setTecEnabled(true).
    if (!on) {
        targetBox->setEnabled(false);
        applyButton->setEnabled(false);
    }
}

void ZvTecPanel::setTecOn(bool on)
{
    {
        // Checking one radio unchecks the other, so both need blocking. The inner scope ends the
        // blocking before the target controls are updated by hand, which the silenced slot would
        // otherwise do.
        const QSignalBlocker blockOn(onRadio);
        const QSignalBlocker blockOff(offRadio);
        (on ? onRadio : offRadio)->setChecked(true);
    }
    if (onRadio->isEnabled())
        updateTargetEnabled();
}

void ZvTecPanel::setTargetTemperature(int value, int min, int max)
{
    if (min != 0 || max != 0)
        targetBox->setRange(min / 10, max / 10);
    // Integer division drops the tenths towards zero: -155 shows as -15. No blocker is needed,
    // because the box's valueChanged is not connected.
    targetBox->setValue(value / 10);
}

void ZvTecPanel::setFanEnabled(bool on) { fanSlider->setEnabled(on); }

void ZvTecPanel::setFanSpeed(int position, int min, int max)
{
    // Must precede setRange, which can move the handle too. Unblocked, a reported 0 would check
    // the off radio and emit signals.
    const QSignalBlocker block(fanSlider);
    if (min != 0 || max != 0)
        fanSlider->setRange(min, max);
    fanSlider->setValue(position);
}
