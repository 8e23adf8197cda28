// The control panel's panels: building, layout, the choice for an open
// camera, enabling, stored collapsed states and the connection table.
#include "app/panels/ZvCtrlPanel.h"

#include "app/camera/CameraParams.h"
#include "app/camera/ZvCamera.h"
#include "app/panels/ZvCapturePanel.h"
#include "app/panels/ZvExpPanel.h"
#include "app/panels/ZvHistPanel.h"
#include "app/panels/ZvImageAdjustPanels.h"
#include "app/panels/ZvCorrectionPanels.h"
#include "app/panels/ZvGainPanel.h"
#include "app/panels/ZvHeatPanel.h"
#include "app/panels/ZvMiscPanel.h"
#include "app/panels/ZvTecPanel.h"
#include "app/panels/ZvTriggerPanel.h"
#include "app/panels/ZvNCapturePanel.h"
#include "app/panels/ZvOemCapturePanel_VOREL.h"
#include "app/panels/ZvWBPanel.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/CameraProfile.h"
#include "app/shell/Branding.h"
#include "app/shell/MainWindow.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {
// The panel pointers have their own types; a list of them is a list of panels.
using Panels = std::initializer_list<ZvPanel*>;

// Keeps the scroll area as wide as its panels plus the vertical scroll bar,
// shown or not: the bar takes its width from the viewport, and the panels
// (which cannot shrink below their minimum) would lose their right edge.
class ScrollRoom final : public QObject {
public:
    // Parented to the scroll area, so Qt deletes this object with it and m_area stays valid for as
    // long as events can arrive.
    explicit ScrollRoom(QScrollArea* area) : QObject(area), m_area(area) {}

    // Takes the larger of the scaled 320 and the content's minimum width, then adds the frame on
    // both sides and the bar. If dpiScale(320) gives 320, a content hint of 350 with a frame of 1
    // and a bar of 17 makes 350 + 2 + 17 = 369.
    void fit()
    {
        const QWidget* content = m_area->widget();
        if (!content)
            return;
        // The style is asked for the bar's thickness instead of the bar itself, so the room is
        // reserved even while no bar is shown.
        const int bar = m_area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_area);
        const int width = std::max(dpiScale(320), content->minimumSizeHint().width());
        m_area->setMinimumWidth(width + 2 * m_area->frameWidth() + bar);
    }

protected:
    // Installed on the content widget. A LayoutRequest arrives when the content's layout is
    // invalidated, for example when a panel is shown, hidden or collapsed, so the width follows
    // the panels without an explicit call.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
            fit();
        // False lets the event go on to the content widget, which still has to do its own layout.
        return false;
    }

private:
    QScrollArea* m_area;
};
} // namespace

