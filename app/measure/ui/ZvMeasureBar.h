#pragma once
// The measurement tool bar: the unit and magnification choices, the sixteen
// tools (some with variants), scale bar, calibration, layer or burn mode and
// CSV export. It measures nothing itself: the main window turns its signals
// into calls on the current view's measure manager and its own dialogs.

#include "app/measure/calibration/Calibration.h"

#include <QList>
#include <QToolBar>

class QAction;
class QActionGroup;
class QComboBox;

// Tool ids of the bar (not shape types, not the manager's tool numbers).
enum eActType : int {
    ACT_SELECT = 0,
    ACT_POINT = 1,
    ACT_ANGLE = 2,
    ACT_ANGLE4 = 3,
    ACT_ARROW = 4,
    ACT_LINE = 5,
    ACT_HLINE = 6,
    ACT_VLINE = 7,
    ACT_PARALLEL = 8,
    ACT_TWO_PARALLELS = 9,
    ACT_VERTICAL = 10,
    ACT_VERTICAL4 = 11,
    ACT_ARC = 12,
    ACT_CURVE = 13,
    ACT_RECT = 14,
    ACT_ELLIPSE = 15,
    ACT_CIRCLE = 16,
    ACT_CIRCLE2 = 17,
    ACT_CIRCLE3 = 18,
    ACT_TWO_CIRCLES = 19,
    ACT_TWO_CIRCLES3 = 20,
    ACT_ANNULUS = 21,
    ACT_POLYGON = 22,
    ACT_TEXT = 23,
    // Keyboard commands the main window also takes as tool ids.
    ACT_MOVE_LEFT = 28,
    ACT_MOVE_RIGHT = 29,
    ACT_MOVE_UP = 30,
    ACT_MOVE_DOWN = 31,
    ACT_DELETE = 32,
};
Q_DECLARE_METATYPE(eActType)

class ZvMeasureBar : public QToolBar {
    Q_OBJECT
public:
    explicit ZvMeasureBar(QWidget* parent = nullptr);

    void setCalibrations(const QList<Calibration>& calibrations);
    void setCurMagnify(int index);
    void setCurUnit(int index);
    // Tools, scale bar, calibration and both boxes (off while calibrating).
    void setToolsEnabled(bool on);
    // Export, delete all and layer mode (on while the view has shapes).
    void setEditActionsEnabled(bool on);
    void selectDefaultTool();
    void setLayerMode(bool on);

    int curMagnifyIndex() const;
    int curUnitIndex() const;
    bool layerMode() const { return m_layerMode; }
    QList<QAction*> toolActions() const;
    QAction* scaleBarAction() const { return m_scaleBar; }
    QAction* deleteAllAction() const { return m_deleteAll; }
    QAction* layerAction() const { return m_layer; }
    QAction* calibrationAction() const { return m_calibration; }
    QAction* exportAction() const { return m_export; }

    // Read and filled by the main window.
    QComboBox* unitBox = nullptr;
    QComboBox* magnifyBox = nullptr;

signals:
    void curUnitChanged(int index);
    void curMagnifyChanged(int index);
    void clicked(eActType type);
    void scaleBarClicked();
    void calibrationClicked();
    void deleteAllClicked();
    void exportClicked();
    void saveWithLayer(bool withLayer);

private slots:
    void onActionClicked(QAction* action);
    void onLayerClicked();

private:
    void showLayerMode();

    QAction* m_scaleBar = nullptr;
    QAction* m_deleteAll = nullptr;
    QAction* m_layer = nullptr;
    QAction* m_calibration = nullptr;
    QAction* m_export = nullptr;
    QActionGroup* m_tools = nullptr;
    bool m_layerMode = true;
};
