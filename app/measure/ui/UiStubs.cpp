// The property dialog until it is built: it shows nothing and changes nothing.
#include "app/measure/ui/InfoDialog.h"

InfoDialog::InfoDialog(QWidget* parent) : QDialog(parent) {}
void InfoDialog::setShapeInfo(const ZvShapeInfo& record) { info = record; }
int InfoDialog::exec() { return QDialog::Rejected; }
