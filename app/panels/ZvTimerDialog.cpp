// The wait dialog: one tick a second, accepted when the count reaches 0.
#include "app/panels/ZvTimerDialog.h"

#include "app/shell/AppGlobals.h"
#include "app/shell/UiStrings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

// Counts seconds down in a fixed-size dialog and accepts it at the end. start() only sets the
// count and the timer; showing the dialog is left to the caller.
ZvTimerDialog::ZvTimerDialog(QWidget* parent) : QDialog(parent), m_count(new QLabel), m_timer(new QTimer(this))
{
    setWindowTitle(stringForId(g_uiStrings, "IDD_WAIT.t"));
    setWindowFlags(windowFlags() & ~(Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));
    m_count->setFixedSize(dpiScale(120), dpiScale(40));
    m_count->setAlignment(Qt::AlignCenter);
    auto* row = new QHBoxLayout(this);
    row->addWidget(new QLabel(stringForId(g_uiStrings, "IDD_WAIT.p") + QLatin1Char(':')));
    row->addWidget(m_count);
    connect(m_timer, &QTimer::timeout, this, &ZvTimerDialog::onTick);
    setFixedSize(sizeHint());
}

void ZvTimerDialog::start(int seconds)
{
    m_remaining = seconds;
    m_count->setNum(seconds);
    // The first tick comes after a full second, so start(3) shows 3, 2, 1, 0 and accepts after
    // three seconds. Starting a running timer restarts its interval.
    m_timer->start(1000);
}

void ZvTimerDialog::onTick()
{
    --m_remaining;
    m_count->setNum(m_remaining);
    if (m_remaining <= 0) {
        m_timer->stop();
        accept();
    }
}
