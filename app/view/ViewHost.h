#pragma once
// What the views ask of the main window: file names, the save folder and
// format, the resolution in force, and the modal dialogs. The main window
// installs itself; tests install their own.

#include <QString>

class QWidget;

class ZvViewHost {
public:
    virtual ~ZvViewHost() = default;

    // Parent of the views' message boxes.
    virtual QWidget* dialogParent() = 0;
    // Next automatic file path (kind 0 images, 1 videos); empty when none can be made.
    virtual QString quickSaveFileName(int kind) = 0;
    // Length per pixel in force for the current view.
    virtual double currentResolution() = 0;
    virtual bool measureWithLayer() = 0;
    virtual QString defaultWorkDir() = 0;
    virtual void setDefaultWorkDir(const QString& dir) = 0;
    virtual QString defaultImgFmt() = 0;
    virtual void setDefaultImgFmt(const QString& filter) = 0;
    // Modal box with one button per flag (0x10 continue, 0x20 choose again,
    // 0x40 cancel, 0x80 OK); returns the flag pressed, 64 when closed otherwise.
    virtual int messageBox(QWidget* parent, const QString& text, int buttons, int defaultButton) = 0;
    // The save-file dialog; empty when cancelled. selectedFilter is in/out.
    virtual QString saveFileName(QWidget* parent, const QString& dir, const QString& filter,
                                 QString* selectedFilter) = 0;
};

// The host in force: the one installed, else one backed by g_mainWindow.
ZvViewHost* viewHost();
void setViewHost(ZvViewHost* host);

// Message-box button flags.
enum : int { ZV_BTN_CONTINUE = 0x10, ZV_BTN_RESTORE = 0x20, ZV_BTN_CANCEL = 0x40, ZV_BTN_OK = 0x80 };
