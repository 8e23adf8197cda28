#pragma once
// The application's one modal message box: a text and a row of buttons, each
// carrying a flag; run() returns the flag of the button pressed, or 64 when
// the box is closed without one.

#include <QDialog>
#include <QPushButton>

class QHBoxLayout;

enum ZvMessageFlag {
    ZvMsgNo = 0x01,
    ZvMsgYes = 0x02,
    ZvMsgNoToAll = 0x04,
    ZvMsgYesToAll = 0x08,
    ZvMsgConvert = 0x10,
    ZvMsgCancel = 0x40,
    ZvMsgOk = 0x80,
    ZvMsgRestore = 0x20,
};

class ZvMessageButton : public QPushButton {
public:
    ZvMessageButton(int flag, const QString& text, QWidget* parent = nullptr)
        : QPushButton(text, parent), flag(flag)
    {
    }
    int flag;
};

class ZvMessageBox : public QDialog {
    Q_OBJECT
public:
    ZvMessageBox(QWidget* parent, const QString& text, int buttons, int defaultButton);
    int run();

private slots:
    void messageBtnClicked();

private:
    void addButton(int flag, const QString& text);

    QHBoxLayout* m_buttonRow = nullptr;
    int m_result = 64;
    int m_defaultButton = 0;
};
