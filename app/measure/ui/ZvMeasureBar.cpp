// The measurement tool bar: built in a fixed order, then only relays.
#include "app/measure/ui/ZvMeasureBar.h"

#include "app/measure/ui/ZvAction.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/UiStrings.h"

#include <QActionGroup>
#include <QComboBox>

namespace {

// Builds the bar from a table of tools plus a few single actions and two combo boxes, then turns
// their signals into its own. A tool click, or a variant chosen in a tool's menu, reaches the
// exclusive group m_tools, then onActionClicked, which sends out the tool id. The selected unit
// and magnification live in the combo boxes themselves; the layer mode is the one state kept
// beside its button. The setters let the owner restore these choices and enable the two sets of
// controls separately.
const QString& ui(const char* id) { return stringForId(g_uiStrings, id); }

QIcon picture(const char* name) { return QIcon(QStringLiteral(":/images/measure/%1.svg").arg(QLatin1String(name))); }

// One row of the tool table. variants and variantIcons pair up by index; both empty means a plain
// button without a menu.
struct ToolEntry {
    int id;
    const char* icon;
    const char* tip;
    QList<int> variants;
    QList<const char*> variantIcons;
};

} // namespace

ZvMeasureBar::ZvMeasureBar(QWidget* parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("measureBar"));
    setStyleSheet(QStringLiteral(";"));
    setAllowedAreas(Qt::TopToolBarArea);
    setFloatable(false);
    setIconSize(QSize(g_toolIconSize, g_toolIconSize));

    m_tools = new QActionGroup(this);
    // Row order is bar order and independent of the ids: 4 stands before 2. The select tool must
    // stay first, since the layout sets the first action apart and selectDefaultTool checks it.
    const ToolEntry tools[] = {
        {0, "select", "ids_toolbarselect", {}, {}},
        {1, "point", "ids_point", {}, {}},
        {4, "arrow", "ids_arrow", {}, {}},
        {2, "angle", "ids_angle", {2, 3}, {"angle1", "angle2"}},
        {5, "arbline", "ids_line", {5, 6, 7}, {"arbline", "hline", "vline"}},
        {8, "parallel", "ids_parallel", {8, 9}, {"parallel", "twoParallel"}},
        // The perpendicular's variants pair id 10 with vtline2 and 11 with vtline1.
        {10, "vtline", "ids_vertical", {10, 11}, {"vtline2", "vtline1"}},
        {12, "arc", "ids_arc", {}, {}},
        {13, "curve", "ids_curve", {}, {}},
        {14, "rectangle", "ids_rect", {}, {}},
        {15, "ellipse", "ids_ellipse", {}, {}},
        {16, "circle", "ids_circle", {16, 17, 18}, {"circle1", "circle2", "circle3"}},
        {19, "twoCircles", "ids_twocircles", {19, 20}, {"twoCircles1", "twoCircles2"}},
        {21, "annulus", "ids_annulus", {}, {}},
        {22, "polygon", "ids_polygon", {}, {}},
        {23, "text", "ids_text", {}, {}},
    };
    for (const ToolEntry& t : tools) {
        ZvAction* action;
        if (t.variants.isEmpty()) {
            action = new ZvAction(t.id, nullptr);
        } else {
            QList<QIcon> icons;
            for (const char* name : t.variantIcons)
                icons.append(picture(name));
            // In the rows with variants, t.id is also the first variant, so that one starts out
            // checked in the menu.
            action = new ZvAction(t.id, t.variants, icons, nullptr);
        }
        action->setParent(m_tools);
        action->setIcon(picture(t.icon));
        action->setToolTip(ui(t.tip));
        action->setCheckable(true);
        // setParent only hands over ownership; this call is what makes the tools exclude one
        // another.
        m_tools->addAction(action);
    }

    // These actions stay out of m_tools, so triggering one leaves the current tool checked.
    m_scaleBar = new QAction(picture("scalebar"), ui("ids_scalebar"), this);
    m_calibration = new QAction(picture("calibration"), ui("ids_calibrate"), this);
    m_layer = new QAction(picture("layernorm"), QStringLiteral("Layer Mode"), this);
    m_deleteAll = new QAction(picture("delete"), ui("IDD_LAYER_DELETE.tl"), this);
    m_deleteAll->setEnabled(false);
    m_export = new QAction(picture("export"), ui("ids_exportcsv"), this);
    m_export->setEnabled(false);

    // The position in this list is the unit index that curUnitIndex returns and setCurUnit takes:
    // 0 is pixel, 2 um, 6 inch.
    unitBox = new QComboBox(this);
    unitBox->setToolTip(ui("ids_unit"));
    unitBox->addItem(ui("ids_pixel"));
    unitBox->addItem(ui("ids_nm") + QStringLiteral("(nm)"));
    unitBox->addItem(ui("ids_um") + QLatin1Char('(') + ui("ids_abbrum") + QLatin1Char(')'));
    unitBox->addItem(ui("ids_mm") + QStringLiteral("(mm)"));
    unitBox->addItem(ui("ids_cm") + QStringLiteral("(cm)"));
    unitBox->addItem(ui("ids_m") + QStringLiteral("(m)"));
    unitBox->addItem(ui("ids_in") + QStringLiteral("(in)"));
    magnifyBox = new QComboBox(this);
    magnifyBox->setToolTip(ui("ids_beilv"));
    // Entry 0 means no calibration, so calibration n of the list sits at index n + 1.
    magnifyBox->addItem(QStringLiteral("NA"));
    magnifyBox->setFixedWidth(dpiScale(90));

    // unit, magnification | select | point ... text, scale bar | calibration | layer, export, delete all |
    addWidget(unitBox);
    addWidget(magnifyBox);
    addSeparator();
    const QList<QAction*> toolList = m_tools->actions();
    addAction(toolList.first());
    addSeparator();
    for (int i = 1; i < toolList.size(); ++i)
        addAction(toolList[i]);
    addAction(m_scaleBar);
    addSeparator();
    addAction(m_calibration);
    addSeparator();
    addAction(m_layer);
    addAction(m_export);
    // Left off the bar, it could not be reached at all: it sits beside export.
    addAction(m_deleteAll);
    addSeparator();

    // Connected after the boxes are filled, because the first entry added to an empty box already
    // changes its index.
    connect(unitBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &ZvMeasureBar::curUnitChanged);
    connect(magnifyBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &ZvMeasureBar::curMagnifyChanged);
    connect(m_layer, &QAction::triggered, this, &ZvMeasureBar::onLayerClicked);
    connect(m_tools, &QActionGroup::triggered, this, &ZvMeasureBar::onActionClicked);
    connect(m_scaleBar, &QAction::triggered, this, &ZvMeasureBar::scaleBarClicked);
    connect(m_deleteAll, &QAction::triggered, this, &ZvMeasureBar::deleteAllClicked);
    connect(m_calibration, &QAction::triggered, this, &ZvMeasureBar::calibrationClicked);
    connect(m_export, &QAction::triggered, this, &ZvMeasureBar::exportClicked);
    // Disables the bar as a whole. setToolsEnabled and setEditActionsEnabled switch only its
    // contents, so the bar must be enabled as well before clicks get through.
    setEnabled(false);
}

