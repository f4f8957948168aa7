/*
 * Wraps a precise QTimer whose ticks call OnTimer through Guarded; each setter that changes a
 * value calls update, which restarts the timer.
 */
#include "Timer.h"

#include "Application.h"

#include <QTimer>

namespace vcl {

TTimer::TTimer(QObject *parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (OnTimer)
            Guarded(OnTimer);
    });
    update();
}

void TTimer::setInterval(int ms)
{
    if (ms == m_interval)
        return;
    m_interval = ms;
    update();
}

void TTimer::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    update();
}

bool TTimer::Running() const { return m_timer->isActive(); }

void TTimer::update()
{
    // Stopping first makes the period start over; when disabled, or with an interval of 0 or
    // below, the timer stays stopped.
    m_timer->stop();
    if (m_enabled && m_interval > 0)
        m_timer->start(m_interval);
}

} // namespace vcl
