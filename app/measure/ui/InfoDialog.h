#pragma once
// The property dialog of one measurement shape: shows its record, lets the
// user edit it, and hands the edited record back in info after an accepted run.

#include "app/measure/shapes/ZvShapeInfo.h"

#include <QDialog>

class InfoDialog : public QDialog {
    Q_OBJECT
public:
    explicit InfoDialog(QWidget* parent);

    void setShapeInfo(const ZvShapeInfo& record);
    // Accepted only when the user changed something.
    int exec() override;

    ZvShapeInfo info;
};
