#pragma once
// Base of the capture panels at the top of the dock: the snapshot and record
// buttons and the preview and still resolution lists, the signals through
// which every capture panel reports, and the operations through which the
// control panel keeps the shown one in step with the camera. A capture panel
// only emits; it never calls the camera.

#include "app/camera/CameraTypes.h"
#include "app/panels/ZvPanel.h"

struct CameraParamRecord;
class QComboBox;
class QLayout;
class QPushButton;
class ZvCtrlPanel;

class ZvCapturePanel : public ZvPanel {
    Q_OBJECT
public:
    explicit ZvCapturePanel(ZvCtrlPanel* controlPanel);

    void initHeader() override;

    // 0 capture button, 1 record button, 2 still list, 3 preview list; other ids belong to subclasses.
    virtual void setControlEnabled(int id, bool on);
    virtual void clearResolutions();
    // The exposure and trigger block; only the trigger panel has one.
    virtual void setAutoExposure(bool) {}
    virtual bool isAutoExposure() const { return false; }
    virtual bool isTriggerMode() const { return false; }
    virtual void setExposureTarget(int, int, int) {}
    virtual void setGain(int, int, int) {}
    virtual void setExposureTimePosition(int, int, int) {}
    virtual void setExposureTargetText(int) {}
    // Microseconds, 64-bit end to end: long trigger times must not wrap.
    virtual void setExposureTimeText(qint64) {}
    virtual void setGainText(int) {}
    virtual void setTriggerEnabled(bool, const CameraParamRecord&) {}
    virtual void setVideoMode(bool) {}
    virtual void resetTrigger() {}
    virtual void setTriggerTime(qulonglong, qulonglong) {}
    virtual void setTriggerSources(unsigned, bool) {}
    virtual void setTriggerSource(int, bool) {}
    virtual void setTriggerNumber(int, bool) {}
    virtual int exposureTimePosition() const { return 0; }
    virtual int gainPosition() const { return 0; }
    virtual qulonglong triggerTime() const { return 0; }
    // Focus, light and timed capture; only the OEM panel has them.
    virtual void setFocusRange(int, int, int) {}
    virtual void setLightRange(int, int, int) {}
    virtual void setTimedCaptureRunning(const bool&) {}
    virtual int timedCaptureInterval() const { return 0; }
    virtual int timedCaptureCount() const { return 0; }
    virtual int timedCaptureTotalTime() const { return 0; }
    virtual int lightCompensationTime() const { return 0; }

    void addPreviewResolution(const QString& text);
    void addStillResolution(const QString& text);
    void clearResolutionSelection();
    void setPreviewResolutionIndex(int index);
    void setStillResolutionIndex(int index);
    void setRecording(bool on);

    QComboBox* previewList() const { return m_previewList; }
    QComboBox* stillList() const { return m_stillList; }
    QPushButton* captureButton() const { return m_captureButton; }
    QPushButton* recordButton() const { return m_recordButton; }

    bool exposureEditAllowed = false;

signals:
    void expPanelHideStatusChanged(int type);
    void curPrevResIndexChanged(int index);
    void curSnapResIndexChanged(int index);
    void clickedBtnCapture(bool checked);
    void clickedBtnRecord(bool checked);
    void sliderPressed();
    void sliderReleased();
    void expTimeSliderReleased();
    void aexpStateChanged(int state);
    void expTgtValueChanged(int value);
    void expTimeValueChanged(int value);
    void expGainValueChanged(int value);
    void captureModeChanged(bool videoMode);
    void trigger(eTriggerType type);
    void triggerTimeChange(qulonglong time);
    void triggerSourceChange(int source);
    void triggerNumberChange(int number);
    void btnOptionClicked();
    void valueExpTimeEdit();
    void focusValueChanged(int value);
    void lightValueChanged(int value);
    void startCapture(bool start);
    void showWatermark(QString text);

protected:
    // The buttons and the two lists in a vertical layout; every capture panel starts its content with it.
    QLayout* buildCaptureBlock();

    ZvCtrlPanel* m_controlPanel;
    QComboBox* m_previewList = nullptr;
    QComboBox* m_stillList = nullptr;
    QPushButton* m_captureButton = nullptr;
    QPushButton* m_recordButton = nullptr;
};
