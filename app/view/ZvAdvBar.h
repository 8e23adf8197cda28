#pragma once
// The stitch and extended-depth-of-field tool bar: two on/off actions that
// start and stop the runs. While one runs, the other is disabled.

#include <QToolBar>

class QAction;

enum eAdvMode { ADV_STITCH = 0, ADV_EDF = 1 };

class ZvAdvBar : public QToolBar {
    Q_OBJECT
public:
    explicit ZvAdvBar(QWidget* parent = nullptr);

    // Switches off whichever action is on, emitting process for it; the
    // other action's enabled state is left to setActionsEnabled.
    void stopProcess();
    void setActionsEnabled(bool on);
    QAction* stitchAction() const { return m_stitch; }
    QAction* edfAction() const { return m_edf; }
    bool stitchOn() const { return m_stitchOn; }
    bool edfOn() const { return m_edfOn; }

signals:
    void process(eAdvMode mode);

private slots:
    void onEVFActionClicked();
    void onEDFActionClicked();

private:
    QAction* m_stitch;
    QAction* m_edf;
    bool m_stitchOn = false;
    bool m_edfOn = false;
};
