#include "AxisMotion.h"
#include "IxoSimulator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace sim {

void stepAxis(Axis &a, double dt)
{
    const double step = a.speed * dt;
    if (a.toTarget) {
        const double d = a.target - a.position;
        if (std::abs(d) <= step) {
            a.position = a.target;
            a.toTarget = false;
        } else {
            a.position += d > 0 ? step : -step;
        }
    } else if (a.direction != 0) {
        a.position += a.direction * step;
        if (a.position <= 0.0 || a.position >= a.range) {
            a.position = std::clamp(a.position, 0.0, a.range);
            a.direction = 0; // end of travel
        }
    }
}

void goTo(Axis &a, double position)
{
    a.target = std::clamp(position, 0.0, a.range);
    a.toTarget = true;
    a.direction = 0;
}

void turn(Axis &a, int direction)
{
    a.toTarget = false;
    a.direction = direction;
}

void halt(Axis &a)
{
    a.toTarget = false;
    a.direction = 0;
}

int adcReading(const Axis &a)
{
    return int(std::clamp(std::lround(a.position * 1023.0 / a.range), 0L, 1023L));
}

// ---------------------------------------------------------------------------------
// The simulator's motion state

void IxoSimulator::stepMotion(Clock::time_point now)
{
    const double dt = std::chrono::duration<double>(now - lastStep_).count();
    lastStep_ = now;
    if (dt <= 0)
        return;
    for (auto &a : axes_)
        stepAxis(a, dt);
}

void IxoSimulator::setSpeed(double axis1DegPerSec, double axis2DegPerSec)
{
    std::lock_guard lock(m_);
    axes_[0].speed = std::max(0.0, axis1DegPerSec);
    axes_[1].speed = std::max(0.0, axis2DegPerSec);
}

double IxoSimulator::azimuth() const
{
    std::lock_guard lock(m_);
    return axes_[0].position;
}

double IxoSimulator::elevation() const
{
    std::lock_guard lock(m_);
    return axes_[1].position;
}

void IxoSimulator::setPosition(double axis1, double axis2)
{
    std::lock_guard lock(m_);
    const double p[2] = {axis1, axis2};
    for (int a = 0; a < 2; ++a) {
        axes_[a].position = std::clamp(p[a], 0.0, axes_[a].range);
        halt(axes_[a]);
    }
}

bool IxoSimulator::moving(int axis) const
{
    if (axis < 1 || axis > 2)
        throw std::out_of_range("axis must be 1 or 2");
    std::lock_guard lock(m_);
    const Axis &a = axes_[axis - 1];
    return a.toTarget || a.direction != 0;
}

int IxoSimulator::sensorReading(int axis) const
{
    if (axis < 1 || axis > 2)
        throw std::out_of_range("axis must be 1 or 2");
    std::lock_guard lock(m_);
    return adcReading(axes_[axis - 1]);
}

} // namespace sim
