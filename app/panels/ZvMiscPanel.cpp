// The miscellaneous panel: controls in, signals out. Values the camera
// reports come back through the setters and travel to the camera again
// through the same signals, except the silent selections made on opening.
#include "app/panels/ZvMiscPanel.h"

#include "app/panels/ZvCtrlPanel.h"
#include "app/shell/UiStrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

void setSliderValue(QSlider* slider, int pos, int min, int max)
{
    // A minimum and maximum that are both 0 mean "keep the current range". Otherwise the range
    // must come first: moving from 0..99 to 0..500 with position 300, setting the value first
    // would clamp it to 99. The range change can itself emit: a slider at 80 given 0..50 and
    // position 20 reports 50, then 20.
    if (min != 0 || max != 0)
        slider->setRange(min, max);
    slider->setValue(pos);
}

void selectIndex(QComboBox* combo, int index, bool silent)
{
    if (silent) {
        // A silent selection also enables the combo, overriding an earlier disable; the other
        // branch leaves the enabled state alone.
        combo->setEnabled(true);
        // The previous blocking state is restored instead of plain false, so a caller that had
        // already blocked the combo keeps it blocked.
        const bool wasBlocked = combo->blockSignals(true);
        combo->setCurrentIndex(index);
        combo->blockSignals(wasBlocked);
    } else {
        // currentIndexChanged fires only if the index really changes, so selecting the current
        // entry again sends nothing.
        combo->setCurrentIndex(index);
    }
}

} // namespace

ZvMiscPanel::ZvMiscPanel(ZvCtrlPanel* owner) : ZvPanel(nullptr), m_owner(owner) { setUp(); }

void ZvMiscPanel::initHeader() { makeHeader(QStringLiteral(":/images/misc.png"), "ids_misc", m_owner); }

void ZvMiscPanel::initUi()
{
    auto text = [](const char* id) { return stringForId(g_uiStrings, id); };
    sharpnessSlider = new QSlider(Qt::Horizontal);
    sharpnessValue = new QLabel(QStringLiteral("0"));
    denoiseSlider = new QSlider(Qt::Horizontal);
    denoiseValue = new QLabel(QStringLiteral("0"));
    lowNoiseBox = new QCheckBox(text("ids_lnoise"));
    antiShutterBox = new QCheckBox(text("ids_antise"));
    debayerCombo = new QComboBox;
    debayerCombo->setMinimumWidth(150);
    // The position of each entry is the number DebayerCbbIndexChanged carries and setDebayerIndex
    // expects, so the order matters. The same holds for the tone mapping entries below.
    debayerCombo->addItems({text("ids_bilinear"), text("ids_vng"), text("ids_ahd"), text("ids_ea")});
    toneMappingCombo = new QComboBox;
    toneMappingCombo->addItems({text("ids_dis"), text("ids_poly"), text("ids_log")});
    // This combo starts empty; its entries come later through addShutterItem.
    shutterCombo = new QComboBox;
    shutterCombo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    defaultsButton = new QPushButton(text("ids_defaults"));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(text("ids_srp")), 1, 0, 1, 7);
    grid->addWidget(sharpnessValue, 1, 7, Qt::AlignRight);
    grid->addWidget(sharpnessSlider, 2, 0, 1, 8);
    grid->addWidget(new QLabel(text("ids_den")), 3, 0, 1, 7);
    grid->addWidget(denoiseValue, 3, 7, Qt::AlignRight);
    grid->addWidget(denoiseSlider, 4, 0, 1, 8);

    auto* lowNoiseRow = new QHBoxLayout;
    lowNoiseRow->addWidget(lowNoiseBox);
    lowNoiseRow->addWidget(new QLabel(text("ids_lntip")));
    lowNoiseRow->addStretch(1);

    auto* labels = new QVBoxLayout;
    auto* combos = new QVBoxLayout;
    labels->addWidget(new QLabel(text("ids_debayer")));
    labels->addWidget(new QLabel(text("ids_tonem")));
    labels->addWidget(new QLabel(text("ids_sm")));
    combos->addWidget(debayerCombo);
    combos->addWidget(toneMappingCombo);
    combos->addWidget(shutterCombo);
    auto* comboRow = new QHBoxLayout;
    comboRow->addLayout(labels);
    comboRow->addLayout(combos, 1);

    auto* defaultsRow = new QHBoxLayout;
    defaultsRow->addStretch(1);
    defaultsRow->addWidget(defaultsButton);
    defaultsRow->addStretch(1);

    auto* box = new QVBoxLayout;
    box->addLayout(grid);
    box->addLayout(lowNoiseRow);
    box->addWidget(antiShutterBox);
    box->addLayout(comboRow);
    box->addLayout(defaultsRow);
    contentBox = new QGroupBox;
    contentBox->setLayout(box);

    // The connections are made last on purpose: adding the first entry to an empty combo selects
    // it and emits index 0, which would otherwise be reported while the panel is still being
    // built.
    connect(sharpnessSlider, &QSlider::valueChanged, this, &ZvMiscPanel::onValueSharpnessChanged);
    connect(denoiseSlider, &QSlider::valueChanged, this, &ZvMiscPanel::onValueDenoiseChanged);
    // stateChanged, like valueChanged on the sliders, also fires for changes made in code, so a
    // state set on the box from outside is reported too.
    connect(lowNoiseBox, &QCheckBox::stateChanged, this, &ZvMiscPanel::OnLowNoise);
    connect(antiShutterBox, &QCheckBox::stateChanged, this, &ZvMiscPanel::setAntiShutter);
    connect(debayerCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ZvMiscPanel::DebayerCbbIndexChanged);
    connect(toneMappingCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ZvMiscPanel::ToneMappingCbbIndexChanged);
    connect(shutterCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ZvMiscPanel::ShutterCbbIndexChanged);
    connect(defaultsButton, &QPushButton::clicked, this, &ZvMiscPanel::clickedMiscDefault);
}

