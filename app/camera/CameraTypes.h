#pragma once
// Plain enumerations the camera layer and the panels pass through signals.

enum eEvent { EVENT_ERROR = 0, EVENT_WARNING = 1 };

// Errors the control panel reports to the main window.
enum eErrors {
    ERROR_PREVIEW = 0,
    ERROR_RESOLUTION = 1,
    ERROR_SURPRISE_REMOVAL = 2,
    ERROR_CAMERA = 3,
    ERROR_CAPTURE = 4,
    ERROR_RECORD_START = 5,
    ERROR_RECORD = 6,
};

enum eWarnings { WARNING_EXPTIME_RANGE = 0, WARNING_MAKE_PATH = 1 };
