#pragma once
// The class library's timer: Enabled and Interval as properties. A new interval or
// switching it on restarts the period; setting the same value changes nothing;
// interval 0 never ticks. Ticks run through the default exception handler.
#include <QObject>
#include <functional>

class QTimer;

namespace vcl {

class TTimer : public QObject {
public:
    explicit TTimer(QObject *parent = nullptr);

    int Interval() const { return m_interval; }
    void setInterval(int ms);
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool on);

    std::function<void()> OnTimer;

    bool Running() const; // ticking now (enabled, interval above 0)

private:
    void update();

    QTimer *m_timer;
    int m_interval = 1000;
    bool m_enabled = true;
};

} // namespace vcl
