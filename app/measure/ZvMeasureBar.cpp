// The least of the measurement tool bar the main window drives.
#include "app/measure/ZvMeasureBar.h"

#include "app/shell/MeasureTexts.h"
#include "app/shell/UiStrings.h"

#include <QAction>
#include <QComboBox>
#include <QIcon>

ZvMeasureBar::ZvMeasureBar(QWidget* parent) : QToolBar(parent)
{
    // QMainWindow identifies tool bars by object name when it saves and restores their layout.
    setObjectName(QStringLiteral("measureBar"));
    setFloatable(false);
    m_select = addAction(QIcon(QStringLiteral(":/images/measure/select.svg")), stringForId(g_uiStrings, "ids_toolbarselect"));
    m_select->setCheckable(true);
    // Bound to triggered, which setChecked() does not emit, so selectDefaultTool() checks the
    // action without sending clicked.
    connect(m_select, &QAction::triggered, this, [this] { emit clicked(ACT_SELECT); });
    addSeparator();
    auto* calib = addAction(QIcon(QStringLiteral(":/images/measure/calibration.svg")),
                            stringForId(g_uiStrings, "ids_calibrate"));
    connect(calib, &QAction::triggered, this, &ZvMeasureBar::calibrationClicked);
    auto* scaleBar = addAction(QIcon(QStringLiteral(":/images/measure/scalebar.svg")),
                               stringForId(g_uiStrings, "ids_scalebar"));
    connect(scaleBar, &QAction::triggered, this, &ZvMeasureBar::scaleBarClicked);
    m_magnify = new QComboBox(this);
    m_magnify->addItem(QStringLiteral("NA"));
    addWidget(m_magnify);
    // Connected after the first entry is in, because adding it moves the index from -1 to 0 and
    // would already emit curMagnifyChanged. The unit box below follows the same order.
    connect(m_magnify, qOverload<int>(&QComboBox::currentIndexChanged), this, &ZvMeasureBar::curMagnifyChanged);
    m_unit = new QComboBox(this);
    // Units are added in numeric order, so the box index is the unit index.
    for (int u = 0; u < kUnitCount; ++u)
        m_unit->addItem(unitName(u));
    addWidget(m_unit);
    connect(m_unit, qOverload<int>(&QComboBox::currentIndexChanged), this, &ZvMeasureBar::curUnitChanged);
    addSeparator();
    m_layer = addAction(QIcon(QStringLiteral(":/images/measure/layernorm.svg")), stringForId(g_uiStrings, "ids_layer0"));
    m_layer->setCheckable(true);
    // Bound to toggled, which also fires on setChecked(); this is why setLayerMode() has to block
    // signals.
    connect(m_layer, &QAction::toggled, this, &ZvMeasureBar::saveWithLayer);
    m_deleteAll = addAction(QIcon(QStringLiteral(":/images/measure/delete.svg")),
                            stringForId(g_uiStrings, "ids_deleteallitem"));
    connect(m_deleteAll, &QAction::triggered, this, &ZvMeasureBar::deleteAllClicked);
    m_export = addAction(QIcon(QStringLiteral(":/images/measure/export.svg")), stringForId(g_uiStrings, "ids_exportcsv"));
    connect(m_export, &QAction::triggered, this, &ZvMeasureBar::exportClicked);
    setEditActionsEnabled(false);
}

// Rebuilds the choices with "NA" at 0 and calibration i at i + 1.
void ZvMeasureBar::setCalibrations(const QList<Calibration>& calibrations)
{
    // Read before clear(), which resets the index to -1.
    const int keep = m_magnify->currentIndex();
    // Clearing and refilling move the index several times, and none of these steps should reach
    // curMagnifyChanged.
    const QSignalBlocker block(m_magnify);
    m_magnify->clear();
    m_magnify->addItem(QStringLiteral("NA"));
    for (const Calibration& c : calibrations)
        m_magnify->addItem(c.magnification);
    // Keeps the position, not the calibration: with index 3 kept and one calibration left, the
    // count is 2 and the index becomes 1.
    m_magnify->setCurrentIndex(qBound(0, keep, m_magnify->count() - 1));
}

// Out-of-range indexes are clamped. Signals are not blocked, so a real change emits
// curMagnifyChanged just as a user's choice does; setCurUnit() does the same for the unit.
void ZvMeasureBar::setCurMagnify(int index) { m_magnify->setCurrentIndex(qBound(0, index, m_magnify->count() - 1)); }
void ZvMeasureBar::setCurUnit(int index) { m_unit->setCurrentIndex(qBound(0, index, m_unit->count() - 1)); }

void ZvMeasureBar::setLayerMode(bool layer)
{
    const QSignalBlocker block(m_layer);
    m_layer->setChecked(layer);
}

void ZvMeasureBar::setToolsEnabled(bool on) { m_select->setEnabled(on); }

void ZvMeasureBar::setEditActionsEnabled(bool on)
{
    m_export->setEnabled(on);
    m_deleteAll->setEnabled(on);
    m_layer->setEnabled(on);
}

void ZvMeasureBar::selectDefaultTool() { m_select->setChecked(true); }
int ZvMeasureBar::curMagnifyIndex() const { return m_magnify->currentIndex(); }
int ZvMeasureBar::curUnitIndex() const { return m_unit->currentIndex(); }
int ZvMeasureBar::magnifyCount() const { return m_magnify->count(); }
// Export stands for all three edit actions, since setEditActionsEnabled() switches them together.
bool ZvMeasureBar::editActionsEnabled() const { return m_export->isEnabled(); }
