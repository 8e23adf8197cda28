#pragma once
// The two-state buttons of the property cells: visibility and lock, each
// showing its state as a picture.

#include <QPushButton>

class CButtonItem : public QPushButton {
    Q_OBJECT
public:
    CButtonItem(int state, QWidget* parent);

    bool state() const { return m_state; }
    virtual void setState(const bool& on) { m_state = on; }

signals:
    void buttonStateDidChange();

private slots:
    void onClicked();

private:
    bool m_state;
};

class VisibleItem : public CButtonItem {
    Q_OBJECT
public:
    explicit VisibleItem(QWidget* parent = nullptr);
    void setState(const bool& on) override;
};

class LockItem : public CButtonItem {
    Q_OBJECT
public:
    explicit LockItem(QWidget* parent = nullptr);
    void setState(const bool& on) override;
};
