#pragma once
// The narrow side bar that stands in for the camera dock when it is folded:
// one checkable action per shown panel; a click shows that panel floating in
// a holder beside the bar, a second click hides it again.

#include <QList>
#include <QToolBar>

class QAction;
class QActionGroup;
class QVBoxLayout;
class ZvPanel;

class ZvDockBar : public QToolBar {
    Q_OBJECT
public:
    explicit ZvDockBar(QWidget* parent = nullptr);

    void clearPanels();
    void addPanel(ZvPanel* panel);
    QList<ZvPanel*> panels() const { return m_panels; }
    QList<QAction*> panelActions() const;
    QAction* showAction() const { return m_showAction; }

    // Holds the panel that is open; a child of the bar's parent window.
    QWidget* container = nullptr;
    ZvPanel* currentPanel = nullptr;

signals:
    // Asks for the docks back.
    void sideBarHidden(bool bFolder);

public slots:
    void onHide();
    void onActionTriggered(QAction* a);

private:
    QAction* m_anchor = nullptr;
    QAction* m_showAction = nullptr;
    QActionGroup* m_group = nullptr;
    QVBoxLayout* m_holderLayout = nullptr;
    QList<ZvPanel*> m_panels;
};
