#pragma once
// The one top-level window: the tabs of image views, the camera dock with
// the control panel, the measurement dock, the tool bars, the status bar,
// the option dialogs, and the settings the rest of the application reads
// through g_mainWindow.

#include "app/camera/CameraTypes.h"
#include "app/measure/MeasureTypes.h"
#include "app/measure/ui/ZvMeasureBar.h"
#include "app/shell/AppSettings.h"
#include "app/measure/calibration/Calibration.h"

#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <vector>

class DeviceChangeSource;
class QAction;
class QComboBox;
class QDockWidget;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class ZvAdvBar;
class ZvAutoCaptureDlg;
class ZvCalibrationDlg;
class ZvCtrlPanel;
class ZvDockBar;
class ZvEdfView;
class ZvImageView;
class ZvMeasureInfo;
class ZvMeasureManager;
class ZvSetDlg;
class ZvStatusBarItem;
class ZvStitchView;
class ZvTabWidget;
class ZvTriggerOptionDlg;
class ZvVideoView;
class ZvView;

class MainWindow : public QMainWindow, public AppSettingsData {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    bool eventFilter(QObject* object, QEvent* event) override;
    QSize sizeHint() const override { return QSize(1000, 800); }

    void loadAppSettings();
    void saveAppSettings();

    // Views: created with the tab widget as parent; addViewTab makes them tabs.
    ZvVideoView* createVideoView();
    ZvImageView* createImageView(int kind);
    ZvEdfView* createEdfView(int position);
    ZvStitchView* createStitchView();
    void addViewTab(ZvView* view, QString name, int width, int height, double resolution, bool makeCurrent);
    bool selectTabByTitle(const QString& title);
    ZvView* videoView() const;
    ZvView* processingView() const;
    void finishProcessingView();
    void addShapeRow(int index);
    // The rows of every shape (all) or of the selected, unlocked, visible ones.
    void refreshShapeRows(bool all);
    bool handleKey(int key);

    // Calibration in force. Calibrations hold pixels per metre of the camera's
    // full resolution; an image of binned pixels has fewer (sensorBinning).
    Calibration currentCalibration() const;
    double currentResolution() const;
    int currentUnitIndex() const;
    // The sensor binning of the open camera's resolution at index (its preview
    // or still list; 1 without a camera or ratio).
    double cameraBinning(int resolutionIndex) const;
    // The live frames' binning: of the open camera's preview resolution.
    double liveBinning() const;
    // The chosen calibration for an image of that binning (0: none chosen).
    double calibrationResolution(double binning) const;

    // Automatic names and time-lapse values.
    QString quickSaveFileName(int set);
    QString autoCaptureFileName();
    int autoCaptureCount() const;
    double autoCaptureInterval() const;
    int autoCaptureTotalTime() const;
    int autoCaptureLightCompensation() const;
    void setTimeLapseEnabled(bool on);
    void setOemCaptureActive(bool on);
    void enableProcessActions(bool on);
    void refreshStatusBar();

    // Device changes (the Windows WM_DEVICECHANGE parameter); only a change of
    // the device nodes makes the control panel enumerate again.
    void handleDeviceChange(unsigned change);
    // Takes a source of device changes; its reports reach handleDeviceChange
    // on the GUI thread. False when the source cannot start here.
    bool addDeviceChangeSource(std::unique_ptr<DeviceChangeSource> source);

    // The library callbacks; a call after the window is gone does nothing.
    static void gigeHotPlugCallback(void* ctx);
    static void secondLibraryEventCallback(uint32_t event, uint32_t param, void* ctx);

