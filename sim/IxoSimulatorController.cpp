// The controller's own state as the tests and tools see it: its rate, the rotator's two
// axes and the configuration record, each read and set under the simulator's lock.
#include "IxoSimulator.h"

#include <algorithm>
#include <stdexcept>

namespace sim {

// ---------------------------------------------------------------------------------
// The rate

bool IxoSimulator::isValidRate(int rate) { return ControllerRecord::isValidRate(rate); }

// Reads the rate from record_, the same record that a baud change frame sets through
// answerServiceFrame, so it follows the program's switches.
int IxoSimulator::controllerRate() const
{
    std::lock_guard lock(m_);
    return record_.rate();
}

// No check here: main tests a rate with isValidRate before it builds the simulator. While this
// rate differs from the line's, parse logs incoming bytes as garbled.
void IxoSimulator::setControllerRate(int rate)
{
    std::lock_guard lock(m_);
    record_.setRate(rate);
}

// ---------------------------------------------------------------------------------
// The axes

void IxoSimulator::setSpeed(double axis1DegPerSec, double axis2DegPerSec)
{
    std::lock_guard lock(m_);
    // Negative speeds become zero: setSpeed(-2, 5) leaves axis 1 at 0 and axis 2 at 5 degrees per
    // second.
    axes_[0].speed = std::max(0.0, axis1DegPerSec);
    axes_[1].speed = std::max(0.0, axis2DegPerSec);
}

double IxoSimulator::azimuth() const
{
    std::lock_guard lock(m_);
    // Axis 1, index 0, is the azimuth; the elevation is index 1.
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
    place(axes_[0], axis1);
    place(axes_[1], axis2);
}

bool IxoSimulator::moving(int axis) const
{
    // Axis numbers start at 1; an axis of 0 or 3 throws before the lock is taken.
    if (axis < 1 || axis > 2)
        throw std::out_of_range("axis must be 1 or 2");
    std::lock_guard lock(m_);
    // Qualified because the member moving hides the free function of the same name.
    return sim::moving(axes_[axis - 1]);
}

int IxoSimulator::sensorReading(int axis) const
{
    if (axis < 1 || axis > 2)
        throw std::out_of_range("axis must be 1 or 2");
    std::lock_guard lock(m_);
    // This is the same reading that handleFrame passes to V frames through FrameContext.
    return adcReading(axes_[axis - 1]);
}

// ---------------------------------------------------------------------------------
// The configuration record

bool IxoSimulator::isSignedParameter(int k) { return ControllerRecord::isSignedParameter(k); }

int IxoSimulator::parameter(int k) const
{
    std::lock_guard lock(m_);
    // The record is shared with the service frames, so a value set here is what a later Q or Y
    // frame reads.
    return record_.parameter(k);
}

void IxoSimulator::setParameter(int k, int value)
{
    std::lock_guard lock(m_);
    record_.setParameter(k, value);
}

int IxoSimulator::calibrationValue(int i) const
{
    std::lock_guard lock(m_);
    return record_.calibrationValue(i);
}

void IxoSimulator::setCalibrationValue(int i, int value)
{
    std::lock_guard lock(m_);
    record_.setCalibrationValue(i, value);
}

int IxoSimulator::tableEntry(int table, int entry) const
{
    std::lock_guard lock(m_);
    return record_.tableEntry(table, entry);
}

void IxoSimulator::setTableEntry(int table, int entry, int value)
{
    std::lock_guard lock(m_);
    record_.setTableEntry(table, entry, value);
}

void IxoSimulator::resetToFactory()
{
    std::lock_guard lock(m_);
    record_.resetToFactory();
}

} // namespace sim
