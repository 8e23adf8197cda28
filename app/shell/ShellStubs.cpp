// Main-window commands of the image-file and measurement work, until those
// are built: each does nothing yet.
#include "app/shell/MainWindow.h"

void MainWindow::onOpenAbout() {}
void MainWindow::onOpenImage() {}
void MainWindow::onShowImage(QFileInfo) {}
void MainWindow::onSaveImage() {}
void MainWindow::onShapeClicked(eActType) {}
void MainWindow::onScaleBarClicked() {}
void MainWindow::onMagnifyIndexChanged(int) {}
void MainWindow::onUnitIndexChanged(int) {}
void MainWindow::onCalibrationClicked() {}
void MainWindow::onCalibrationComplete(Calibration) {}
void MainWindow::onCalibrationApply(double) {}
void MainWindow::onDeleteAllClicked() {}
void MainWindow::onRecvCustomMsg(eMMsg, int) {}
void MainWindow::onRecvTableMsg(eMMsg, int) {}
void MainWindow::onHistImageChanged(QImage&) {}
void MainWindow::onResLabelDoubleClicked() {}
void MainWindow::onExportClicked() {}
