#pragma once
// Base of every block of the camera dock: a grey header bar (icon, title,
// collapse button) over a group box with the controls. Subclasses fill in
// initHeader and initUi and call setUp from their constructor.

#include <QIcon>
#include <QString>
#include <QWidget>

class QGroupBox;
class QVBoxLayout;
class ZvNavBar;

class ZvPanel : public QWidget {
    Q_OBJECT
public:
    explicit ZvPanel(QWidget* parent = nullptr);

    virtual bool hideStatus() const { return collapsed; }
    virtual void initHeader() = 0;
    virtual void initUi() = 0;
    // Panels whose collapsing matters to the camera report it here.
    virtual void notifyHideStatusChanged() {}

    void setUp();
    // The header stays usable, so a disabled panel can still be collapsed.
    void setContentEnabled(bool on);
    // Narrow mode: the side docks are hidden, the content is always shown.
    void setDockBarHidden(bool hidden);
    void toggleDockBarHidden();

    // What the side dock bar builds its action from.
    QString title() const { return m_title; }
    QIcon icon() const;
    bool isCollapsed() const { return collapsed; }
    bool isDockBarHidden() const { return dockBarHidden; }

    ZvNavBar* navBar = nullptr;
    QGroupBox* contentBox = nullptr;
    QString iconPath;

public slots:
    void hideGroupBox();

protected:
    // Sets the icon path and title and builds the header bar with owner as its parent.
    void makeHeader(const QString& icon, const char* titleId, QWidget* owner);
    void applyWidth();

    QVBoxLayout* m_layout = nullptr;
    QString m_title;
    bool collapsed = false;
    bool dockBarHidden = false;
};

// An icon whose disabled form is the same picture, so a disabled title button shows it in colour.
QIcon makePanelIcon(const QString& path);