// Creates every variant of every panel once; switching cameras later only changes which ones are
// shown. Must run before buildLayout, which takes its widgets and their order from allPanels. The
// pointers capturePanel, exposurePanel, wbPanel and chromaPanel name the variant in use, and the
// rest of the class works through them.
void ZvCtrlPanel::buildPanels()
{
    camListPanel = new ZvCamListPanel(this);
    // With a direct connection onCamClicked has finished by the time the list's signal call
    // returns.
    connect(camListPanel, &ZvCamListPanel::camClicked, this, &ZvCtrlPanel::onCamClicked, Qt::DirectConnection);

    plainCapturePanel = new ZvNCapturePanel(this);
    triggerPanel = new ZvTriggerPanel(this);
    dfcPanel = new ZvDfcPanel(this);
    ffcPanel = new ZvFfcPanel(this);
    fpncPanel = new ZvFpncPanel(this);
    miscPanel = new ZvMiscPanel(this);
    tecPanel = new ZvTecPanel(this);
    heatPanel = new ZvHeatPanel(this);
    gainPanel = new ZvGainPanel(this);
    if (triggerPanel)
        triggerPanel->hide();
    // An exact, case-sensitive match. Later code tests oemPanel for null to tell the two setups
    // apart, so it is created only here.
    if (std::strcmp(brandCompanyName(), "Vorel") == 0) {
        oemPanel = new ZvOemCapturePanel_VOREL(this);
        plainCapturePanel->hide();
    }
    // The cast gives both branches of the conditional one pointer type, as the capture variants
    // are different classes.
    capturePanel = oemPanel ? static_cast<ZvCapturePanel*>(oemPanel) : plainCapturePanel;

    plainExpPanel = new ZvNExpPanel(this);
    lowLightExpPanel = new ZvLLExpPanel(this);
    lowLightExpPanel->hide();
    exposurePanel = plainExpPanel;

    // Five white balance variants share one place in the panel. Just the temperature and tint one
    // starts visible; arrangePanels picks another when the camera calls for it.
    tempTintWbPanel = new ZvTWBPanel(this);
    autoWbPanel = new ZvAWBPanel(this);
    rgbWbPanelA = new ZvRGBWBPanel(this, false);
    rgbWbPanelB = new ZvRGBWBPanel(this, true);
    roiWbPanel = new ZvROIWBPanel(this);
    for (ZvPanel* p : Panels{autoWbPanel, rgbWbPanelA, rgbWbPanelB, roiWbPanel})
        p->hide();
    wbPanel = tempTintWbPanel;

    blackLevelPanel = new ZvBlackLevelPanel(this);
    bbPanel = new ZvBBPanel(this);
    colorPanel = new ZvColorPanel(this);
    powerPanel = new ZvPowerPanel(this);
    framePanel = new ZvFramePanel(this);

    // Two chroma variants that differ in the constructor's flag. Kinds 4 and 5 use B, kinds 1, 2
    // and 6 use A.
    chromaPanelA = new ZvChromaPanel(this, false);
    chromaPanelB = new ZvChromaPanel(this, true);
    chromaPanelB->hide();
    chromaPanel = chromaPanelA;

    flipPanel = new ZvFlipPanel(this);
    samplePanel = new ZvSamplePanel(this);
    bitdepthPanel = new ZvBitdepthPanel(this);
    histPanel = new ZvHistPanel(this);

    // Everything below the list and the capture panels starts collapsed.
    for (ZvPanel* p : Panels{
             exposurePanel, bbPanel, blackLevelPanel, wbPanel, colorPanel, powerPanel, framePanel, chromaPanel,
             flipPanel, samplePanel, bitdepthPanel, histPanel, dfcPanel, ffcPanel, fpncPanel, tecPanel, heatPanel,
             miscPanel, gainPanel})
        if (p)
            p->hideGroupBox();

    // allPanels holds every variant, shown or not, and its order is the order on screen from top
    // to bottom. A new panel has to be added here, or it never enters the layout and arrangePanels
    // never counts it as visible.
    for (ZvPanel* p : Panels{static_cast<ZvPanel*>(camListPanel), static_cast<ZvPanel*>(plainCapturePanel),
                       static_cast<ZvPanel*>(triggerPanel), static_cast<ZvPanel*>(oemPanel), plainExpPanel,
                       lowLightExpPanel, tempTintWbPanel, autoWbPanel, rgbWbPanelA, rgbWbPanelB, roiWbPanel,
                       blackLevelPanel, bbPanel, colorPanel, powerPanel, framePanel, chromaPanelA, chromaPanelB,
                       flipPanel, samplePanel, bitdepthPanel, histPanel, dfcPanel, ffcPanel, fpncPanel, gainPanel,
                       tecPanel, heatPanel, miscPanel})
        if (p)
            allPanels.push_back(p);

    // visiblePanels holds just the variant in use from each group. This is the starting set;
    // arrangePanels rebuilds it for each camera.
    for (ZvPanel* p : Panels{static_cast<ZvPanel*>(camListPanel), static_cast<ZvPanel*>(capturePanel), exposurePanel,
                       bbPanel, blackLevelPanel, wbPanel, colorPanel, powerPanel, framePanel, chromaPanel, flipPanel,
                       samplePanel, bitdepthPanel, histPanel, dfcPanel, ffcPanel, fpncPanel, gainPanel, tecPanel,
                       heatPanel, miscPanel})
        if (p)
            visiblePanels.append(p);
}

