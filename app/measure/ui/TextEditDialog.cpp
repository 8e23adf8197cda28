// The text of a text shape: one multi-line box with Cancel and OK.
#include "app/measure/ui/TextEditDialog.h"

#include "app/shell/UiStrings.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

// Builds a fixed-size dialog around one unwrapped text box and decides on OK whether the input
// counts. The box is created without a parent and passes to the dialog through the group's layout,
// so text() can be read for as long as the dialog exists.
TextEditDialog::TextEditDialog(const QString& text, QWidget* parent) : QDialog(parent), m_edit(new QTextEdit)
{
    setWindowTitle(stringForId(g_uiStrings, "ids_text"));
    setWindowFlags(windowFlags() & ~(Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));
    auto* group = new QGroupBox;
    m_edit->setMaximumHeight(80);
    m_edit->setMinimumWidth(120);
    m_edit->setLineWrapMode(QTextEdit::NoWrap);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_edit);

    auto* cancel = new QPushButton(stringForId(g_uiStrings, "ids_cancel"));
    // Push buttons in a dialog are auto-default and Cancel comes first, so without this Enter
    // could trigger it.
    cancel->setAutoDefault(false);
    auto* ok = new QPushButton(stringForId(g_uiStrings, "ids_ok"));
    connect(ok, &QPushButton::released, this, &TextEditDialog::onAccept);
    connect(cancel, &QPushButton::released, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    // Taken once the layouts are filled, so that the hint covers the box and both buttons.
    setFixedSize(sizeHint());
    m_edit->setText(text);
    m_edit->setFocus(); // typing goes straight into the text
}

QString TextEditDialog::text() const { return m_edit->toPlainText(); }

void TextEditDialog::onAccept()
{
    // Only a length of zero rejects; a single space or line break is accepted.
    if (m_edit->toPlainText().isEmpty())
        reject();
    else
        accept();
}
