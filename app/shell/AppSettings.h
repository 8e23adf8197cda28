#pragma once
// The user's choices kept between runs. The store is read once when the main
// window is built and written once when it closes; in between the application
// works on these members only.

#include "app/measure/calibration/Calibration.h"
#include "app/shell/SaveNamingRules.h"
#include "app/shell/ShapeProperty.h"
#include "app/shell/ZvIoOptions.h"

#include <QList>
#include <QString>

class QSettings;

struct AppSettingsData {
    QString defaultWorkDir;
    QString defaultImgFmt;
    int panelWidth = 0;
    SaveNamingRules saveRules;
    ZvIoOptions ioOptions;
    QString language;
    QList<bool> measureStates;
    QList<ShapeProperty> defaultPens;
    int triggerShowMode = 0;
    QList<Calibration> calibrations;
    int calibrationIndex = 1;
    bool measureWithLayer = true;
};

// The store: organisation "ZEDRA&FELD", application "Zorvista".
QSettings* openAppSettings();

// Reads every key with its default; out-of-range or ill-typed values are
// brought back to their default or range.
void loadAppSettings(AppSettingsData& s);
// Writes every key; calibrationIndexNow is the measurement bar's current choice.
void saveAppSettings(const AppSettingsData& s, int calibrationIndexNow);

// The camera groups of the same store: app/shell/CameraProfile.h.