// Puts all panels into one scrolling column. Needs allPanels filled by buildPanels, and creates
// the panelLayout that showAllPanels uses later.
void ZvCtrlPanel::buildLayout()
{
    scrollArea = new QScrollArea(this);
    auto* content = new QWidget(scrollArea);
    panelLayout = new QVBoxLayout;
    // Hidden variants are added too: a hidden widget takes no room in a box layout, so a variant
    // can be swapped by visibility alone. Adding also makes the panels children of the content
    // widget.
    for (ZvPanel* p : allPanels)
        panelLayout->addWidget(p);
    // The stretch takes up spare height, so a few collapsed panels stay together at the top
    // instead of spreading out. It has to remain the last item.
    panelLayout->addStretch(1);
    // Keeps the content at least as tall as its panels need, so that expanding one makes the area
    // scroll instead of squeezing the others.
    panelLayout->setSizeConstraint(QLayout::SetMinimumSize);
    panelLayout->setContentsMargins(1, 1, 1, 1);
    panelLayout->setSpacing(1);
    content->setLayout(panelLayout);
    content->setContentsMargins(0, 0, 0, 0);

    // With no horizontal bar, anything wider than the viewport could not be reached, which is why
    // ScrollRoom has to keep the area wide enough.
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setWidget(content);
    // Lets the content grow with the viewport; otherwise it would keep its own size when the dock
    // is widened.
    scrollArea->setWidgetResizable(true);
    auto* room = new ScrollRoom(scrollArea);
    content->installEventFilter(room);
    // The first fit is made by hand, so that the minimum width is right before the first event
    // reaches the filter.
    room->fit();
    scrollArea->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // The empty qOverload picks the repaint without arguments, so the slider value is dropped.
    // repaint draws at once, where update would wait for the event loop.
    connect(scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, content, qOverload<>(&QWidget::repaint));

    auto* own = new QVBoxLayout(this);
    own->addWidget(scrollArea);
    own->setContentsMargins(1, 1, 1, 1);
    setMaximumWidth(dpiScale(640));
}