QList<QAction*> ZvMeasureBar::toolActions() const { return m_tools->actions(); }

// For a tool with variants, type() already gives the chosen one, because ZvAction stores the new
// id before it triggers.
void ZvMeasureBar::onActionClicked(QAction* action)
{
    if (auto* tool = qobject_cast<ZvAction*>(action))
        emit clicked(eActType(tool->type()));
}

void ZvMeasureBar::showLayerMode()
{
    m_layer->setIcon(picture(m_layerMode ? "layernorm" : "layerburn"));
    m_layer->setToolTip(m_layerMode ? QStringLiteral("Layer Mode") : QStringLiteral("Burn Mode"));
}

void ZvMeasureBar::onLayerClicked()
{
    m_layerMode = !m_layerMode;
    showLayerMode();
    emit saveWithLayer(m_layerMode);
}

// Sets the mode without emitting saveWithLayer; only a click on the button reports a change.
void ZvMeasureBar::setLayerMode(bool on)
{
    m_layerMode = on;
    showLayerMode();
}

// Refills the list and keeps the selected position, not the selected name. The index is set again
// after each added entry, limited to what exists so far: with position 2 kept and three
// calibrations it goes 1, 2, 2. A position beyond the new list ends on the last entry, and an
// empty list leaves NA selected.
void ZvMeasureBar::setCalibrations(const QList<Calibration>& calibrations)
{
    const int keep = magnifyBox->currentIndex();
    magnifyBox->clear();
    magnifyBox->addItem(QStringLiteral("NA"));
    for (const Calibration& c : calibrations) {
        magnifyBox->addItem(c.magnification);
        magnifyBox->setCurrentIndex(std::min(magnifyBox->count() - 1, std::max(keep, 0)));
    }
}

void ZvMeasureBar::setCurMagnify(int index)
{
    // Out-of-range indexes are clamped: with three entries -1 gives 0 and 9 gives 2. NA is in the
    // list from construction on, so the upper limit is at least 0.
    magnifyBox->setCurrentIndex(std::min(magnifyBox->count() - 1, std::max(index, 0)));
}

void ZvMeasureBar::setCurUnit(int index) { unitBox->setCurrentIndex(std::min(unitBox->count() - 1, std::max(index, 0))); }

// Covers what is needed to draw and measure; export, delete all and layer mode follow
// setEditActionsEnabled instead.
void ZvMeasureBar::setToolsEnabled(bool on)
{
    for (QAction* a : m_tools->actions())
        a->setEnabled(on);
    m_scaleBar->setEnabled(on);
    m_calibration->setEnabled(on);
    unitBox->setEnabled(on);
    magnifyBox->setEnabled(on);
}

void ZvMeasureBar::setEditActionsEnabled(bool on)
{
    m_export->setEnabled(on);
    m_deleteAll->setEnabled(on);
    m_layer->setEnabled(on);
}

// Checking from code does not trigger the action, so clicked is not emitted and the caller has to
// switch the active tool itself.
void ZvMeasureBar::selectDefaultTool() { m_tools->actions().first()->setChecked(true); }
int ZvMeasureBar::curMagnifyIndex() const { return magnifyBox->currentIndex(); }
int ZvMeasureBar::curUnitIndex() const { return unitBox->currentIndex(); }
