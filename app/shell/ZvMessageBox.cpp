/*
 * Builds the box from a mask of ZvMessageFlag values and then runs it modally. The constructor
 * adds a button for each known flag in the mask; a click stores that button's flag in m_result and
 * accepts the dialog, and run() hands it back. Texts are looked up at construction, so g_uiStrings
 * must be filled before a box is made.
 */
#include "app/shell/ZvMessageBox.h"

#include "app/shell/Branding.h"
#include "app/shell/UiStrings.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ZvMessageBox::ZvMessageBox(QWidget* parent, const QString& text, int buttons, int defaultButton)
    : QDialog(parent), m_defaultButton(defaultButton)
{
    setWindowTitle(QString::fromUtf8(brandAppName()));
    setWindowFlags(windowFlags() & ~(Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));

    auto* label = new QLabel(text);
    label->setTextFormat(Qt::AutoText);
    label->setMinimumWidth(320);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignJustify | Qt::AlignVCenter);
    label->setContentsMargins(4, 0, 4, 4);
    label->setIndent(2);
    auto* textRow = new QHBoxLayout;
    textRow->addWidget(label);

    m_buttonRow = new QHBoxLayout;
    m_buttonRow->setContentsMargins(0, 0, 0, 0);
    // The leading stretch pushes the buttons, added after it, to the right edge.
    m_buttonRow->addStretch(1);
    // Left to right in this order, whatever the flags' values.
    static const struct {
        int flag;
        const char* id;
    } kButtons[] = {{ZvMsgYes, "ids_yes"},         {ZvMsgNo, "ids_no"},
                    {ZvMsgYesToAll, "IDD_PROMTSAVE.yes"}, {ZvMsgNoToAll, "IDD_PROMTSAVE.no"},
                    {ZvMsgConvert, "IDD_SFT.con"}, {ZvMsgCancel, "ids_cancel"},
                    {ZvMsgOk, "ids_ok"},           {ZvMsgRestore, "IDD_SFT.res"}};
    // A mask of 0x82 gives Yes, then OK.
    for (const auto& b : kButtons)
        if (buttons & b.flag)
            addButton(b.flag, stringForId(g_uiStrings, b.id));

    auto* separator = new QFrame;
    separator->setContentsMargins(4, 4, 4, 4);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    auto* outer = new QVBoxLayout;
    outer->setContentsMargins(10, 10, 10, 8);
    outer->setSpacing(4);
    outer->addLayout(textRow);
    outer->addStretch(1);
    outer->addWidget(separator);
    outer->addLayout(m_buttonRow);
    setLayout(outer);
    resize(sizeHint());
}

void ZvMessageBox::addButton(int flag, const QString& text)
{
    auto* button = new ZvMessageButton(flag, text, this);
    button->setMinimumWidth(80);
    // Auto-default is cleared on the other buttons, so that Enter does not press whichever of them
    // has the focus.
    button->setAutoDefault(flag == m_defaultButton);
    button->setDefault(flag == m_defaultButton);
    connect(button, &QPushButton::clicked, this, &ZvMessageBox::messageBtnClicked);
    m_buttonRow->addWidget(button);
}

void ZvMessageBox::messageBtnClicked()
{
    if (auto* b = dynamic_cast<ZvMessageButton*>(sender()))
        m_result = b->flag;
    accept();
}

int ZvMessageBox::run()
{
    // Escape and the window's close button reject the dialog without a click; the result is then
    // 64, the value of ZvMsgCancel.
    if (exec() == QDialog::Rejected)
        m_result = 64;
    return m_result;
}
