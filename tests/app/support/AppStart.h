// What the program's start does before its main window, for the tests that
// show one: the build's camera libraries bound, the UI strings loaded at
// 96 dpi, questions answered by the test's own prompt (none: message boxes).
#pragma once

#include "app/shell/MessagePrompt.h"

struct SdkApi;

bool startApplication(SdkApi& api, MessagePrompt prompt = nullptr);
