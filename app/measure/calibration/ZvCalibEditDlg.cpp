// The dialog that edits one stored calibration.
#include "app/measure/calibration/ZvCalibEditDlg.h"

#include "app/shell/MessagePrompt.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString& ui(const char* id) { return stringForId(g_uiStrings, id); }

} // namespace

// Works on copies of the entry and the list; the caller's data stays as it was, and the result is
// read through name(), resolution() and unit().
ZvCalibEditDlg::ZvCalibEditDlg(Calibration entry, QList<Calibration> calibrations, QWidget* parent)
    : QDialog(parent), m_entry(std::move(entry)), m_calibrations(std::move(calibrations)), m_name(new QComboBox),
      m_resolution(new QLineEdit), m_unit(new QComboBox)
{
    setWindowTitle(ui("ids_edit"));
    setWindowFlags(windowFlags() & ~(Qt::WindowContextHelpButtonHint | Qt::WindowMaximizeButtonHint));
    m_name->setEditable(true);
    m_name->addItems({"4X", "10X", "20X", "40X", "100X"});
    m_name->setEditText(m_entry.magnification);
    // The field holds the rounded text and resolution() parses it back, so a stored 3937.0079 is
    // returned as 3937.01 even if the user leaves it alone.
    m_resolution->setText(twoDecimals(m_entry.resolution));
    m_unit->setEditable(true);
    // Shows the unit in a line edit that can't be typed in. lineEdit() is null until
    // setEditable(true) has run, so the order matters.
    m_unit->lineEdit()->setReadOnly(true);
    m_unit->addItem(ui("ids_nm") + QStringLiteral("(nm)"));
    m_unit->addItem(ui("ids_um") + QLatin1Char('(') + ui("ids_abbrum") + QLatin1Char(')'));
    m_unit->addItem(ui("ids_mm") + QStringLiteral("(mm)"));
    m_unit->addItem(ui("ids_cm") + QStringLiteral("(cm)"));
    m_unit->addItem(ui("ids_m") + QStringLiteral("(m)"));
    m_unit->addItem(ui("ids_in") + QStringLiteral("(in)"));
    // The list starts at nm, which is unit 1, so the index is the unit minus 1: unit 3 (mm)
    // selects index 2. Unit 0 would give -1 and is held at 0, so it shows as nm and comes back as
    // 1.
    m_unit->setCurrentIndex(qBound(0, m_entry.unit - 1, m_unit->count() - 1));

    auto* group = new QGroupBox;
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(ui("ids_beilv")), 0, 0);
    grid->addWidget(m_name, 0, 1);
    grid->addWidget(new QLabel(ui("ids_res")), 1, 0);
    grid->addWidget(m_resolution, 1, 1);
    grid->addWidget(new QLabel(ui("IDD_CALIBRATE.pm")), 1, 2);
    grid->addWidget(new QLabel(ui("ids_unit")), 2, 0);
    grid->addWidget(m_unit, 2, 1);

    auto* cancel = new QPushButton(ui("ids_cancel"));
    // Keeps Enter from triggering Cancel; the OK button keeps the auto-default a dialog gives its
    // push buttons.
    cancel->setAutoDefault(false);
    auto* ok = new QPushButton(ui("ids_ok"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &ZvCalibEditDlg::onAccept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
}

QString ZvCalibEditDlg::name() const { return m_name->currentText(); }
// Text that is no number yields 0, which onAccept refuses as unusable.
double ZvCalibEditDlg::resolution() const { return parseTypedNumber(m_resolution->text()); }
int ZvCalibEditDlg::unit() const { return m_unit->currentIndex() + 1; }

void ZvCalibEditDlg::onAccept()
{
    // "inf" and "nan" parse as numbers, but no length can be measured with them.
    const QString typed = name();
    if (typed.isEmpty() || m_resolution->text().isEmpty() || !isUsableResolution(resolution())) {
        askUser(this, ui("ids_inputv"), ZvMsgOk, ZvMsgOk);
        return;
    }
    // The edited entry is itself in the list, so an unchanged name must skip the search or it
    // would clash with itself. The comparison is exact: "10x" and "10X" count as different names.
    if (typed != m_entry.magnification)
        for (const Calibration& c : m_calibrations)
            if (c.magnification == typed) {
                askUser(this, fillUiText(ui("ids_calibratedlgmagnificationexists"), {typed}), ZvMsgOk, ZvMsgOk);
                return;
            }
    accept();
}