// Needs an open camera, since camera is used without a test. The order matters: hide all variants,
// choose one per group, set visibility, fill the resolutions, rebuild visiblePanels, and only then
// tell the main window, restore the collapsed states and connect. The later steps work on the
// variants chosen here.
void ZvCtrlPanel::arrangePanels()
{
    // Variants of the previous camera must go first: the code below shows the chosen one of each
    // group but does not hide the ones it replaces.
    for (ZvPanel* p : Panels{static_cast<ZvPanel*>(plainCapturePanel), static_cast<ZvPanel*>(triggerPanel),
                       static_cast<ZvPanel*>(oemPanel), plainExpPanel, lowLightExpPanel, tempTintWbPanel,
                       autoWbPanel, rgbWbPanelA, rgbWbPanelB, roiWbPanel, chromaPanelA, chromaPanelB})
        if (p)
            p->hide();

    const CameraParamRecord& params = camera->currentParams;
    auto valid = [&params](int entry) { return params[entry].valid; };
    // Accepts null, so optional panels need no test at each call.
    auto show = [](ZvPanel* p, bool on) {
        if (p)
            p->setVisible(on);
    };
    // Stays false for a kind without a case below, which keeps the chroma panel hidden.
    bool chromaShown = false;
    const int kind = camera->cameraKind();
    // Kinds 4 to 6 report their exposure times in milliseconds.
    if (kind >= 1 && kind <= 6)
        for (ZvExpPanel* p : {plainExpPanel, lowLightExpPanel})
            p->exposureInMs = kind >= 4;
    switch (kind) {
    case 1:
        for (ZvPanel* p : Panels{histPanel, dfcPanel, ffcPanel, fpncPanel})
            show(p, true);
        // The branded panel wins over the trigger panel, and the plain one is the fallback. A
        // camera with a trigger switch therefore still gets oemPanel when that exists.
        if (oemPanel)
            capturePanel = oemPanel;
        else if (valid(P_TriggerSwitch) && triggerPanel)
            capturePanel = triggerPanel;
        else
            capturePanel = plainCapturePanel;
        exposurePanel = plainExpPanel;
        wbPanel = tempTintWbPanel;
        chromaPanel = chromaPanelA;
        chromaShown = valid(P_MonochromeEnable);
        triggerPanelActive = valid(P_TriggerSwitch);
        break;
    case 2: {
        for (ZvPanel* p : Panels{histPanel, dfcPanel, ffcPanel, fpncPanel})
            show(p, false);
        capturePanel = plainCapturePanel;
        chromaPanel = chromaPanelA;
        chromaShown = valid(P_MonochromeEnable);
        // The first matching flag wins, so the order of the tests is a priority. A device with
        // both ZN_FLAG_WB_RECT and ZN_FLAG_RGB_GAIN gets the region panel. Of the four outcomes
        // just ZN_FLAG_AWB_LOWLIGHT brings the low-light exposure panel.
        const uint32_t flags = secondDevice.flags;
        if (flags & ZN_FLAG_WB_RECT) {
            wbPanel = roiWbPanel;
            exposurePanel = plainExpPanel;
        } else if (flags & ZN_FLAG_RGB_GAIN) {
            wbPanel = rgbWbPanelA;
            exposurePanel = plainExpPanel;
        } else if (flags & ZN_FLAG_AWB_LOWLIGHT) {
            wbPanel = autoWbPanel;
            exposurePanel = lowLightExpPanel;
        } else {
            wbPanel = tempTintWbPanel;
            exposurePanel = plainExpPanel;
        }
        triggerPanelActive = false;
        break;
    }
    case 3:
        // A UVC camera: its extension unit (the exposure rectangle) decides the variants.
        for (ZvPanel* p : Panels{histPanel, dfcPanel, ffcPanel, fpncPanel})
            show(p, false);
        capturePanel = plainCapturePanel;
        if (camera->hasExpAuxRect()) {
            exposurePanel = plainExpPanel;
            wbPanel = rgbWbPanelA;
        } else {
            exposurePanel = lowLightExpPanel;
            wbPanel = autoWbPanel;
        }
        // chromaPanel is not chosen here and may still name the variant of an earlier camera; both
        // variants were hidden above, and false keeps it that way.
        chromaShown = false;
        triggerPanelActive = false;
        break;
    case 4:
    case 5:
    case 6: {
        const int k = camera->cameraKind();
        for (ZvPanel* p : Panels{histPanel, dfcPanel, ffcPanel, fpncPanel})
            show(p, false);
        capturePanel = plainCapturePanel;
        exposurePanel = plainExpPanel;
        // Kind 6 takes the region white balance and chroma A, kinds 4 and 5 take the B variants.
        // Kind 5 never shows its chroma panel, even when the camera has P_MonochromeEnable.
        wbPanel = k == 6 ? roiWbPanel : rgbWbPanelB;
        chromaPanel = k == 6 ? chromaPanelA : chromaPanelB;
        chromaShown = valid(P_MonochromeEnable) && k != 5;
        triggerPanelActive = false;
        break;
    }
    // An unknown kind keeps the variants chosen before. They were hidden at the top, and the
    // common part below decides whether they come back.
    default:
        break;
    }

    show(camListPanel, true);
    show(capturePanel, true);
    // Tested outside the switch, so a valid trigger switch hides the exposure panel for every kind
    // of camera.
    show(exposurePanel, !valid(P_TriggerSwitch));
    show(chromaPanel, chromaShown);
    show(colorPanel, true);
    show(bbPanel, true);
    show(blackLevelPanel, valid(P_BlackLevel));
    show(wbPanel, camera->isColor());
    show(samplePanel, valid(P_BinSkip));
    // A pixel format alone brings up this panel just when its maximum is above 1; with a maximum
    // of 0 or 1 the camera needs P_BitDepth.
    show(bitdepthPanel, valid(P_BitDepth) || (valid(P_PixelFormat) && params[P_PixelFormat].maximum > 1));
    show(miscPanel, valid(P_Sharpness) || valid(P_Denoise));
    show(flipPanel, valid(P_HFlip) || valid(P_VFlip));
    show(powerPanel, valid(P_PowerFrequency));
    show(framePanel, valid(P_FrameSpeed));
    show(tecPanel, valid(P_TargetTemperature) || valid(P_FanSpeedValue));
    show(heatPanel, valid(P_HeatValue));
    show(gainPanel, valid(P_ConversionGain));

    // Emptied first, or the sizes of the last camera would stay in the lists. Each size then goes
    // to both the still and the preview list in the same order.
    capturePanel->clearResolutions();
    for (const QSize& s : camera->resolutions) {
        const QString text = QStringLiteral("%1 x %2").arg(s.width()).arg(s.height());
        capturePanel->addStillResolution(text);
        capturePanel->addPreviewResolution(text);
    }
    capturePanel->clearResolutionSelection();

    visiblePanels.clear();
    // isHidden looks at the panel's own flag. isVisible would be false for all of them while the
    // dock or the window is not on screen, and the list would come out empty.
    for (ZvPanel* p : allPanels)
        if (!p->isHidden())
            visiblePanels.append(p);

    // The slot is called by name and runs before this call returns, so visiblePanels has to be
    // complete by now.
    if (g_mainWindow)
        QMetaObject::invokeMethod(g_mainWindow, "reLayoutActions", Qt::DirectConnection);
    // Comes after the variants are chosen, because the states are applied to the current ones. It
    // also enables the panels.
    restorePanelStates();
    connectCamera();

    initPanelsFromParams();
}

