/*
 * Moves an Axis in fixed steps. goTo, turn, halt and place set its mode fields, and stepAxis moves
 * the position by speed times dt, either towards target or in direction until an end of the range.
 */
#include "AxisMotion.h"

#include <algorithm>
#include <cmath>

namespace sim {

void stepAxis(Axis &a, double dt)
{
    const double step = a.speed * dt;
    if (a.toTarget) {
        const double d = a.target - a.position;
        // When the target is within one step the axis snaps onto it and never overshoots: at
        // position 10 with target 10.5 and a step of 2, it lands on 10.5.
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

void place(Axis &a, double position)
{
    a.position = std::clamp(position, 0.0, a.range);
    halt(a);
}

bool moving(const Axis &a)
{
    return a.toTarget || a.direction != 0;
}

int adcReading(const Axis &a)
{
    // Scales the position linearly onto 0..1023: with range 450, position 225 gives lround(511.5)
    // = 512.
    return int(std::clamp(std::lround(a.position * 1023.0 / a.range), 0L, 1023L));
}

} // namespace sim
