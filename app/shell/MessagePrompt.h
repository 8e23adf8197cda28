#pragma once
// Every question the main window and its tabs put to the user goes through
// askUser: a ZvMessageBox unless a test has put its own answerer in place.

class QString;
class QWidget;

// Returns the pressed button flag (ZvMessageFlag), 64 when closed without one.
int askUser(QWidget* parent, const QString& text, int buttons, int defaultButton);

using MessagePrompt = int (*)(QWidget* parent, const QString& text, int buttons, int defaultButton);
void setMessagePrompt(MessagePrompt prompt);
