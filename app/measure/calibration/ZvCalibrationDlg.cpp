// The calibration dialog: the resolution follows the typed real length, its
// unit and the drawn line; OK needs a name, a length and a usable resolution.
#include "app/measure/calibration/ZvCalibrationDlg.h"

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

// The calibrations serve only for their names, which onOk checks for duplicates. The drawn length
// arrives later through onLengthChanged, so OK and Apply start disabled.
ZvCalibrationDlg::ZvCalibrationDlg(QList<Calibration> calibrations, bool withApply, QWidget* parent)
    : QDialog(parent), m_magnification(new QComboBox), m_unit(new QComboBox), m_actual(new QLineEdit),
      m_pixels(new QLineEdit), m_resolutionField(new QLineEdit), m_ok(new QPushButton(ui("ids_ok")))
{
    for (const Calibration& c : calibrations)
        m_names.append(c.magnification);
    setWindowTitle(ui("ids_calibrate"));
    setWindowFlags((windowFlags() | Qt::WindowStaysOnTopHint) &
                   ~(Qt::WindowContextHelpButtonHint | Qt::WindowMaximizeButtonHint));
    // Qt deletes the dialog on close, so it has to be created with new, and callers must not use
    // the pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    m_magnification->setEditable(true);
    m_magnification->addItems({"4X", "10X", "20X", "40X", "100X"});
    // Adding items to an empty box selects the first one; this undoes that so the name starts
    // blank and has to be chosen or typed.
    m_magnification->setCurrentIndex(-1);
    m_magnification->setEditText(QString());
    m_unit->setEditable(true);
    m_unit->lineEdit()->setReadOnly(true);
    m_unit->addItem(ui("ids_nm") + QStringLiteral(" (nm)"));
    m_unit->addItem(ui("ids_um") + QStringLiteral(" (") + ui("ids_abbrum") + QLatin1Char(')'));
    m_unit->addItem(ui("ids_mm") + QStringLiteral(" (mm)"));
    m_unit->addItem(ui("ids_cm") + QStringLiteral(" (cm)"));
    m_unit->addItem(ui("ids_m") + QStringLiteral(" (m)"));
    m_unit->addItem(ui("ids_in") + QStringLiteral(" (in)"));
    m_unit->setCurrentIndex(0);
    m_pixels->setEnabled(false);
    m_resolutionField->setEnabled(false);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(ui("ids_beilv")), 0, 0);
    grid->addWidget(m_magnification, 0, 1);
    grid->addWidget(new QLabel(ui("IDD_CALIBRATE.ac")), 1, 0);
    grid->addWidget(m_actual, 1, 1);
    grid->addWidget(m_unit, 1, 2);
    grid->addWidget(new QLabel(ui("IDD_CALIBRATE.pi")), 2, 0);
    grid->addWidget(m_pixels, 2, 1);
    grid->addWidget(new QLabel(ui("ids_res")), 3, 0);
    grid->addWidget(m_resolutionField, 3, 1);
    grid->addWidget(new QLabel(ui("IDD_CALIBRATE.pm")), 3, 2);

    auto* cancel = new QPushButton(ui("ids_cancel"));
    cancel->setAutoDefault(false);
    m_ok->setAutoDefault(true);
    m_ok->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(m_ok);
    // Without withApply m_apply stays null, which is why updateOk tests it.
    if (withApply) {
        m_apply = new QPushButton(ui("ids_apply"));
        m_apply->setAutoDefault(false);
        m_apply->setEnabled(false);
        buttons->addWidget(m_apply);
        connect(m_apply, &QPushButton::clicked, this, &ZvCalibrationDlg::onApply);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // Connected after the boxes are filled, so the setup above does not run the slots.
    connect(m_magnification, &QComboBox::editTextChanged, this, &ZvCalibrationDlg::onMagnificationEditChanged);
    connect(m_unit, qOverload<int>(&QComboBox::currentIndexChanged), this, &ZvCalibrationDlg::onCurUnitIndexChanged);
    connect(m_actual, &QLineEdit::textChanged, this, &ZvCalibrationDlg::onActualLengthEditTextChanged);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ok, &QPushButton::clicked, this, &ZvCalibrationDlg::onOk);
    connect(this, &QDialog::finished, this, &ZvCalibrationDlg::onFinished);
    m_magnification->setFocus();
}

