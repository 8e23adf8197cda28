/*
 * Holds the start-up values and scales pixel sizes in integers; applyScreenDpi() must run only
 * once, because it multiplies the sizes already stored.
 */
#include "app/shell/AppGlobals.h"

#include <cstdint>

int g_uiLanguageCount = 0;
int g_zoomStepCount = 0;
const int g_zoomSteps[13] = {10, 15, 20, 25, 33, 50, 67, 75, 100, 150, 200, 300, 400};
int g_screenDpi = 96;
int g_toolIconSize = 22;
int g_captureButtonSize = 48;

int mulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const int64_t p = static_cast<int64_t>(a) * b;
    const bool negative = (p < 0) != (c < 0);
    const int64_t ap = p < 0 ? -p : p;
    const int64_t ac = c < 0 ? -static_cast<int64_t>(c) : c;
    // Adding half the divisor rounds to nearest: mulDiv(22, 120, 96) gives (2640 + 48) / 96 = 28
    // for an exact 27.5.
    const int64_t q = (ap + ac / 2) / ac;
    if (q > INT32_MAX)
        return -1;
    return static_cast<int>(negative ? -q : q);
}

int dpiScale(int px) { return mulDiv(px, g_screenDpi, 96); }

void applyScreenDpi(int dpi)
{
    if (dpi <= 0)
        dpi = 96;
    g_screenDpi = dpi;
    g_toolIconSize = mulDiv(g_toolIconSize, dpi, 96);
    g_captureButtonSize = mulDiv(g_captureButtonSize, dpi, 96);
}

WindowOrigin centredOrigin(int desktopW, int desktopH, int w, int h)
{
    return {(desktopW - w) / 2, (desktopH - h) / 2};
}
