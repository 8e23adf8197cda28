// The stitch and extended-depth-of-field tool bar.
#include "app/view/ZvAdvBar.h"

#include "app/shell/AppGlobals.h"
#include "app/shell/UiStrings.h"

#include <QAction>
#include <QIcon>

ZvAdvBar::ZvAdvBar(QWidget* parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("advBar"));
    setStyleSheet(QStringLiteral(";"));
    setIconSize(QSize(g_toolIconSize, g_toolIconSize));
    setAllowedAreas(Qt::TopToolBarArea);
    setFloatable(false);
    m_stitch = addAction(QIcon(QStringLiteral(":/images/evf.svg")), stringForId(g_uiStrings, "ids_stitch"));
    m_edf = addAction(QIcon(QStringLiteral(":/images/edf.svg")), stringForId(g_uiStrings, "ids_edf"));
    m_stitch->setShortcut(QKeySequence(QStringLiteral("Alt+T")));
    m_edf->setShortcut(QKeySequence(QStringLiteral("Alt+F")));
    // Checkable, so the button shows that its run is on; the flags decide.
    m_stitch->setCheckable(true);
    m_edf->setCheckable(true);
    // Both actions stay disabled until setActionsEnabled(true).
    m_stitch->setEnabled(false);
    m_edf->setEnabled(false);
    connect(m_stitch, &QAction::triggered, this, &ZvAdvBar::onEVFActionClicked);
    connect(m_edf, &QAction::triggered, this, &ZvAdvBar::onEDFActionClicked);
}

void ZvAdvBar::onEVFActionClicked()
{
    // Qt has already toggled the checkable action when triggered arrives. The flag is flipped on
    // its own and setChecked then forces the button to agree with it; setChecked does not emit
    // triggered, so this slot is not entered again.
    m_stitchOn = !m_stitchOn;
    m_stitch->setChecked(m_stitchOn);
    m_edf->setEnabled(!m_stitchOn);
    // The signal carries the mode but not on or off, so the flag must be updated first for a slot
    // that reads stitchOn().
    emit process(ADV_STITCH);
}

void ZvAdvBar::onEDFActionClicked()
{
    m_edfOn = !m_edfOn;
    m_edf->setChecked(m_edfOn);
    m_stitch->setEnabled(!m_edfOn);
    emit process(ADV_EDF);
}

void ZvAdvBar::stopProcess()
{
    if (m_stitchOn) {
        // As after a click, the flag is cleared before process goes out. Unchecking by code does
        // not run the click slot, so process is emitted once.
        m_stitchOn = false;
        m_stitch->setChecked(false);
        emit process(ADV_STITCH);
    } else if (m_edfOn) {
        m_edfOn = false;
        m_edf->setChecked(false);
        emit process(ADV_EDF);
    }
}

void ZvAdvBar::setActionsEnabled(bool on)
{
    m_stitch->setEnabled(on);
    m_edf->setEnabled(on);
}
