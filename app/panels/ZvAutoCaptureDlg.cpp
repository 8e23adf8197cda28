// The time-lapse dialog. The main window reads its boxes when a time-lapse
// asks for them; the controls keep their values between showings.
#include "app/panels/ZvAutoCaptureDlg.h"

#include "app/shell/UiStrings.h"
#include "app/shell/ZvSavePanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

// The widgets start without a parent. Adding them to the group box and dialog layouts below makes
// them children of this dialog's tree, which then deletes them.
ZvAutoCaptureDlg::ZvAutoCaptureDlg(QWidget* parent)
    : QDialog(parent), m_savePanel(new ZvSavePanel(0)),
      m_everyFrame(new QRadioButton(stringForId(g_uiStrings, "IDD_AUTO.ef"))),
      m_intervalRadio(new QRadioButton(stringForId(g_uiStrings, "IDD_AUTO.time"))), m_intervalBox(new QSpinBox),
      m_countOn(new QCheckBox(stringForId(g_uiStrings, "IDD_AUTO.tt"))), m_countBox(new QSpinBox)
{
    setWindowTitle(stringForId(g_uiStrings, "IDD_AUTO.tl"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    // Both ranges begin at 1, so a 0 from interval() or count() can only mean that the box is
    // disabled, not that the user typed 0.
    m_intervalBox->setRange(1, 3600);
    m_intervalBox->setValue(5);
    m_countBox->setRange(1, 9999);
    m_countBox->setValue(10);
    // Set before the toggled connections at the end, so no slot runs for these defaults. Spin
    // boxes start enabled, which already matches; an unchecked default would also have to disable
    // its box here.
    m_intervalRadio->setChecked(true);
    m_countOn->setChecked(true);

    auto* saveGroup = new QGroupBox;
    auto* saveBox = new QVBoxLayout(saveGroup);
    saveBox->addWidget(m_savePanel);

    auto* modeGroup = new QGroupBox(stringForId(g_uiStrings, "IDD_AUTO.cm"));
    auto* grid = new QGridLayout(modeGroup);
    // The two radio buttons get the same parent, the group box, and so exclude each other:
    // checking one unchecks the other.
    grid->addWidget(m_everyFrame, 0, 0);
    grid->addWidget(m_intervalRadio, 1, 0);
    grid->addWidget(m_intervalBox, 1, 1);
    grid->addWidget(m_countOn, 2, 0);
    grid->addWidget(m_countBox, 2, 1);

    auto* cancel = new QPushButton(stringForId(g_uiStrings, "ids_cancel"));
    m_ok = new QPushButton(stringForId(g_uiStrings, "ids_ok"));
    connect(cancel, &QPushButton::released, this, &QDialog::reject);
    connect(m_ok, &QPushButton::released, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(m_ok);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(saveGroup);
    layout->addWidget(modeGroup);
    layout->addLayout(buttons);

    connect(m_everyFrame, &QRadioButton::toggled, this, &ZvAutoCaptureDlg::onIntervalModeToggled);
    connect(m_intervalRadio, &QRadioButton::toggled, this, &ZvAutoCaptureDlg::onIntervalModeToggled);
    connect(m_countOn, &QCheckBox::toggled, this, &ZvAutoCaptureDlg::onCountLimitToggled);
    // Must come after the layout is filled, because the size hint is measured from the finished
    // contents.
    setFixedSize(sizeHint());
}

// Both radio buttons lead here and one change toggles both, so the argument has opposite meanings
// depending on the sender. Reading the interval button gives the same answer for either.
void ZvAutoCaptureDlg::onIntervalModeToggled(bool) { m_intervalBox->setEnabled(m_intervalRadio->isChecked()); }
void ZvAutoCaptureDlg::onCountLimitToggled(bool on) { m_countBox->setEnabled(on); }

// With the defaults this gives 5.0; after switching to every frame the box still holds 5 but is
// disabled, so the result is 0.0.
double ZvAutoCaptureDlg::interval() const { return m_intervalBox->isEnabled() ? double(m_intervalBox->value()) : 0.0; }
int ZvAutoCaptureDlg::count() const { return m_countBox->isEnabled() ? m_countBox->value() : 0; }
