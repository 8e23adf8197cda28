// The heater panel: the slider's value goes straight to the camera.
#include "app/panels/ZvHeatPanel.h"

#include "app/panels/ZvCtrlPanel.h"
#include "app/shell/UiStrings.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

// Passes slider changes on as heatvalchanged and places the slider through setHeatLevel. The
// signal hangs on valueChanged, so a setHeatLevel call that changes the position emits it too, not
// just a user's drag.
ZvHeatPanel::ZvHeatPanel(ZvCtrlPanel* owner) : ZvPanel(nullptr), m_owner(owner) { setUp(); }

void ZvHeatPanel::initHeader() { makeHeader(QStringLiteral(":/images/heat.png"), "ids_heat", m_owner); }

void ZvHeatPanel::initUi()
{
    levelSlider = new QSlider(Qt::Horizontal);
    levelSlider->setRange(0, 5);
    levelSlider->setTickInterval(1);
    levelSlider->setTickPosition(QSlider::TicksAbove);
    auto* labels = new QHBoxLayout;
    labels->addWidget(new QLabel(stringForId(g_uiStrings, "ids_off")));
    labels->addStretch(1);
    labels->addWidget(new QLabel(stringForId(g_uiStrings, "ids_high")));
    auto* box = new QVBoxLayout;
    box->addLayout(labels);
    box->addWidget(levelSlider);
    contentBox = new QGroupBox;
    contentBox->setLayout(box);
    connect(levelSlider, &QSlider::valueChanged, this, &ZvHeatPanel::heatvalchanged);
}

void ZvHeatPanel::setHeatLevel(int position, int min, int max)
{
    // The range goes first because QSlider clamps to it: position 7 with a new range of 0 to 10
    // would stop at 5 under the initial 0 to 5.
    if (min != 0 || max != 0)
        levelSlider->setRange(min, max);
    levelSlider->setValue(position);
}
