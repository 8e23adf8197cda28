/*
 * Turns clicks and combo box choices into signals and takes state back from its owner through
 * setters. setCurMagnify and setCurUnit emit their change signal when the index moves, while
 * setCalibrations and setLayerMode stay silent, so an owner reacting to the signals must expect
 * echoes from the first two. Choices travel as plain indexes.
 */
#pragma once
// The measurement tool bar: shape tools, scale bar, delete all, layer mode,
// calibration, magnification and unit choices, CSV export.

#include "app/shell/Calibration.h"

#include <QList>
#include <QToolBar>

class QAction;
class QComboBox;

enum eActType { ACT_NONE = 0, ACT_SELECT = 1 };

class ZvMeasureBar : public QToolBar {
    Q_OBJECT
public:
    explicit ZvMeasureBar(QWidget* parent = nullptr);

    void setCalibrations(const QList<Calibration>& calibrations);
    void setCurMagnify(int index);
    void setCurUnit(int index);
    void setLayerMode(bool layer);
    void setToolsEnabled(bool on);
    void setEditActionsEnabled(bool on);
    void selectDefaultTool();

    int curMagnifyIndex() const;
    int curUnitIndex() const;
    int magnifyCount() const;
    bool editActionsEnabled() const;

signals:
    // ACT_SELECT is the value the bar sends.
    void clicked(eActType act);
    void scaleBarClicked();
    void deleteAllClicked();
    void saveWithLayer(bool layer);
    void calibrationClicked();
    void curUnitChanged(int index);
    void curMagnifyChanged(int index);
    void exportClicked();

private:
    QComboBox* m_magnify;
    QComboBox* m_unit;
    QAction* m_select;
    QAction* m_layer;
    QAction* m_export;
    QAction* m_deleteAll;
};
