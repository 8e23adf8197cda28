#pragma once
// One section of the camera dock (exposure, white balance, ...). With the
// dock folded into the side bar, a section shows as a pop-out instead.

#include <QIcon>
#include <QWidget>

class ZvPanel : public QWidget {
    Q_OBJECT
public:
    ZvPanel(const QString& title, const QIcon& icon, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QIcon icon() const { return m_icon; }
    bool isCollapsed() const { return m_collapsed; }
    bool isDockBarHidden() const { return m_dockBarHidden; }

    void setDockBarHidden(bool hidden);
    void toggleDockBarHidden();

private:
    void apply();

    QString m_title;
    QIcon m_icon;
    QWidget* m_content = nullptr;
    bool m_dockBarHidden = false;
    bool m_collapsed = false;
};
