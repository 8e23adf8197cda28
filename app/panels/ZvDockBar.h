#pragma once
// The narrow side bar that stands in for the camera dock when it is folded:
// one checkable action per panel.

#include <QList>
#include <QToolBar>

class QActionGroup;
class ZvPanel;

class ZvDockBar : public QToolBar {
    Q_OBJECT
public:
    explicit ZvDockBar(QWidget* parent = nullptr);

    void clearPanels();
    void addPanel(ZvPanel* panel);
    QList<ZvPanel*> panels() const { return m_panels; }

signals:
    // Asks for the dock back (bFolder: the side bar is being folded away).
    void sideBarHidden(bool bFolder);

private:
    QActionGroup* m_group;
    QWidget* m_container;
    QList<ZvPanel*> m_panels;
};