void ZvCalibrationDlg::computeResolution()
{
    // The pixel length counts as shown, with two decimals.
    const double pixels = parseTypedNumber(m_pixels->text());
    const double actual = parseTypedNumber(m_actualText);
    // The unit list starts at nm, which is unit 1, hence the index plus 1. With 200 px, a typed 50
    // and um (index 1, unit 2) this gives 200 / 50 * 1e6 = 4000000.00 pixels per metre.
    m_resolution = resolutionFromLengths(pixels, actual, m_unit->currentIndex() + 1);
    m_resolutionField->setText(twoDecimals(m_resolution));
}

// Takes the name as an argument so that onMagnificationEditChanged can pass the text its signal
// brought. Apply needs no name, since calibrationApply sends just the resolution.
void ZvCalibrationDlg::updateOk(const QString& magnification)
{
    // Only a resolution that is finite and above zero can be stored: a zero,
    // negative or not-a-number length gives none ("inf", "-inf", "nan", 0 or less).
    const bool usable = !m_actualText.isEmpty() && isUsableResolution(m_resolution);
    m_ok->setEnabled(usable && !magnification.isEmpty());
    if (m_apply)
        m_apply->setEnabled(usable);
}

void ZvCalibrationDlg::onActualLengthEditTextChanged(QString text)
{
    // Stored first, because computeResolution and updateOk read m_actualText and not the field.
    m_actualText = text;
    if (!text.isEmpty())
        computeResolution();
    else
        m_resolutionField->clear();
    updateOk(m_magnification->currentText());
}

void ZvCalibrationDlg::onCurUnitIndexChanged(int)
{
    // With no length typed there is nothing to convert, and the resolution field stays blank.
    if (m_actualText.isEmpty())
        return;
    computeResolution();
    // A factor can carry a huge resolution past the largest double.
    updateOk(m_magnification->currentText());
}

void ZvCalibrationDlg::onMagnificationEditChanged(QString text)
{
    updateOk(text);
    // The copy that onOk compares and onFinished reports, so it has to follow each edit of the
    // name.
    m_magnificationText = m_magnification->currentText();
}

void ZvCalibrationDlg::onLengthChanged(double length)
{
    // A repeated report of the same length must stop here, or it would wipe the typed length each
    // time. The stored length starts at 0, so a first report of 0 also changes nothing.
    if (std::fabs(m_pixelLength - length) <= 1e-6)
        return;
    m_pixelLength = length;
    // Set before the reset below; the next computeResolution parses this text, so 100.004 counts
    // as 100.00. The reset empties m_actualText but not the field, which still shows the old
    // number while OK and Apply are off.
    m_pixels->setText(twoDecimals(length));
    // A moved line invalidates the typed length until it is typed again.
    onActualLengthEditTextChanged(QString());
}

void ZvCalibrationDlg::onOk(bool)
{
    // Compares with the names known when the dialog was opened, by exact match. A duplicate
    // returns before accept(), so the dialog stays open and calibrationComplete is not emitted.
    for (const QString& name : m_names)
        if (name == m_magnificationText) {
            askUser(this, fillUiText(ui("ids_calibratedlgmagnificationexists"), {name}), ZvMsgOk, ZvMsgOk);
            return;
        }
    accept();
}

// Runs for accept and reject alike, so a listener also learns of a cancelled calibration, and can
// tell it by the empty name.
void ZvCalibrationDlg::onFinished(int result)
{
    if (result == QDialog::Accepted)
        emit calibrationComplete({m_magnificationText, m_resolution, m_unit->currentIndex() + 1});
    else
        emit calibrationComplete({QString(), 1.0, 0});
}

void ZvCalibrationDlg::onApply()
{
    // Same condition as the one that enables the button. Sends the unrounded m_resolution and
    // leaves the dialog open.
    if (!m_actualText.isEmpty() && isUsableResolution(m_resolution))
        emit calibrationApply(m_resolution);
}
