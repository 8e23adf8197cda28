#pragma once
// Title bar of a dock with a button that folds the dock away.

#include <QWidget>

class ZvDockTitle : public QWidget {
    Q_OBJECT
public:
    explicit ZvDockTitle(int index, QWidget* parent = nullptr);
    int index() const { return m_index; }

signals:
    void hideDock();

private:
    int m_index;
};
