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
class ZvBBPanel;
class ZvBitdepthPanel;
class ZvBlackLevelPanel;
class ZvCamera;
class ZvChromaPanel;
class ZvColorPanel;
class ZvFlipPanel;
class ZvFramePanel;
class ZvPowerPanel;
class ZvSamplePanel;
class ZvCapturePanel;
class ZvExpPanel;
class ZvHistPanel;
class ZvWBPanel;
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
    // Panels not built yet stay null and every step here passes them by.
    ZvExpPanel* exposurePanel = nullptr; // the one in use
    ZvExpPanel* plainExpPanel = nullptr;
    ZvExpPanel* lowLightExpPanel = nullptr;
    ZvWBPanel* wbPanel = nullptr; // the one in use
    ZvWBPanel* autoWbPanel = nullptr;
    ZvWBPanel* tempTintWbPanel = nullptr;
    ZvWBPanel* rgbWbPanelA = nullptr;
    ZvWBPanel* rgbWbPanelB = nullptr;
    ZvWBPanel* roiWbPanel = nullptr;
    ZvBBPanel* bbPanel = nullptr;
    ZvBlackLevelPanel* blackLevelPanel = nullptr;
    ZvColorPanel* colorPanel = nullptr;
    ZvPowerPanel* powerPanel = nullptr;
    ZvFramePanel* framePanel = nullptr;
    ZvChromaPanel* chromaPanel = nullptr; // the one in use
    ZvChromaPanel* chromaPanelA = nullptr;
    ZvChromaPanel* chromaPanelB = nullptr;
    ZvFlipPanel* flipPanel = nullptr;
    ZvSamplePanel* samplePanel = nullptr;
    ZvBitdepthPanel* bitdepthPanel = nullptr;
    ZvHistPanel* histPanel = nullptr;
    ZvPanel* dfcPanel = nullptr;
    ZvPanel* ffcPanel = nullptr;
    ZvPanel* fpncPanel = nullptr;
    ZvPanel* miscPanel = nullptr;
    ZvPanel* tecPanel = nullptr;
    ZvPanel* heatPanel = nullptr;
    ZvPanel* gainPanel = nullptr;

    // ---- the open camera and the device lists ----------------------------------
    ZvCamera* camera = nullptr; // owned; null when none is open
    // The exposure time the panels show; -1 when a camera has just opened.
    int lastExposureTime = -1;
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
    // An exposure time in microseconds rounded to the exposure step (50/60 Hz light), kept in range.
    int roundExposureTime(int microseconds) const;
    // Called by the camera library on its own thread: hands a copy to the GUI thread.
    static void histogramCallback(const float* a, const float* b, const float* c, const float* d, void* context);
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
    void onAutoExpStateChanged(int state);
    void onExpTimeStepChanged(float milliseconds);
    void onSliderExpTimeChanged(int position);
    void onSliderExpTimeReleased();
    void onValueExpTimeEdit();
    void onExpDftClicked(bool checked);
    void onExpDftClicked();
    void onLevelChanged(ushort* low, ushort* high);
    void onHistPanelHideStatusChanged(int type);
    void onTrigger(eTriggerType type);
    void onCaptureModeChanged(bool videoMode);
    void onDefBlackBalance(bool checked);
    void onSetBlackBalanceValue(unsigned short* values);
    void UpdateBlackBalanceRange(int bitdepth, int mode, bool ipf);
    void onBlackBlanceValueChanged(int value);
    void UpdateBlackLevelRange(int bitdepth, int mode, bool ipf);
    void UpdateFrameRange(int minimum, int maximum, int current);
    void OnPFRValueChange(int value);
    void UpdatePixelFormatList(const char* name);
    void OnsetPrePixelFormat(int index);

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
    // Fills every panel from the camera's initial record; the last step of opening.
    void initPanelsFromParams();
    // A histogram that reached the GUI thread: shown when the panel is visible.
    void showHistogram(const std::array<float, 1024>& bins);
    // The exposure time t reaches the camera, the sliders follow it.
    void applyExposureTime(int t, bool moveCaptureSlider);
    // The cooler, heater, misc and conversion-gain panels from the record (ZvCtrlPanelDevices.cpp).
    void initDevicePanels(const CameraParamRecord& params);
    // Events of the correction and misc panels and the wait; false for any other kind.
    bool handleDeviceEvent(eEvent event, int value);

    int m_sdkCount = 0;
    int m_secondCount = 0;
    int m_refreshes = 0;
public:
    // A place in the camera list: held by the camera first seen there.
    struct ListPlace {
        int kind;
        QString name, id;
    };

private:
    // Every place ever listed, in the order first seen: a camera plugged in
    // again returns to its place, also under a new bus address.
    QVector<ListPlace> m_listPlaces;
    // Connections to the open camera and between the panels in use and it.
    QList<QMetaObject::Connection> m_cameraConnections;
    // The open camera's live view, and the live tab of a camera that went
    // away while its tab stayed (closed when the next camera opens).
    QPointer<ZvVideoView> m_liveView;
    QPointer<ZvVideoView> m_lostView;
    // The pixel-format list's connection to the camera, made once the camera names its format.
    QMetaObject::Connection m_pixelFormatConnection;
};
