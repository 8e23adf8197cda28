// The connections between the open camera, the panels in use and the
// control panel. Made by signature, so a signal or slot that an object does
// not declare (a camera class without it, a panel not built yet) is simply
// not connected and nothing else is affected.
#include "app/panels/ZvCtrlPanel.h"

#include "app/camera/ZvCamera.h"
#include "app/panels/ZvCapturePanel.h"
#include "app/panels/ZvExpPanel.h"
#include "app/panels/ZvHistPanel.h"
#include "app/panels/ZvImageAdjustPanels.h"
#include "app/panels/ZvWBPanel.h"
#include "app/shell/MainWindow.h"

#include <QMetaMethod>

namespace {

enum Party {
    Camera, This, Window, Capture, Exposure, BlackBalance, BlackLevel, WhiteBalance, Color, Power, Frame, Chroma,
    Sample, Bitdepth, Flip, Hist, Misc, Tec, Heat, Dfc, Ffc, Fpnc, Gain
};

// One possible connection, kept as text so that a row may name a signal or slot which the current
// object does not declare. Both names are checked at run time in connectCamera(), so a misspelled
// row compiles and is dropped there without a message.
struct Row {
    Party sender;
    // The bare signature with its argument types, not wrapped in SIGNAL(), because that macro
    // prepends a digit and the lookup by name would then find nothing.
    const char* signal;
    Party receiver;
    const char* method; // a slot, or a signal of the receiver when it starts with '!'
};

// Where two receivers share a signal, the camera's row comes first.
constexpr Row kRows[] = {
    {Camera, "quickSaveDone(QString)", This, "!quickSaveDone(QString)"},
    {Camera, "preciseFramerate(int,int,int)", This, "UpdateFrameRange(int,int,int)"},
    {Camera, "getBitdepth(int,int,bool)", This, "UpdateBlackBalanceRange(int,int,bool)"},
    {Camera, "setPixelFormatName(const char*)", This, "UpdatePixelFormatList(const char*)"},
    {Camera, "setPrePixelFormat(int)", This, "OnsetPrePixelFormat(int)"},
    {Camera, "getBitdepth(int,int,bool)", This, "UpdateBlackLevelRange(int,int,bool)"},
    {Camera, "imageCaptured(QImage)", This, "onImageCaptured(QImage)"},
    {Camera, "imageAutoCaptured(QImage)", This, "onImageAutoCaptured(QImage)"},
    {Camera, "sendEvent(eEvent,int)", This, "handleEvent(eEvent,int)"},
    {Camera, "startedRecVideo(int)", This, "onStartedRecVideo(int)"},
    {Camera, "stopedRecVideo(int,QString)", This, "onStopedRecVideo(int,QString)"},
    {Camera, "auxRectChanged()", This, "onAuxRectChanged()"},
    {Camera, "multiTriggerd(QImage)", Window, "onMultiTrigger(QImage)"},
    {Camera, "dfcCaptureCallback(int,int)", This, "onDfcCaptureCallback(int,int)"},
    {Camera, "ffcCapture(int,int)", This, "onFfcCapture(int,int)"},
    {Camera, "fpncCapture(int,int)", This, "onFpncCapture(int,int)"},
    {Camera, "setBbVal(unsigned short*)", This, "onSetBlackBalanceValue(unsigned short*)"},
    {Camera, "histLevelChanged(ushort*,ushort*)", This, "onLevelChanged(ushort*,ushort*)"},
    {Capture, "captureModeChanged(bool)", This, "onCaptureModeChanged(bool)"},
    {Capture, "curPrevResIndexChanged(int)", Camera, "onCurPreviewResIndexChanged(int)"},
    {Capture, "curSnapResIndexChanged(int)", Camera, "onCurSnapResIndexChanged(int)"},
    {Capture, "clickedBtnRecord(bool)", Camera, "onRecordVideoClicked(bool)"},
    {Capture, "clickedBtnCapture(bool)", Camera, "onCaptureImageClicked(bool)"},
    {Capture, "sliderPressed()", Camera, "onSliderPressed()"},
    {Capture, "sliderReleased()", Camera, "onSliderReleased()"},
    {Capture, "aexpStateChanged(int)", Camera, "onAutoExpStateChanged(int)"},
    {Capture, "aexpStateChanged(int)", This, "onAutoExpStateChanged(int)"},
    {Capture, "expPanelHideStatusChanged(int)", Camera, "onPanelHideStatusChanged(int)"},
    {Capture, "expTgtValueChanged(int)", Camera, "onExpTgtValueChanged(int)"},
    {Capture, "expTimeValueChanged(int)", This, "onSliderExpTimeChanged(int)"},
    {Capture, "expTimeSliderReleased()", This, "onSliderExpTimeReleased()"},
    {Capture, "expGainValueChanged(int)", Camera, "onExpGainValueChanged(int)"},
    {Capture, "captureModeChanged(bool)", Camera, "onCaptureModeChanged(bool)"},
    {Capture, "triggerTimeChange(qulonglong)", Camera, "onTriggerTimeChanged(qulonglong)"},
    {Capture, "triggerSourceChange(int)", Camera, "onTriggerSourceChanged(int)"},
    {Capture, "triggerNumberChange(int)", Camera, "onTriggerNumberChanged(int)"},
    {Capture, "trigger(eTriggerType)", This, "onTrigger(eTriggerType)"},
    {Capture, "btnOptionClicked()", This, "!openTriggerOptionDlg()"},
    {Capture, "valueExpTimeEdit()", This, "onValueExpTimeEdit()"},
    {Capture, "focusValueChanged(int)", Camera, "onFocusValueChanged(int)"},
    {Capture, "lightValueChanged(int)", Camera, "onLightValueChanged(int)"},
    {Capture, "startCapture(bool)", This, "onStartCapture(bool)"},
    {Capture, "showWatermark(QString)", This, "onShowWatermark(QString)"},
    {Exposure, "sliderPressed()", Camera, "onSliderPressed()"},
    {Exposure, "sliderReleased()", Camera, "onSliderReleased()"},
    {Exposure, "stateAEChanged(int)", Camera, "onAutoExpStateChanged(int)"},
    {Exposure, "stateAEChanged(int)", This, "onAutoExpStateChanged(int)"},
    {Exposure, "stateLLCChanged(int)", Camera, "onLowLightCompStateChanged(int)"},
    {Exposure, "clickedExpDft(bool)", Camera, "onExpDftClicked(bool)"},
    {Exposure, "clickedExpDft(bool)", This, "onExpDftClicked(bool)"},
    {Exposure, "valueAETgtChanged(int)", Camera, "onExpTgtValueChanged(int)"},
    {Exposure, "valueExpTimeChanged(int)", This, "onSliderExpTimeChanged(int)"},
    {Exposure, "expTimeSliderReleased()", This, "onSliderExpTimeReleased()"},
    {Exposure, "valueExpGainChanged(int)", Camera, "onExpGainValueChanged(int)"},
    {Exposure, "expPanelHideStatusChanged(int)", Camera, "onPanelHideStatusChanged(int)"},
    {Exposure, "valueExpTimeEdit()", This, "onValueExpTimeEdit()"},
    {BlackBalance, "clickedBB(bool)", Camera, "onBBClicked(bool)"},
    {BlackBalance, "clickedBBDft(bool)", This, "onDefBlackBalance(bool)"},
    {BlackBalance, "valueBBRedChanged(int)", Camera, "onBBRedValueChanged(int)"},
    {BlackBalance, "valueBBGreenChanged(int)", Camera, "onBBGreenValueChanged(int)"},
    {BlackBalance, "valueBBBlueChanged(int)", Camera, "onBBBlueValueChanged(int)"},
    {BlackBalance, "valueBBGrayChanged(int)", Camera, "onBBGrayValueChanged(int)"},
    {BlackBalance, "bbPanelHideStatusChanged(int)", Camera, "onPanelHideStatusChanged(int)"},
    {BlackLevel, "sliderValChanged(int)", Camera, "onBlackBlanceValueChanged(int)"},
    {BlackLevel, "sliderValChanged(int)", This, "onBlackBlanceValueChanged(int)"},
    {WhiteBalance, "stateAutoWBChanged(int)", Camera, "onAWBStateChanged(int)"},
    {WhiteBalance, "clickedWB(bool)", Camera, "onWBClicked(bool)"},
    {WhiteBalance, "clickedWBDft(bool)", Camera, "onWBDftClicked(bool)"},
    {WhiteBalance, "valueWBTempChanged(int)", Camera, "onWBTempValueChanged(int)"},
    {WhiteBalance, "valueWBTintChanged(int)", Camera, "onWBTintValueChanged(int)"},
    {WhiteBalance, "valueWBRChanged(int)", Camera, "onWBRValueChanged(int)"},
    {WhiteBalance, "valueWBGChanged(int)", Camera, "onWBGValueChanged(int)"},
    {WhiteBalance, "valueWBBChanged(int)", Camera, "onWBBValueChanged(int)"},
    {WhiteBalance, "wbPanelHideStatusChanged(int)", Camera, "onPanelHideStatusChanged(int)"},
    {WhiteBalance, "wbMode(int)", Camera, "onWBMode(int)"},
    {Color, "clickedColorDft(bool)", Camera, "onColorDftClicked(bool)"},
    {Color, "valueHueChanged(int)", Camera, "onHueValueChanged(int)"},
    {Color, "valueSatChanged(int)", Camera, "onSatValueChanged(int)"},
    {Color, "valueBriChanged(int)", Camera, "onBriValueChanged(int)"},
    {Color, "valueConChanged(int)", Camera, "onContrastValueChanged(int)"},
    {Color, "valueGamChanged(int)", Camera, "onGammaValueChanged(int)"},
    {Power, "clickedLightFrequency(int,bool)", Camera, "onLightFrequencyClicked(int,bool)"},
    {Power, "expTimeStepChanged(float)", This, "onExpTimeStepChanged(float)"},
    {Frame, "valueFrameSpeedChanged(int)", Camera, "onFrameSpeedLevelChanged(int)"},
    {Frame, "valueBandWidthChanged(int)", Camera, "onBandWidthValueChanged(int)"},
    {Chroma, "clickedColorMode(int,bool)", Camera, "onColorModeClicked(int,bool)"},
    {Sample, "clickedSubSample(int,bool)", Camera, "onSubsampleClicked(int,bool)"},
    {Bitdepth, "clickedBitdepth(int,bool)", Camera, "onBitdepthClicked(int,bool)"},
    {Bitdepth, "showPixelFormatName()", Camera, "onShowPixelFormatName()"},
    {Flip, "clickedHFlip(bool)", Camera, "onHFlipClicked(bool)"},
    {Flip, "clickedHFlip(bool)", This, "onHFlipClicked(bool)"},
    {Flip, "clickedVFlip(bool)", Camera, "onVFlipClicked(bool)"},
    {Flip, "clickedVFlip(bool)", This, "onVFlipClicked(bool)"},
    {Hist, "levelChanged(ushort*,ushort*)", Camera, "onLevelChanged(ushort*,ushort*)"},
    {Hist, "currentIndexChanged(int)", Camera, "onCurHistChanneltIndexChanged(int)"},
    {Hist, "clickedHisDft(bool)", Camera, "onHistDftClicked(bool)"},
    {Hist, "clickedHisAuto(bool)", Camera, "onHistAutoClicked(bool)"},
    {Misc, "valueSharpnessChanged(int)", Camera, "onSharpnessValueChanged(int)"},
    {Misc, "valueDenoiseChanged(int)", Camera, "onDenoiseValueChanged(int)"},
    {Misc, "clickedMiscDefault()", Camera, "onMiscDftClicked()"},
    {Misc, "enableLowNoise(int)", Camera, "onEnableLowNoise(int)"},
    {Misc, "setAntiShutter(int)", Camera, "onSetAntiShutter(int)"},
    {Misc, "ShutterCbbIndexChanged(int)", Camera, "onShutterCbbIndexChanged(int)"},
    {Misc, "ToneMappingCbbIndexChanged(int)", Camera, "onToneMappingCbbIndexChanged(int)"},
    {Misc, "DebayerCbbIndexChanged(int)", Camera, "onDebayerCbbIndexChanged(int)"},
    {Tec, "tecStatusChanged(bool,int)", Camera, "onTecStatusChanged(bool,int)"},
    {Tec, "tecTempChanged(int)", Camera, "onTecTempChanged(int)"},
    {Tec, "fanSpeedLevelChanged(int)", Camera, "onFanSpeedLevelChanged(int)"},
    {Heat, "heatvalchanged(int)", Camera, "onHeatLevelChanged(int)"},
    {Hist, "histPanelHideStatusChanged(int)", This, "onHistPanelHideStatusChanged(int)"},
    {Dfc, "clickedDfcCapture()", This, "onDfcCaptureClicked()"},
    {Dfc, "dfcStatusChanged(bool)", This, "onDfcEnabled(bool)"},
    {Ffc, "clickedFfcCapture(int)", Camera, "onCaptureFfc(int)"},
    {Ffc, "ffcStatusChanged(bool)", Camera, "onFfcEnabled(bool)"},
    {Fpnc, "clickedFpncCapture(int)", Camera, "onCaptureFpnc(int)"},
    {Fpnc, "fpncStatusChanged(bool)", Camera, "onFpncEnabled(bool)"},
    {Gain, "clickedGain(int,bool)", Camera, "onGainClicked(int,bool)"},
    {This, "eventTrigger(eTriggerType)", Camera, "onEventTrigger(eTriggerType)"},
};

} // namespace