    ZvTabWidget* tabWidget = nullptr;
    QTabWidget* measureTabs = nullptr;
    ZvCtrlPanel* ctrlPanel = nullptr;
    ZvTriggerOptionDlg* triggerDlg = nullptr;
    ZvAutoCaptureDlg* autoCaptureDlg = nullptr;
    // The dialog of the calibration under way (it deletes itself when closed).
    QPointer<ZvCalibrationDlg> calibrationDlg;
    QComboBox* zoomCombo = nullptr;
    QAction* openAction = nullptr;
    QAction* saveAction = nullptr;
    // Save under another name (a menu of the save button and Ctrl+Shift+S).
    QAction* saveAsAction = nullptr;
    QAction* quickSaveAction = nullptr;
    QAction* timeLapseAction = nullptr;
    QAction* optionAction = nullptr;
    QAction* aboutAction = nullptr;
    ZvStatusBarItem* recordLabel = nullptr;
    ZvStatusBarItem* fpsLabel = nullptr;
    ZvStatusBarItem* messageLabel = nullptr;
    QTimer* messageTimer = nullptr;
    ZvStatusBarItem* tempLabel = nullptr;
    ZvStatusBarItem* sizeLabel = nullptr;
    ZvStatusBarItem* resLabel = nullptr;
    ZvStatusBarItem* autoCapLabel = nullptr;
    ZvSetDlg* setDlg = nullptr;
    int tabCount = 0;
    int edfTabCount = 0;
    int stitchTabCount = 0;
    bool mousePressed = false;
    bool wheelZoom = true;
    int measureDockHeight = 0;
    QDockWidget* cameraDock = nullptr;
    QDockWidget* measureDock = nullptr;
    ZvDockBar* dockBar = nullptr;
    ZvView* curView = nullptr;
    QToolButton* infoButton = nullptr;
    ZvMeasureInfo* measureInfo = nullptr;
    ZvMeasureBar* measureBar = nullptr;
    ZvAdvBar* advBar = nullptr;
    QToolBar* mainToolBar = nullptr;
    bool oemCaptureActive = false;

signals:
    void orvonamEvent(uint event, uint param);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void customEvent(QEvent* event) override;

private slots:
    void onOpenAbout();
    void onOpenImage();
    void onShowImage(QFileInfo fileinfo);
    void onSaveImage();
    void onSaveImageAs();
    void onAutoCap();
    void onCurZoomScaleIndexChanged(int index);
    void onCurTabChanged(int index);
    void onCurMeasureTabChanged(int) {}
    void onCanUndoChanged(bool canUndo);
    void onSetting();
    void onOpenTriggerOptionDlg();
    void onMultiTrigger(QImage img);
    void onTriggerCounterReset();
    void onHideSideDocks();
    void onShowSideDocks(bool bFolder);
    void onUpdateList(QString) {}
    void handleError(eErrors error);
    void handleWarning(eWarnings warnings);
    void reLayoutActions();
    void onShapeClicked(eActType act);
    void onScaleBarClicked();
    void onMagnifyIndexChanged(int index);
    void onUnitIndexChanged(int index);
    void onCalibrationClicked();
    void onCalibrationComplete(Calibration calibration);
    void onCalibrationApply(double resolution);
    void onDeleteAllClicked();
    void onRecvCustomMsg(eMMsg msg, int value);
    void onRecvProMsg(int*, int, bool) {}
    void onRecvTableMsg(eMMsg msg, int index);
    void onHistImageChanged(QImage& img);
    void onInfoBtnClicked();
    void onResLabelDoubleClicked();
    void onExportClicked();
    void onNotifyProfile();
    void onQuickSaveDone(QString path);

private:
    void buildStatusBar();
    void buildCameraDock();
    void buildCentralArea();
    void buildToolBars();
    void setMeasureWithLayer(bool layer) { measureWithLayer = layer; }
    // Save and Save As follow the current view: a still or finished
    // processing view with an image; Save only while it holds unsaved changes.
    void refreshSaveActions();
    // Saves the current view, asking for the file when askPath is set.
    void saveCurrentView(bool askPath);
    // Puts the calibration dialog beside the calibration line of the view, not over it.
    void placeCalibrationDialog(QWidget* dialog, ZvView* view);

    // The view whose manager draws the calibration line while a calibration
    // runs; the user may switch tabs or close it meanwhile.
    QPointer<ZvView> m_calibrationView;

    std::vector<std::unique_ptr<DeviceChangeSource>> m_deviceSources;
    bool m_closed = false;
};

// The message of a camera error (the main window's error box); empty for an unknown code.
QString cameraErrorText(eErrors error);

// The exposure-time warning: the text's "%s" place holders filled with the range.
QString expTimeRangeMessage(QString text, const QString& minimum, const QString& maximum);

extern MainWindow* g_mainWindow;
