#pragma once
// Title bar of the camera dock: a strip with one button that folds the docks
// away behind the side bar.

#include <QWidget>

class QPushButton;

class ZvDockTitle : public QWidget {
    Q_OBJECT
public:
    explicit ZvDockTitle(int index, QWidget* parent = nullptr);

    int index() const { return m_index; }
    QSize sizeHint() const override { return {250, 20}; }
    QSize minimumSizeHint() const override { return {250, 20}; }

    QPushButton* hideButton = nullptr;

signals:
    void hideDock();
    void closeDock(int index);

public slots:
    void onClickClose();

private:
    int m_index;
};
