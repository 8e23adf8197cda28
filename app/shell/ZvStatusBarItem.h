#pragma once
// A status-bar field that hides itself while its text is empty.

#include <QLabel>

class ZvStatusBarItem : public QLabel {
    Q_OBJECT
public:
    ZvStatusBarItem(const QString& text, QWidget* parent = nullptr);

public slots:
    void setInfo(const QString& text);

signals:
    void itemDoubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
