/*
 * Wraps the inherited capture block in a group box for setUp to place.
 */
#include "app/panels/ZvNCapturePanel.h"

#include <QGroupBox>

ZvNCapturePanel::ZvNCapturePanel(ZvCtrlPanel* controlPanel) : ZvCapturePanel(controlPanel) { setUp(); }

void ZvNCapturePanel::initUi()
{
    contentBox = new QGroupBox;
    contentBox->setLayout(buildCaptureBlock());
}
