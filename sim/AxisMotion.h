#pragma once
// The rotator's two axes: positions, targets, manual turning and end of travel.
namespace sim {

struct Axis {
    double position = 0.0;
    double target = 0.0;
    int direction = 0;  // -1, +1 while turning manually
    bool toTarget = false;
    double speed = 0.0; // degrees per second
    double range = 0.0;
};

// Moves one axis on by dt seconds: towards its target, or manually until an end of travel.
void stepAxis(Axis &axis, double dt);

// Commands: turn to a position (clamped to the range), turn manually, stop.
void goTo(Axis &axis, double position);
void turn(Axis &axis, int direction);
void halt(Axis &axis);
// Puts the axis at a position (clamped to the range), stopped.
void place(Axis &axis, double position);

// Turning, to a target or manually.
bool moving(const Axis &axis);

// The ADC value 0..1023 the controller reads for the axis at its present position.
int adcReading(const Axis &axis);

} // namespace sim