// Walks the table once and connects each row whose two objects exist and declare the named
// methods. It binds to the panels that the "in use" pointers name at this moment, so after
// capturePanel, exposurePanel, wbPanel or chromaPanel is pointed at another variant, this has to
// run again; until then the connections stay with the previous one.
void ZvCtrlPanel::connectCamera()
{
    // Many rows join objects that outlive a camera, such as the exposure panel and this one. Qt
    // accepts duplicate connections, so without this a second run would make
    // onSliderExpTimeChanged() fire twice for one slider move.
    disconnectCamera();
    // Tested after the disconnect, so a call with no camera open still leaves all the old
    // connections removed.
    if (!camera)
        return;
    // The return type is spelled out because the cases return different pointer classes, which a
    // lambda could not deduce to one common type.
    auto party = [this](Party p) -> QObject* {
        switch (p) {
        case Camera: return camera;
        case This: return this;
        // Used only as a receiver, for multiTriggerd(QImage). With no main window the pointer is
        // null and that row is skipped.
        case Window: return g_mainWindow;
        // The capture variant in use. Signals of the other variants are not connected by this
        // table, so a panel that is not in use cannot drive the camera through it.
        case Capture: return capturePanel;
        case Exposure: return exposurePanel;
        case BlackBalance: return bbPanel;
        case BlackLevel: return blackLevelPanel;
        case WhiteBalance: return wbPanel;
        case Color: return colorPanel;
        case Power: return powerPanel;
        case Frame: return framePanel;
        case Chroma: return chromaPanel;
        case Sample: return samplePanel;
        case Bitdepth: return bitdepthPanel;
        case Flip: return flipPanel;
        case Hist: return histPanel;
        // From here on several members are plain ZvPanel pointers. That is enough, since the
        // signals are looked up in the object's own meta-object and not in the pointer's type.
        case Misc: return miscPanel;
        case Tec: return tecPanel;
        case Heat: return heatPanel;
        case Dfc: return dfcPanel;
        case Ffc: return ffcPanel;
        case Fpnc: return fpncPanel;
        case Gain: return gainPanel;
        }
        // Reached only by a value without a case above; null makes the loop skip the row.
        return nullptr;
    };
    // Table order is connection order, and Qt calls the directly connected slots of a signal in
    // the order they were connected. For stateAEChanged(int) the camera's onAutoExpStateChanged()
    // therefore runs before this panel's slot of the same name, so moving rows can change
    // behaviour.
    for (const Row& row : kRows) {
        QObject* sender = party(row.sender);
        QObject* receiver = party(row.receiver);
        // Covers panels that are not built, whose pointers are still null; it must come before
        // metaObject() is called on either object.
        if (!sender || !receiver)
            continue;
        // metaObject() is virtual, so this describes the most derived class that has Q_OBJECT, and
        // signals declared below ZvPanel are found.
        const QMetaObject* sm = sender->metaObject();
        const QMetaObject* rm = receiver->metaObject();
        // Qt stores signatures in normalized form, without extra spaces and with const references
        // reduced to values, so the text has to be brought to the same form. A signal declared
        // with const QString& is thus found as (QString). The result is -1 when the class and its
        // bases have no such signal.
        const int si = sm->indexOfSignal(QMetaObject::normalizedSignature(row.signal).constData());
        // The mark is needed because indexOfSlot() does not find signals.
        // "!quickSaveDone(QString)" sets this flag, the next line drops the first character, and
        // "quickSaveDone(QString)" is then searched among the signals, so the camera's signal is
        // passed on as this panel's own.
        const bool toSignal = row.method[0] == '!';
        const QByteArray method = QMetaObject::normalizedSignature(row.method + (toSignal ? 1 : 0));
        // The full signature selects the overload: "onExpDftClicked(bool)" finds the version with
        // the argument and not the one without. Private slots are found as well, so
        // onImageCaptured() can be connected although other classes cannot call it directly.
        const int ri = toSignal ? rm->indexOfSignal(method.constData()) : rm->indexOfSlot(method.constData());
        if (si < 0 || ri < 0)
            continue;
        // The indexes count inherited methods too, so each is valid only with the meta-object it
        // came from. The default connection type applies: a signal emitted in a thread other than
        // the receiver's is queued to the receiver's thread, which requires argument types known
        // to Qt's meta-type system. The handle is kept because disconnectCamera() works from this
        // list alone.
        m_cameraConnections << QObject::connect(sender, sm->method(si), receiver, rm->method(ri));
    }
}

// Undoes what connectCamera() made, plus the pixel-format connection. It can be called repeatedly
// or before anything was connected: the list is then empty and the single handle is a default one,
// which disconnect() ignores.
void ZvCtrlPanel::disconnectCamera()
{
    // Removing by handle touches only these connections; others between the same objects stay. A
    // handle whose sender or receiver has since been destroyed is harmless, as disconnect() just
    // returns false.
    for (const QMetaObject::Connection& c : m_cameraConnections)
        QObject::disconnect(c);
    m_cameraConnections.clear();
    // Held apart from the list because it is not made by the table but later, once the camera has
    // named its format. It has to be dropped here too, or the format list would stay tied to the
    // previous camera.
    QObject::disconnect(m_pixelFormatConnection);
    // Back to an empty handle, which tests as false, so the member no longer refers to a
    // connection that has ended.
    m_pixelFormatConnection = {};
}
