#pragma once
// A tool action of the measurement bar: it carries its tool id and, for
// tools with variants, a drop-down menu of icon-only variants (drawn by
// IconProxyStyle); choosing a variant makes it the action's tool at once.

#include <QAction>
#include <QIcon>
#include <QList>
#include <QProxyStyle>

class ZvAction : public QAction {
    Q_OBJECT
public:
    ZvAction(int type, QObject* parent);
    ZvAction(int type, const QList<int>& types, const QList<QIcon>& icons, QObject* parent);

    int type() const { return m_type; }

private slots:
    void onTriggered(QAction* action);

private:
    int m_type;
};

// Menu items as pictures only: a highlight for the hovered and the checked
// variant, the icon centred, no text.
class IconProxyStyle : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
};