void ZvMiscPanel::onValueSharpnessChanged(int value)
{
    // The signal goes out before the label changes, so a directly connected receiver still finds
    // the old number in sharpnessValue. The denoise handler works the same way.
    emit valueSharpnessChanged(value);
    sharpnessValue->setNum(value);
}

void ZvMiscPanel::onValueDenoiseChanged(int value)
{
    emit valueDenoiseChanged(value);
    denoiseValue->setNum(value);
}

void ZvMiscPanel::OnLowNoise(int val)
{
    // Qt::Checked has the value 2, so the state is translated to 0 or 1 and not passed through. A
    // partially checked state sends nothing.
    if (val == Qt::Unchecked)
        emit enableLowNoise(0);
    else if (val == Qt::Checked)
        emit enableLowNoise(1);
}

void ZvMiscPanel::setSharpness(int pos, int min, int max) { setSliderValue(sharpnessSlider, pos, min, max); }
void ZvMiscPanel::setSharpnessEnabled(bool on) { sharpnessSlider->setEnabled(on); }
void ZvMiscPanel::setDenoise(int pos, int min, int max) { setSliderValue(denoiseSlider, pos, min, max); }
void ZvMiscPanel::setDenoiseEnabled(bool on) { denoiseSlider->setEnabled(on); }
void ZvMiscPanel::setLowNoiseEnabled(bool on) { lowNoiseBox->setEnabled(on); }
void ZvMiscPanel::setAntiShutterEnabled(bool on) { antiShutterBox->setEnabled(on); }
void ZvMiscPanel::setDebayerEnabled(bool on) { debayerCombo->setEnabled(on); }
void ZvMiscPanel::setDebayerIndex(int index, bool silent) { selectIndex(debayerCombo, index, silent); }
void ZvMiscPanel::setToneMappingEnabled(bool on) { toneMappingCombo->setEnabled(on); }
void ZvMiscPanel::setToneMappingIndex(int index, bool silent) { selectIndex(toneMappingCombo, index, silent); }
// The shutter combo is already connected and its signals are not blocked here. Clearing a filled
// list reports index -1, and the first entry added afterwards reports index 0, before
// setShutterIndex picks the wanted one.
void ZvMiscPanel::clearShutterItems() { shutterCombo->clear(); }
void ZvMiscPanel::addShutterItem(const QString& text) { shutterCombo->addItem(text); }
// There is no silent variant for this combo: a changed index is reported through
// ShutterCbbIndexChanged.
void ZvMiscPanel::setShutterIndex(int index) { shutterCombo->setCurrentIndex(index); }
