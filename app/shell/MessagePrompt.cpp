/*
 * Routes each question to the installed g_prompt, or, when that is null, runs a ZvMessageBox and
 * returns what run() gives.
 */
#include "app/shell/MessagePrompt.h"

#include "app/shell/ZvMessageBox.h"

namespace {
MessagePrompt g_prompt = nullptr;
}

int askUser(QWidget* parent, const QString& text, int buttons, int defaultButton)
{
    if (g_prompt)
        return g_prompt(parent, text, buttons, defaultButton);
    ZvMessageBox box(parent, text, buttons, defaultButton);
    return box.run();
}

// Passing null brings the message box back.
void setMessagePrompt(MessagePrompt prompt) { g_prompt = prompt; }
