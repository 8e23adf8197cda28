#pragma once
// The header bar of a dock panel and its title button. A release anywhere on
// the bar asks the panel to collapse or expand; in narrow mode the bar shows
// only the centred title.

#include <QIcon>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>

class QHBoxLayout;
class QPushButton;

// Always disabled, so the bar's event filter takes its clicks; keeps its icon to give it back.
class ZvToolButton : public QToolButton {
    Q_OBJECT
public:
    ZvToolButton(const QIcon& icon, const QString& text, QToolBar* parent);
    void setIconHidden(bool hidden);

private:
    QIcon m_icon;
};

class ZvNavBar : public QToolBar {
    Q_OBJECT
public:
    ZvNavBar(const QIcon& icon, const QString& title, QWidget* parent);

    void setHideStatus(bool h);
    void toggleHideStatus();
    void setCollapsedIcon(bool collapsed);
    void relayout(bool h);
    bool eventFilter(QObject* watched, QEvent* event) override;

    ZvToolButton* titleButton = nullptr;
    QPushButton* collapseButton = nullptr;
    bool hidden = false;

signals:
    void switchHideStatus();

public slots:
    void initBar(QIcon icon, QString label);

private:
    QWidget* m_container = nullptr;
    QHBoxLayout* m_layout = nullptr;
};
