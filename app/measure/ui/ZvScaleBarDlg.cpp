// The scale-bar dialog: a length field, the unit choice or the pixel label,
// Cancel and OK; OK refuses a length that is no positive finite number.
#include "app/measure/ui/ZvScaleBarDlg.h"

#include "app/shell/MessagePrompt.h"
#include "app/shell/TextUtils.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cfloat>
#include <cmath>

// Asks for a length and, when withUnit is set, a unit, and closes with OK only when the length is
// usable. The constructor builds the form, onAccept stands between the OK button and accept(), and
// the caller reads length() and unitIndex() afterwards. Without a unit choice a fixed label takes
// the box's place and m_unit stays null, which unitIndex() checks.
ZvScaleBarDlg::ZvScaleBarDlg(bool withUnit, int unit, QWidget* parent) : QDialog(parent), m_length(new QLineEdit)
{
    const auto ui = [](const char* id) { return stringForId(g_uiStrings, id); };
    setWindowTitle(ui("ids_scalebar"));
    setWindowFlags(windowFlags() & ~(Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));
    setModal(true);

    auto* row = new QHBoxLayout;
    row->addWidget(m_length);
    if (withUnit) {
        m_unit = new QComboBox;
        // Editable with a read-only line: the box shows its choice in a text field, but nothing
        // can be typed into it.
        m_unit->setEditable(true);
        m_unit->lineEdit()->setReadOnly(true);
        m_unit->addItem(ui("IDD_CALIBRATE.pi"));
        m_unit->addItem(ui("ids_nm") + QStringLiteral("(nm)"));
        m_unit->addItem(ui("ids_um") + QLatin1Char('(') + ui("ids_abbrum") + QLatin1Char(')'));
        m_unit->addItem(ui("ids_mm") + QStringLiteral("(mm)"));
        m_unit->addItem(ui("ids_cm") + QStringLiteral("(cm)"));
        m_unit->addItem(ui("ids_m") + QStringLiteral("(m)"));
        m_unit->addItem(ui("ids_in") + QStringLiteral("(in)"));
        // Has to follow the items, since an empty box cannot hold an index.
        m_unit->setCurrentIndex(unit);
        row->addWidget(m_unit);
    } else {
        row->addWidget(new QLabel(ui("IDD_CALIBRATE.pi")));
    }

    auto* cancel = new QPushButton(ui("ids_cancel"));
    // Keeps Enter in the length field from pressing Cancel, as push buttons in a dialog are
    // auto-default unless told otherwise.
    cancel->setAutoDefault(false);
    auto* ok = new QPushButton(ui("ids_ok"));
    ok->setAutoDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &ZvScaleBarDlg::onAccept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
    resize(sizeHint());
    m_length->setFocus();
}

// toFloat reads the C locale, so "1.5" gives 1.5, while "1,5" fails and gives 0, which onAccept
// refuses.
float ZvScaleBarDlg::length() const
{
    bool ok = false;
    const float v = toHalfWidth(m_length->text()).toFloat(&ok);
    return ok ? v : 0.0f;
}

int ZvScaleBarDlg::unitIndex() const { return m_unit ? m_unit->currentIndex() : 0; }

void ZvScaleBarDlg::onAccept()
{
    // "inf" parses as a number: a bar has a finite length.
    const float v = length();
    // The lower bound turns away zero and negative lengths. On refusal the dialog stays open with
    // the typed text.
    if (std::isfinite(v) && v > FLT_MIN) {
        accept();
        return;
    }
    askUser(this, stringForId(g_uiStrings, "ids_inputv"), ZvMsgOk, ZvMsgOk);
}
