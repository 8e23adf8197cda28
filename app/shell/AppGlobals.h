#pragma once
// Process-wide values that main sets up before any window exists and that
// every window reads afterwards.

extern int g_uiLanguageCount;
extern int g_zoomStepCount;
extern const int g_zoomSteps[13];
extern int g_screenDpi;
extern int g_toolIconSize;
extern int g_captureButtonSize;

// Rounds a * b / c to the nearest integer, halves away from zero; -1 when c
// is 0 or the result does not fit.
int mulDiv(int a, int b, int c);

// A pixel size given for 96 dots per inch, scaled to the screen.
int dpiScale(int px);

// Step 7 of start-up: take the screen's dots per inch and scale the fixed sizes.
void applyScreenDpi(int dpi);

// Where a window of w x h is placed so it would be centred on a desktop of
// desktopW x desktopH (signed division, no offset for the desktop's origin).
struct WindowOrigin { int x; int y; };
WindowOrigin centredOrigin(int desktopW, int desktopH, int w = 1000, int h = 800);
