#pragma once
// The stitch and extended-depth-of-field tool bar.

#include <QToolBar>

class QAction;

enum eAdvMode { ADV_STITCH = 0, ADV_EDF = 1 };

class ZvAdvBar : public QToolBar {
    Q_OBJECT
public:
    explicit ZvAdvBar(QWidget* parent = nullptr);

    // Switches off whichever action is on, emitting process for it.
    void stopProcess();
    void setActionsEnabled(bool on);
    QAction* stitchAction() const { return m_stitch; }
    QAction* edfAction() const { return m_edf; }

signals:
    void process(eAdvMode mode);

private:
    QAction* m_stitch;
    QAction* m_edf;
};
