// The conversion-gain panel: a click reports the chosen mode to the camera.
#include "app/panels/ZvGainPanel.h"

#include "app/panels/ZvCtrlPanel.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

// Turns clicks on the radio buttons into a mode number and shows the mode it is given. A user's
// click runs onClickedGain, which emits clickedGain; setConversionGain goes the other way and
// picks which buttons are visible and checked. Qt emits clicked for user actions but not for
// setChecked, so showing a mode does not send it out again.
ZvGainPanel::ZvGainPanel(ZvCtrlPanel* owner) : ZvPanel(nullptr), m_owner(owner) { setUp(); }

void ZvGainPanel::initHeader() { makeHeader(QStringLiteral(":/images/cg.png"), "ids_cvtgain", m_owner); }

void ZvGainPanel::initUi()
{
    hcgRadio = new QRadioButton(QStringLiteral("HCG"));
    lcgRadio = new QRadioButton(QStringLiteral("LCG"));
    hdrRadio = new QRadioButton(QStringLiteral("HDR"));
    mcgRadio = new QRadioButton(QStringLiteral("MCG"));
    auto* box = new QVBoxLayout;
    for (QRadioButton* r : {hcgRadio, mcgRadio, lcgRadio, hdrRadio}) {
        box->addWidget(r);
        connect(r, &QRadioButton::clicked, this, &ZvGainPanel::onClickedGain);
    }
    contentBox = new QGroupBox;
    contentBox->setLayout(box);
}

void ZvGainPanel::onClickedGain(bool checked)
{
    int value = -1;
    // HDR and MCG can share the number 2 because setConversionGain shows at most one of them at a
    // time.
    if (lcgRadio->isChecked())
        value = 0;
    else if (hcgRadio->isChecked())
        value = 1;
    else if (hdrRadio->isChecked() || mcgRadio->isChecked())
        value = 2;
    emit clickedGain(value, checked);
}

void ZvGainPanel::setConversionGain(int mode, int value, bool checked)
{
    if (mode < 0 || mode > 2)
        return;
    QRadioButton* third = mode == 1 ? mcgRadio : hdrRadio;
    mcgRadio->setVisible(mode == 1);
    hdrRadio->setVisible(mode == 2);
    QRadioButton* selected = nullptr;
    if (value == 0)
        selected = lcgRadio;
    else if (value == 1)
        selected = hcgRadio;
    else if (value == 2 && mode != 0)
        selected = third;
    // A value without a button, such as 2 in mode 0, disables the content and leaves the checks as
    // they were.
    if (!selected) {
        setContentEnabled(false);
        return;
    }
    QList<QRadioButton*> shown{lcgRadio, hcgRadio};
    if (mode != 0)
        shown << third;
    for (QRadioButton* r : shown)
        r->setChecked(r == selected ? checked : !checked);
}
