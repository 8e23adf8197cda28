#pragma once
// The list of UVC cameras the application drives without the camera library:
// finds the capture devices whose path holds an accepted USB id, names them
// (three by the branding), and opens one by its path. One object for the
// process (g_scmosCameraManager), made by the control panel on its first
// listing and kept to the end. GUI thread only.

#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

class ZvSCMOS;

// (device path, display name)
using ScmosDevice = QPair<QString, QString>;

class ZVSCMOSCAMERA : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QVector<ScmosDevice> enumDevices() = 0;
    // A new device object, or null when the path names no present device;
    // the caller ends it with its closeAndDelete.
    virtual ZvSCMOS* openDevice(const QString& devicePath) = 0;

signals:
    // Declared for the control panel's hot-plug connection; device arrival
    // and removal reach the application as device changes instead.
    void scmosHotPlug(QString);

public slots:
    virtual void onUVCCamHotplug(QVector<QString>, QVector<QString>) {}
};

class ZVSCMOSCAMERAWIN : public ZVSCMOSCAMERA {
    Q_OBJECT
public:
    using ZVSCMOSCAMERA::ZVSCMOSCAMERA;
    QVector<ScmosDevice> enumDevices() override;
    ZvSCMOS* openDevice(const QString& devicePath) override;

    // Whether a device path holds one of the accepted USB ids.
    static bool accepted(const QString& devicePath);
    // The branding's name for the path's id, or the friendly name.
    static QString displayName(const QString& devicePath, const QString& friendlyName);
};

extern ZVSCMOSCAMERA* g_scmosCameraManager;
