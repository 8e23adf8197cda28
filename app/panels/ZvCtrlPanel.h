#pragma once
// The camera dock's content: the camera list and the camera panels. Opens
// the camera the user picks, follows hot-plug and reports errors.

#include "app/camera/CameraTypes.h"
#include "app/shell/ZvIoOptions.h"
#include "app/view/ViewTypes.h"
#include "app/view/ZvAdvBar.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <zedracam.h>

class QListWidget;
class ZvCamera;
class ZvOemCapturePanel_VOREL;
class ZvPanel;

class ZvCtrlPanel : public QWidget {
    Q_OBJECT
public:
    explicit ZvCtrlPanel(QWidget* parent = nullptr);
    ~ZvCtrlPanel() override;

    ZvCamera* camera = nullptr;
    ModelInfoV2 model{};
    QList<ZvPanel*> panels;
    ZvOemCapturePanel_VOREL* oemPanel = nullptr;

    QListWidget* cameraList() const { return m_list; }
    // Number of times the camera list was built.
    int listRefreshCount() const { return m_refreshes; }

    QString cameraStatusText() const;
    void setPanelsEnabled(bool on);
    void showAllPanels();
    void setIoControl(const ZvIoOptions& options);
    void expTimeRangeText(QString& minimum, QString& maximum) const;

signals:
    void notifyFpsInfo(const QString& text);
    void notifyRecordInfo(const QString& text);
    void notifyTempInfo(const QString& text);
    void notifyAutoCapInfo(const QString& text);
    void notifyProfileInfo();
    void errorOccured(eErrors error);
    void warnOccured(eWarnings warning);
    void openTriggerOptionDlg();
    void autoCaptureFinished();
    void quickSaveDone(QString path);
    // Emitted by the main window from any thread; handled queued.
    void eventHotPlug(QString text = QString());

public slots:
    void onEventHotPlug(QString text);
    void onLibraryEvent(uint event, uint param);
    void onQuickSaveImage();
    void onProcess(eAdvMode mode);
    void onViewClosed(eViewType type);

private:
    void refreshCameraList();

    QListWidget* m_list;
    int m_refreshes = 0;
};
