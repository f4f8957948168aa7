#pragma once
// Geometry of the direction dials: the needle's end and the angle under the pointer.
// Both dials are 200 by 200 pixels with the needle's pivot at (100, 100).
#include <QPoint>
#include <QRect>
#include <QString>

enum class DialStyle {
    Azimuth,   // compass bearing, clockwise from the top: top 0/360, right 90, bottom 180, left 270
    Elevation, // upper half: left horizon 0, zenith 90, right horizon 180
};

// Radius of the needle and of its ring or arc, in pixels.
constexpr int NeedleRadius = 30;
// Width of the needle's line, drawn with the pen's default square caps.
constexpr int NeedlePenWidth = 3;

// Angle for a pointer position in the dial's own pixel coordinates (y grows downwards).
// Azimuth gives 0 to 360 (straight up 360, the centre 0); elevation gives 0 to 180,
// every point on or below the centre line counting as on it. Any X and Y are accepted,
// also those outside the picture while the pointer is dragged out.
int PointerToAngle(int X, int Y, DialStyle style);

// End of the needle for a position in degrees, on a dial centred at centre.
// Positions outside the usual range point where sine and cosine put them (450 as 90).
QPoint NeedleEnd(QPoint centre, int position, DialStyle style);

// Every pixel the needle's line for a position can touch, on a dial centred at centre:
// the line's box widened by the pen's half width and its square caps.
QRect NeedleLineBounds(QPoint centre, int position, DialStyle style);

// Styles by the axis-configuration selection (0 AZ, 1 EL, 2 AZ+EL, 3 AZ+AZ, -1 none).
DialStyle Dial1Style(int selection);         // dial 1: needle and pointer mapping
bool Dial2NeedleDrawn(int selection);        // dial 2 gets a needle only for 2 and 3
DialStyle Dial2NeedleStyle(int selection);   // the dial 2 needle: elevation for 2, azimuth else
DialStyle Dial2MappingStyle(int selection);  // dial 2 pointer mapping: azimuth for 3 only

// What a dial shows, for assistive technology: "Azimuth" or "Elevation" by the dial's
// style; "Azimuth 1" and "Azimuth 2" where both dials show azimuth (selection 3).
QString DialAxisName(int selection, int dial);

// Rounds to the nearest integer, an exact half to the even neighbour.
int RoundHalfEven(double value);
