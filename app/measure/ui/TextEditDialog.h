#pragma once
// The dialog that edits the text of a text shape: the text tool opens it for
// a new text; an empty text counts as cancel.

#include <QDialog>

class QGroupBox;
class QTextEdit;

class TextEditDialog : public QDialog {
    Q_OBJECT
public:
    TextEditDialog(const QString& text, QWidget* parent);

    // The text box's contents as plain text.
    QString text() const;

private slots:
    void onAccept();

private:
    QTextEdit* m_edit;
};
