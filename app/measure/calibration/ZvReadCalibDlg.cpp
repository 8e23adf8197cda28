// The dialog that picks a still image's resolution from the stored
// calibrations or takes a typed one.
#include "app/measure/calibration/ZvReadCalibDlg.h"

#include "app/shell/MessagePrompt.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString& ui(const char* id) { return stringForId(g_uiStrings, id); }

} // namespace

// m_values runs parallel to the entries of the box: index 0 is the custom value, which starts as
// the resolution passed in, and index i + 1 belongs to calibrations[i].
ZvReadCalibDlg::ZvReadCalibDlg(QList<Calibration> calibrations, double resolution, QWidget* parent)
    : QDialog(parent), m_entries(new QComboBox), m_field(new QLineEdit)
{
    setWindowTitle(ui("ids_res"));
    setWindowFlags(windowFlags() & ~(Qt::WindowContextHelpButtonHint | Qt::WindowMaximizeButtonHint));
    m_values.append(resolution);
    m_entries->addItem(ui("ids_customize"));
    for (const Calibration& c : calibrations) {
        m_entries->addItem(c.magnification);
        m_values.append(c.resolution);
    }
    m_entries->setCurrentIndex(0);
    m_field->setText(twoDecimals(resolution));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(ui("ids_beilv")), 0, 0);
    grid->addWidget(m_entries, 0, 1);
    grid->addWidget(new QLabel(ui("ids_res")), 1, 0);
    grid->addWidget(m_field, 1, 1);
    grid->addWidget(new QLabel(ui("IDD_CALIBRATE.pm")), 1, 2);
    auto* cancel = new QPushButton(ui("ids_cancel"));
    cancel->setAutoDefault(false);
    auto* ok = new QPushButton(ui("ids_ok"));
    connect(cancel, &QPushButton::released, this, &QDialog::reject);
    connect(ok, &QPushButton::released, this, &ZvReadCalibDlg::onAccept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // Connected last, so filling the box does not run the slot while m_values is still being
    // built.
    connect(m_entries, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ZvReadCalibDlg::onMagnificationIndexChanged);
}

// With no current entry the index is -1 and the fallback of -1.0 is returned, which onAccept
// refuses.
double ZvReadCalibDlg::resolution() const { return m_values.value(m_entries->currentIndex(), -1.0); }

void ZvReadCalibDlg::onMagnificationIndexChanged(int index)
{
    if (index < 0 || index >= m_values.size())
        return;
    m_field->setText(twoDecimals(m_values[index]));
    // Only the custom entry can be typed in. The enabled state also tells onAccept whether the
    // text counts: a stored 3937.0079 shows as 3937.01 but is returned unrounded.
    m_field->setEnabled(index == 0);
    // Going back to "custom" offers the last entry chosen.
    if (index >= 1)
        m_values[0] = m_values[index];
}

void ZvReadCalibDlg::onAccept()
{
    if (m_field->isEnabled()) {
        bool ok = false;
        const double typed = parseTypedNumber(m_field->text(), &ok);
        // Text that is no number becomes -1 so the check below refuses it. The 0 that
        // parseTypedNumber returns for it would otherwise pass as a request to remove the
        // calibration.
        m_values[0] = ok ? typed : -1.0;
    }
    // Zero takes the calibration away; a negative, infinite or not-a-number
    // resolution would make every length meaningless.
    const double chosen = resolution();
    // Covers stored entries as well as typed ones. After a refusal the dialog stays open, and the
    // next OK parses the custom text afresh, replacing the -1.
    if (!std::isfinite(chosen) || chosen < 0) {
        askUser(this, ui("ids_inputv"), ZvMsgOk, ZvMsgOk);
        return;
    }
    accept();
}
