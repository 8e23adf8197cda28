#pragma once
// A wait dialog that counts seconds down and closes itself at 0.

#include <QDialog>

class QLabel;
class QTimer;

class ZvTimerDialog : public QDialog {
    Q_OBJECT
public:
    explicit ZvTimerDialog(QWidget* parent = nullptr);

    void start(int seconds);
    // One second has passed (the timer's tick; tests call it directly).
    void onTick();

    int remaining() const { return m_remaining; }
    QLabel* countLabel() const { return m_count; }
    QTimer* timer() const { return m_timer; }

private:
    QLabel* m_count;
    int m_remaining = 0;
    QTimer* m_timer;
};
