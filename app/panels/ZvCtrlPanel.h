#pragma once
// The camera dock's content. Lists the cameras the libraries can reach,
// opens the one the user clicks (one at a time) and owns it until its live
// view closes, builds the panels of the dock and decides which of them the
// open camera needs, wires them to the camera, follows hot-plug, and turns
// captures and status into tabs, files and status-bar texts.

#include "app/camera/CameraTypes.h"
#include "app/panels/ZvCamListPanel.h"
#include "app/shell/SdkApi.h"
#include "app/shell/ZvIoOptions.h"
#include "app/view/ViewTypes.h"
#include "app/view/ZvAdvBar.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>

#include <array>
#include <vector>

struct CameraParamRecord;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class ZvCamera;
class ZvCapturePanel;
class ZvNCapturePanel;
class ZvOemCapturePanel_VOREL;
class ZvPanel;
class ZvVideoView;

class ZvCtrlPanel : public QWidget {
    Q_OBJECT
public:
    explicit ZvCtrlPanel(QWidget* parent = nullptr);
    ~ZvCtrlPanel() override;

    // ---- panels -------------------------------------------------------------
    // Shown by the dock (and its side bar), in order; rebuilt when a camera opens.
    QList<ZvPanel*> visiblePanels;
    QList<ZvPanel*>& panels = visiblePanels;
    // Every panel, in layout order.
    std::vector<ZvPanel*> allPanels;
    QVBoxLayout* panelLayout = nullptr;
    QScrollArea* scrollArea = nullptr;
    ZvCamListPanel* camListPanel = nullptr;
    ZvCapturePanel* capturePanel = nullptr; // the one in use
    ZvNCapturePanel* plainCapturePanel = nullptr;
    ZvCapturePanel* triggerPanel = nullptr;
    ZvOemCapturePanel_VOREL* oemPanel = nullptr; // only for the "Vorel" brand
    // The panels below are built by their own code; until then they stay
    // null and every step here passes them by.
    ZvPanel* exposurePanel = nullptr; // the one in use
    ZvPanel* plainExpPanel = nullptr;
    ZvPanel* lowLightExpPanel = nullptr;
    ZvPanel* wbPanel = nullptr; // the one in use
    ZvPanel* autoWbPanel = nullptr;
    ZvPanel* tempTintWbPanel = nullptr;
    ZvPanel* rgbWbPanelA = nullptr;
    ZvPanel* rgbWbPanelB = nullptr;
    ZvPanel* roiWbPanel = nullptr;
    ZvPanel* bbPanel = nullptr;
    ZvPanel* blackLevelPanel = nullptr;
    ZvPanel* colorPanel = nullptr;
    ZvPanel* powerPanel = nullptr;
    ZvPanel* framePanel = nullptr;
    ZvPanel* chromaPanel = nullptr; // the one in use
    ZvPanel* chromaPanelA = nullptr;
    ZvPanel* chromaPanelB = nullptr;
    ZvPanel* flipPanel = nullptr;
    ZvPanel* samplePanel = nullptr;
    ZvPanel* bitdepthPanel = nullptr;
    ZvPanel* histPanel = nullptr;
    ZvPanel* dfcPanel = nullptr;
    ZvPanel* ffcPanel = nullptr;
    ZvPanel* fpncPanel = nullptr;
    ZvPanel* miscPanel = nullptr;
    ZvPanel* tecPanel = nullptr;
    ZvPanel* heatPanel = nullptr;
    ZvPanel* gainPanel = nullptr;

    // ---- the open camera and the device lists ----------------------------------
    ZvCamera* camera = nullptr; // owned; null when none is open
    int lastExposureTime = 0;
    QTimer* infoTimer = nullptr;
    std::array<DeviceRecordV2, 128> sdkDevices{};
    DeviceRecordV2 sdkDevice{};
    // The model description of the open library camera (I/O lines and more).
    ModelInfoV2 model{};
    std::array<ZnDevice, 64> secondDevices{};
    ZnDevice secondDevice{};
    QVector<QPair<QString, QString>> dsDevices;
    QPair<QString, QString> dsDevice;
    bool bbGrayMode = false;
    bool triggerPanelActive = false;
    int exposureStep = 1;

    // ---- what the main window calls ---------------------------------------------
    QString cameraStatusText() const;
    void setPanelsEnabled(bool on);
    void showAllPanels();
    void setIoControl(const ZvIoOptions& options);
    void expTimeRangeText(QString& minimum, QString& maximum) const;
    // Number of times the camera list was built.
    int listRefreshCount() const { return m_refreshes; }

    void enumerateCameras(bool atStartup);
    void openCamera();
    void closeCamera();
    void restorePanelStates();
    void savePanelStates();
    // The live view of the open camera; null when none is open.
    ZvVideoView* liveView() const;

signals:
    void notifyFpsInfo(QString str);
    void notifyTempInfo(QString str);
    void notifyRecordInfo(QString str);
    void notifyAutoCapInfo(QString str);
    void notifyProfileInfo();
    // Emitted from library threads and from device-change handling; handled queued.
    void eventHotPlug(QString str = QString());
    void eventTrigger(eTriggerType type);
    void errorOccured(eErrors error);
    void warnOccured(eWarnings warn);
    void openTriggerOptionDlg();
    void autoCaptureFinished();
    void quickSaveDone(QString path);

public slots:
    void onQuickSaveImage();
    void handleEvent(eEvent event, int value);
    void onProcess(eAdvMode mode);
    void onLibraryEvent(uint event, uint param);
    void onViewClosed(eViewType type);

private slots:
    void onCamClicked(ZVCamList entry);
    void onShowVideoInfo();
    void onEventEnum();
    void onEventHotPlug(QString str);
    void onAuxRectChanged();
    void onStartedRecVideo(int flag);
    void onStopedRecVideo(int flag, QString info);
    void onImageCaptured(QImage img);
    void onImageAutoCaptured(QImage img);
    void onHFlipClicked(bool checked);
    void onVFlipClicked(bool checked);
    void onStartCapture(bool start);
    void onShowWatermark(QString text);
    // Corrections (ZvCtrlPanelCorrections.cpp).
    void onDfcCaptureClicked();
    void onDfcEnabled(bool on);
    void onDfcCaptureCallback(int step, int total);
    void onFfcCapture(int step, int total);
    void onFpncCapture(int step, int total);

private:
    void buildPanels();
    void buildLayout();
    void arrangePanels();
    void connectCamera();
    void disconnectCamera();
    // Whether the open camera is still among the devices just enumerated.
    bool openCameraListed() const;
    void checkSecondLibraryCamera(int count);
    // The open camera went away (error, unplugged): closed, its live tab told, the error reported.
    void loseCamera(eErrors why);
    // Whether a list entry is the camera that is open.
    bool isOpenCamera(const ZVCamList& entry) const;
    void onResolutionChanged();
    // The cooler, heater, misc and conversion-gain panels from the record (ZvCtrlPanelDevices.cpp).
    void initDevicePanels(const CameraParamRecord& params);
    // Events of the correction and misc panels and the wait; false for any other kind.
    bool handleDeviceEvent(eEvent event, int value);

    int m_sdkCount = 0;
    int m_secondCount = 0;
    int m_refreshes = 0;
    // Connections to the open camera and between the panels in use and it.
    QList<QMetaObject::Connection> m_cameraConnections;
    // The open camera's live view, and the live tab of a camera that went
    // away while its tab stayed (closed when the next camera opens).
    QPointer<ZvVideoView> m_liveView;
    QPointer<ZvVideoView> m_lostView;
};
