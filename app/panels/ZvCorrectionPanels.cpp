// Dark-field, flat-field and fixed-pattern-noise panels. They only emit; the
// control panel carries out the capture and writes the progress back.
#include "app/panels/ZvCorrectionPanels.h"

#include "app/panels/ZvCtrlPanel.h"
#include "app/shell/UiStrings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// Only the pointers are kept, so the strings must outlive the panel, as the literals passed by the
// subclasses do. The subclasses call setUp themselves, once these fields are set.
ZvCorrectionPanel::ZvCorrectionPanel(ZvCtrlPanel* owner, const char* icon, const char* titleId, const char* tipId)
    : ZvPanel(nullptr), m_owner(owner), m_icon(icon), m_titleId(titleId), m_tipId(tipId)
{
}

void ZvCorrectionPanel::initHeader() { makeHeader(QString::fromLatin1(m_icon), m_titleId, m_owner); }

void ZvCorrectionPanel::initUi()
{
    enableBox = new QCheckBox(stringForId(g_uiStrings, "ids_en"));
    // Disabled until setCorrectionAvailable(true). That only blocks the user; setCorrectionOn can
    // still change the check mark meanwhile.
    enableBox->setEnabled(false);
    statusLabel = new QLabel;
    captureButton = new QPushButton(stringForId(g_uiStrings, "ids_capture"));
    quantityBox = new QSpinBox;
    // The lower bound of 1 means that quantity() cannot return 0, so a receiver always gets at
    // least one frame to average.
    quantityBox->setRange(1, 99);
    quantityBox->setValue(10);

    auto* quantityRow = new QHBoxLayout;
    quantityRow->addWidget(new QLabel(stringForId(g_uiStrings, "ids_qu")));
    quantityRow->addWidget(quantityBox);

    auto* grid = new QGridLayout;
    // The enable box spans columns 0 to 6 with the status in column 7; below, the button spans 0
    // to 3 and the quantity 5 to 8.
    grid->addWidget(enableBox, 0, 0, 1, 7, Qt::AlignLeft);
    grid->addWidget(statusLabel, 0, 7, Qt::AlignRight);
    grid->addWidget(captureButton, 1, 0, 1, 4, Qt::AlignLeft);
    grid->addLayout(quantityRow, 1, 5, 1, 4, Qt::AlignRight);

    auto* box = new QVBoxLayout;
    box->addLayout(grid);
    // The fixed-pattern-noise panel passes null and gets no tip. Word wrap lets a long tip grow in
    // height instead of widening the panel.
    if (m_tipId) {
        auto* tip = new QLabel(stringForId(g_uiStrings, m_tipId));
        tip->setWordWrap(true);
        box->addWidget(tip);
    }
    contentBox = new QGroupBox;
    contentBox->setLayout(box);
}

// Setting the state the box already has emits nothing. A real change runs the subclass's
// onStatusChanged just as a user's click does, so a caller that only mirrors a state must expect
// the signal.
void ZvCorrectionPanel::setCorrectionOn(bool on) { enableBox->setChecked(on); }
void ZvCorrectionPanel::setCorrectionAvailable(bool on) { enableBox->setEnabled(on); }
void ZvCorrectionPanel::setStatusText(const QString& text) { statusLabel->setText(text); }
void ZvCorrectionPanel::setCaptureText(const QString& text) { captureButton->setText(text); }
int ZvCorrectionPanel::quantity() const { return quantityBox->value(); }

// ---- dark field ----------------------------------------------------------------

ZvDfcPanel::ZvDfcPanel(ZvCtrlPanel* owner)
    : ZvCorrectionPanel(owner, ":/images/dfc.png", "ids_dfc", "IDD_CAMERADFC.tip")
{
    // Has to come before the connections, because the box and the button are null until the
    // panel's contents are built.
    setUp();
    connect(enableBox, &QCheckBox::stateChanged, this, &ZvDfcPanel::onStatusChanged);
    connect(captureButton, &QPushButton::clicked, this, &ZvDfcPanel::onClickedDfcCapture);
}

// The control panel reads quantity() itself: averaging runs in the application.
void ZvDfcPanel::onClickedDfcCapture(bool) { emit clickedDfcCapture(); }
// stateChanged delivers a Qt::CheckState number, 2 for checked. Reading the box instead gives the
// plain bool the signal carries.
void ZvDfcPanel::onStatusChanged(int) { emit dfcStatusChanged(enableBox->isChecked()); }

// ---- flat field ----------------------------------------------------------------

ZvFfcPanel::ZvFfcPanel(ZvCtrlPanel* owner)
    : ZvCorrectionPanel(owner, ":/images/ffc.png", "ids_ffc", "IDD_CAMERAFFC.tip")
{
    setUp();
    connect(enableBox, &QCheckBox::stateChanged, this, &ZvFfcPanel::onStatusChanged);
    connect(captureButton, &QPushButton::clicked, this, &ZvFfcPanel::onClickedFfcCapture);
}

// The frame count is read at the moment of the click, so an untouched panel sends 10 and later
// edits apply to the next capture.
void ZvFfcPanel::onClickedFfcCapture(bool) { emit clickedFfcCapture(quantity()); }
void ZvFfcPanel::onStatusChanged(int) { emit ffcStatusChanged(enableBox->isChecked()); }

// ---- fixed-pattern noise ---------------------------------------------------------

ZvFpncPanel::ZvFpncPanel(ZvCtrlPanel* owner) : ZvCorrectionPanel(owner, ":/images/fpnc.png", "ids_fpnc", nullptr)
{
    // The same order as in the other two panels: contents first, then the connections to them.
    setUp();
    connect(enableBox, &QCheckBox::stateChanged, this, &ZvFpncPanel::onStatusChanged);
    connect(captureButton, &QPushButton::clicked, this, &ZvFpncPanel::onClickedFpncCapture);
}

void ZvFpncPanel::onClickedFpncCapture(bool) { emit clickedFpncCapture(quantity()); }
// Runs for changes made by the user and through setCorrectionOn alike, after the box has taken its
// new state.
void ZvFpncPanel::onStatusChanged(int) { emit fpncStatusChanged(enableBox->isChecked()); }
