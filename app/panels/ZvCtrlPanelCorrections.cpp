// The control panel's side of the three corrections: starting and stopping
// the application's dark-field averaging, and turning the progress reports of
// all three into the panels' texts and the availability of their enable box.
// A box becomes available only when a reference really exists, so a capture
// that was stopped or discarded cannot leave a correction switched on without data.
#include "app/panels/ZvCtrlPanel.h"

#include "app/camera/ZvCamera.h"
#include "app/camera/ZvDfc.h"
#include "app/panels/ZvCorrectionPanels.h"
#include "app/shell/UiStrings.h"

namespace {

QString progressText(int step, int total) { return QString::asprintf("%u / %u", unsigned(step), unsigned(total)); }

// The end of a capture: the box is usable exactly when there is data behind it.
void endCapture(ZvCorrectionPanel* panel, bool haveData, const QString& status)
{
    panel->setStatusText(status);
    if (!haveData)
        panel->setCorrectionOn(false);
    panel->setCorrectionAvailable(haveData);
}

} // namespace

void ZvCtrlPanel::onDfcCaptureClicked()
{
    auto* panel = static_cast<ZvDfcPanel*>(dfcPanel);
    if (!camera || !panel)
        return;
    const bool started = camera->startDfcCapture(panel->quantity());
    panel->setCaptureText(stringForId(g_uiStrings, started ? "ids_stop" : "ids_capture"));
    // Stopping before the first frame reports no end; and a new frame size
    // drops the old dark frame. Either way the box must follow the data.
    if (!started) {
        const ZvDfc* dfc = camera->darkField();
        endCapture(panel, dfc && dfc->isReady(), QStringLiteral(" "));
    }
}

void ZvCtrlPanel::onDfcEnabled(bool on)
{
    if (camera && camera->darkField())
        camera->darkField()->enabled = on;
}

void ZvCtrlPanel::onDfcCaptureCallback(int step, int total)
{
    auto* panel = static_cast<ZvDfcPanel*>(dfcPanel);
    if (!camera || !panel)
        return;
    if (total == 0) {
        panel->setCaptureText(stringForId(g_uiStrings, "ids_capture"));
        const ZvDfc* dfc = camera->darkField();
        endCapture(panel, dfc && dfc->isReady(), QStringLiteral(" "));
    } else {
        panel->setStatusText(progressText(step, total));
    }
}

void ZvCtrlPanel::onFfcCapture(int step, int total)
{
    auto* panel = static_cast<ZvFfcPanel*>(ffcPanel);
    if (!panel)
        return;
    if (total <= 0)
        endCapture(panel, camera && camera->hasCorrectionData(false), QString());
    else
        panel->setStatusText(progressText(step, total));
}

void ZvCtrlPanel::onFpncCapture(int step, int total)
{
    auto* panel = static_cast<ZvFpncPanel*>(fpncPanel);
    if (!panel)
        return;
    if (total <= 0)
        endCapture(panel, camera && camera->hasCorrectionData(true), QString());
    else
        panel->setStatusText(progressText(step, total));
}