void ZvCtrlPanel::setPanelsEnabled(bool on)
{
    // Without a camera there is nothing to snap, record or set.
    on = on && camera;
    capturePanel->setControlEnabled(0, on);
    capturePanel->setControlEnabled(1, on);
    // This control also needs sameStillSet from the camera; the others here depend on the camera
    // being there and on the argument.
    capturePanel->setControlEnabled(2, on && camera && camera->sameStillSet);
    for (int id : {3, 4, 9, 6, 7, 8, 15})
        capturePanel->setControlEnabled(id, on);
    for (ZvPanel* p : Panels{exposurePanel, bbPanel, blackLevelPanel, wbPanel, colorPanel, powerPanel, framePanel,
                       chromaPanel, flipPanel, samplePanel, bitdepthPanel, histPanel})
        if (p)
            p->setContentEnabled(on);
    for (ZvPanel* p : Panels{dfcPanel, ffcPanel, fpncPanel})
        if (p)
            p->setContentEnabled(!capturePanel->isTriggerMode());
    for (ZvPanel* p : Panels{tecPanel, heatPanel, miscPanel, gainPanel})
        if (p)
            p->setContentEnabled(on);
}

// Brings the panels back after the dock bar has moved some into its own holder and hidden them.
// Inserting at the front in reverse keeps the order: C, B, A inserted at 0 gives A, B, C. The
// stretch stays last, and the panels of the current camera are then shown again.
void ZvCtrlPanel::showAllPanels()
{
    for (auto it = allPanels.rbegin(); it != allPanels.rend(); ++it)
        panelLayout->insertWidget(0, *it);
    for (ZvPanel* p : visiblePanels)
        p->setVisible(true);
}

namespace {

// One stored collapsed state: the name in the settings and the value used when nothing is stored,
// 1 for collapsed.
struct PanelStateKey {
    const char* key;
    int collapsedByDefault;
};
// Paired by index with statePanels, so an entry added, removed or moved here needs the same change
// there, and in the array's size of 21. The keys are names in the user's settings: renaming one
// loses its stored state.
constexpr PanelStateKey kPanelStates[] = {
    {"PanelCamList", 0}, {"PanelCapture", 0},    {"PanelExposure", 1}, {"PanelBb", 1},     {"PanelBlacklevel", 1},
    {"PanelWb", 1},      {"PanelColor", 1},      {"PanelChroma", 1},   {"PanelFrameSpeed", 1}, {"PanelFlip", 1},
    {"PanelPower", 1},   {"PanelSample", 1},     {"PanelBitdepth", 1}, {"PanelHist", 1},   {"PanelDfc", 1},
    {"PanelFfc", 1},     {"PanelFpnc", 1},       {"PanelMisc", 1},     {"PanelTec", 1},    {"PanelHeat", 1},
    {"PanelGain", 1},
};

} // namespace

// The panels in the order of kPanelStates; the ones not built yet are null.
static std::array<ZvPanel*, 21> statePanels(const ZvCtrlPanel& c)
{
    // Uses the current variants, so all variants of a group share one key: whichever white balance
    // panel is in use, its state goes under PanelWb.
    return {c.camListPanel, c.capturePanel, c.exposurePanel, c.bbPanel,    c.blackLevelPanel, c.wbPanel,
            c.colorPanel,   c.chromaPanel,  c.framePanel,    c.flipPanel,  c.powerPanel,      c.samplePanel,
            c.bitdepthPanel, c.histPanel,   c.dfcPanel,      c.ffcPanel,   c.fpncPanel,       c.miscPanel,
            c.tecPanel,     c.heatPanel,    c.gainPanel};
}

// The store is opened once for all panels: opened per key, saving the states
// took a third of a second of every camera close.
void ZvCtrlPanel::restorePanelStates()
{
    const auto panels = statePanels(*this);
    const CameraSettingsGroup store("PanelStatus");
    for (std::size_t i = 0; i < panels.size(); ++i) {
        ZvPanel* p = panels[i];
        if (!p)
            continue;
        const int v = int(store.read(kPanelStates[i].key, kPanelStates[i].collapsedByDefault, 0, 1));
        // hideGroupBox works as a toggle, so it may be called only when the state differs. A
        // stored 1 with an expanded panel collapses it; a stored 1 with a collapsed panel must
        // leave it alone.
        if (p->hideStatus() != (v != 0))
            p->hideGroupBox();
    }
    setPanelsEnabled(true);
}

// Reads the states through the current variant pointers, so it has to run before another camera
// changes them.
void ZvCtrlPanel::savePanelStates()
{
    const auto panels = statePanels(*this);
    CameraSettingsGroup store("PanelStatus");
    for (std::size_t i = 0; i < panels.size(); ++i)
        if (panels[i])
            store.write(kPanelStates[i].key, panels[i]->hideStatus() ? 1 : 0);
}
