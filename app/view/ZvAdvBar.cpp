#include "app/view/ZvAdvBar.h"

#include "app/shell/UiStrings.h"

#include <QAction>
#include <QIcon>

ZvAdvBar::ZvAdvBar(QWidget* parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("advBar"));
    setFloatable(false);
    m_stitch = addAction(QIcon(QStringLiteral(":/images/evf.svg")), stringForId(g_uiStrings, "ids_stitch"));
    m_edf = addAction(QIcon(QStringLiteral(":/images/edf.svg")), stringForId(g_uiStrings, "ids_edf"));
    m_stitch->setCheckable(true);
    m_edf->setCheckable(true);
    connect(m_stitch, &QAction::toggled, this, [this] { emit process(ADV_STITCH); });
    connect(m_edf, &QAction::toggled, this, [this] { emit process(ADV_EDF); });
}

void ZvAdvBar::stopProcess()
{
    // setChecked(false) emits toggled and with it process for that mode.
    if (m_stitch->isChecked())
        m_stitch->setChecked(false);
    else if (m_edf->isChecked())
        m_edf->setChecked(false);
}

void ZvAdvBar::setActionsEnabled(bool on)
{
    m_stitch->setEnabled(on);
    m_edf->setEnabled(on);
}
