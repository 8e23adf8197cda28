/*
 * Binds the camera libraries first and returns false if that fails, so the global API pointer, UI
 * strings, DPI and prompt are set only after a successful bind.
 */
#include "tests/app/support/AppStart.h"

#include "app/shell/AppGlobals.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"

#include <QApplication>

bool startApplication(SdkApi& api, MessagePrompt prompt)
{
    // A test closes and opens windows; the application stays.
    QApplication::setQuitOnLastWindowClosed(false);
    if (!bindCameraLibrariesFrom(api, QStringLiteral(ZEDRA_BIN_DIR)))
        return false;
    // Only the address is kept, so api must outlive later uses of g_sdkApi.
    g_sdkApi = &api;
    initUiStringMap();
    applyScreenDpi(96);
    if (prompt)
        setMessagePrompt(prompt);
    return true;
}
