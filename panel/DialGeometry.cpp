#include "DialGeometry.h"

#include <cmath>
#include <numbers>

namespace {

constexpr int DialCentre = 100;

// Bearing of the pointer seen from the dial's centre, before rounding.
double Bearing(int X, int Y)
{
    if (X == DialCentre) {
        if (Y < DialCentre)
            return 360.0;
        return Y == DialCentre ? 0.0 : 180.0;
    }
    // In double: the differences of extreme pointer values do not fit an int.
    const double t = std::atan((DialCentre - double(Y)) / (DialCentre - double(X))) * 180.0 / std::numbers::pi;
    return X < DialCentre ? t + 270.0 : t + 90.0;
}

} // namespace

int RoundHalfEven(double value)
{
    const double lower = std::floor(value);
    const double fraction = value - lower;
    double result = lower;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(lower, 2.0) != 0.0))
        result = lower + 1.0;
    return static_cast<int>(result);
}

int PointerToAngle(int X, int Y, DialStyle style)
{
    if (style == DialStyle::Azimuth)
        return RoundHalfEven(Bearing(X, Y));
    // Below the centre line counts as on it: left 0, straight below 90, right 180.
    const int r = RoundHalfEven(Bearing(X, Y > DialCentre ? DialCentre : Y));
    return r <= 90 ? r + 90 : r - 270;
}

QPoint NeedleEnd(QPoint centre, int position, DialStyle style)
{
    const double degrees = style == DialStyle::Azimuth ? position : position - 90.0;
    const double theta = degrees * std::numbers::pi / 180.0;
    return QPoint(RoundHalfEven(centre.x() + NeedleRadius * std::sin(theta)),
                  RoundHalfEven(centre.y() - NeedleRadius * std::cos(theta)));
}

QRect NeedleLineBounds(QPoint centre, int position, DialStyle style)
{
    const int reach = NeedlePenWidth; // more than the half width and the cap, rounded up
    return QRect(centre, NeedleEnd(centre, position, style)).normalized().adjusted(-reach, -reach, reach, reach);
}

DialStyle Dial1Style(int selection)
{
    return selection == 1 ? DialStyle::Elevation : DialStyle::Azimuth;
}

bool Dial2NeedleDrawn(int selection)
{
    return selection > 1;
}

DialStyle Dial2NeedleStyle(int selection)
{
    return selection == 2 ? DialStyle::Elevation : DialStyle::Azimuth;
}

DialStyle Dial2MappingStyle(int selection)
{
    return selection == 3 ? DialStyle::Azimuth : DialStyle::Elevation;
}

QString DialAxisName(int selection, int dial)
{
    if (selection == 3)
        return QStringLiteral("Azimuth ") + QString::number(dial);
    const DialStyle style = dial == 1 ? Dial1Style(selection) : selection == 2 ? DialStyle::Elevation : DialStyle::Azimuth;
    return style == DialStyle::Azimuth ? QStringLiteral("Azimuth") : QStringLiteral("Elevation");
}
