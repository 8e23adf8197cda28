#pragma once
// Plain enumerations the camera layer and the panels pass through signals,
// and the frame a camera hands to a view.

#include <cstdint>

// What a camera reports to the control panel through ZvCamera::sendEvent.
enum eEvent {
    EVT_ERROR = 0,                  // eErrors code
    EVT_WARNING = 1,                // eWarnings code
    EVT_DFC_RESET = 2,
    EVT_FFC_RESET = 3,
    EVT_FPNC_RESET = 4,
    EVT_AUTO_EXPOSURE = 5,
    EVT_EXPOSURE_TARGET = 6,
    EVT_LOW_LIGHT_COMP = 7,
    EVT_EXPOSURE_TIME = 8,
    EVT_GAIN = 9,
    EVT_RESERVED_10 = 10,
    EVT_GAIN_CHANGED = 11,
    EVT_EXPOSURE_TIME_CHANGED = 12,
    EVT_RESERVED_13 = 13,
    EVT_AWB_STATE = 14,
    EVT_WB_MODE = 15,
    EVT_WB_TINT = 16,
    EVT_WB_TEMP = 17,
    EVT_WB_RED = 18,
    EVT_WB_GREEN = 19,
    EVT_WB_BLUE = 20,
    EVT_HUE = 21,
    EVT_SATURATION = 22,
    EVT_GAMMA = 23,
    EVT_CONTRAST = 24,
    EVT_BRIGHTNESS = 25,
    EVT_COLOR_MODE = 26,
    EVT_HIST_CHANNEL = 27,
    EVT_RESOLUTION_CHANGED = 28,
    EVT_POWER_FREQUENCY = 29,
    EVT_SAMPLE_MODE = 30,
    EVT_SHARPNESS = 31,
    EVT_DENOISE = 32,
    EVT_DEMOSAIC = 33,
    EVT_TONE_MAPPING = 34,
    EVT_SHUTTER_MODE = 35,
    EVT_TRIGGER_DONE = 36,
    EVT_PANEL_REFRESH = 37,
    EVT_WAIT = 38,
};
constexpr int kEventKindCount = 39;

// Errors the control panel reports to the main window.
enum eErrors {
    ERROR_PREVIEW = 0,          // open failed
    ERROR_RESOLUTION = 1,       // preview-resolution change failed
    ERROR_SURPRISE_REMOVAL = 2, // the device is gone
    ERROR_CAMERA = 3,           // device error
    ERROR_CAPTURE = 4,          // still request failed
    ERROR_RECORD_START = 5,
    ERROR_RECORD = 6,
};

enum eWarnings {
    WARNING_EXPTIME_RANGE = 0, // trigger exposure outside the exposure range
    WARNING_MAKE_PATH = 1,     // no file name for a video
    WARNING_SAVE_FAILED = 2,   // an image file could not be written (ZvCamera::failedSavePath)
};

// Trigger requests of the capture panels.
enum eTriggerType { TRIGGER_STOP = 0, TRIGGER_SINGLE = 1, TRIGGER_SEQUENCE = 2, TRIGGER_LOOP = 3 };

// 24-bit top-down frame, red-green-blue, rows padded to 4 bytes. The pixels
// belong to the camera and are valid only during the call they are passed to.
struct RgbFrame {
    const uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
};
