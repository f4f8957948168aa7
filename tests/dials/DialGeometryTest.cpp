/*
 * Tests the dial geometry functions against hand-traced values. They cover how a pointer position
 * on a picture centred at (100, 100) maps to an angle in azimuth and in elevation style, how
 * values round half to even, and where a needle of length 30 ends. They also check that the
 * repaint bounds of a needle line hold every pixel the pen draws, and which style each dial takes
 * for a selection. Every case is checked through SCOPED_TRACE so a failure names its input.
 */
#include "DialGeometry.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <climits>

namespace {

// One pointer position and the angle it must give in each dial style.
struct PointerCase {
    int x;
    int y;
    int azimuth;
    int elevation;
};

TEST(DialGeometry, PointerToAngleInBothStyles)
{
    // Azimuth runs clockwise from straight up and gives 360 there, never 0. Elevation runs from 0
    // on the left through 90 up to 180 on the right, and the lower half folds onto the centre
    // line. For example (50, 50) lies up-left at 45 degrees, so azimuth is 315 and elevation is
    // 45. Extreme int coordinates must still give the plain diagonal angles.
    const PointerCase cases[] = {
        {100, 100, 0, 90},     // the centre
        {100, 0, 360, 90},     // straight up: 360, not 0
        {0, 100, 270, 0},
        {199, 100, 90, 180},
        {100, 199, 180, 90},   // straight below
        {50, 50, 315, 45},
        {150, 50, 45, 135},
        {50, 150, 225, 0},     // below the centre line counts as on it
        {150, 150, 135, 180},
        {99, 0, 359, 89},
        // Outside the picture, while the pointer is dragged out with a button held.
        {-50, 100, 270, 0},
        {300, 100, 90, 180},
        {100, -40, 360, 90},
        {100, 250, 180, 90},
        {-100, -100, 315, 45},
        {300, 300, 135, 180},
        {99, -10000, 360, 90}, // 359.994 rounds up to 360, which folds to 90
        {INT_MIN, INT_MAX, 225, 0},
        {INT_MAX, INT_MIN, 45, 135},
    };
    for (const PointerCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "pointer (" << c.x << ", " << c.y << ")");
        EXPECT_EQ(PointerToAngle(c.x, c.y, DialStyle::Azimuth), c.azimuth);
        EXPECT_EQ(PointerToAngle(c.x, c.y, DialStyle::Elevation), c.elevation);
    }
}

// Ties go to the even neighbour for both signs, so 2.5 gives 2 but 2.5001 gives 3. Values off the
// tie round normally, so -2.6 gives -3.
TEST(DialGeometry, RoundsHalfToEven)
{
    const struct {
        double value;
        int rounded;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2.5001, 3}, {-2.6, -3}};
    for (const auto &c : cases)
        EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << c.value;
}

// The needle is 30 long and rounded, so 45 degrees gives 30·sin 45 ≈ 21.2, which rounds to 21 on
// each axis. Azimuth starts straight up, elevation starts to the left, and y grows downwards. Both
// dial centres are tried to show the end is purely an offset from the centre.
TEST(DialGeometry, NeedleEnds)
{
    const struct {
        int position;
        DialStyle style;
        QPoint offset;
    } cases[] = {
        {0, DialStyle::Azimuth, {0, -30}},    {45, DialStyle::Azimuth, {21, -21}},
        {90, DialStyle::Azimuth, {30, 0}},    {180, DialStyle::Azimuth, {0, 30}},
        {270, DialStyle::Azimuth, {-30, 0}},  {360, DialStyle::Azimuth, {0, -30}},
        {450, DialStyle::Azimuth, {30, 0}},   // out of range: where sine and cosine put it
        {0, DialStyle::Elevation, {-30, 0}},  {45, DialStyle::Elevation, {-21, -21}},
        {90, DialStyle::Elevation, {0, -30}}, {180, DialStyle::Elevation, {30, 0}},
    };
    // Dial 1 and dial 2 in window coordinates.
    for (const QPoint centre : {QPoint(100, 196), QPoint(305, 196)}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << "position " << c.position
                                            << (c.style == DialStyle::Azimuth ? " azimuth" : " elevation")
                                            << " centre (" << centre.x() << ", " << centre.y() << ")");
            EXPECT_EQ(NeedleEnd(centre, c.position, c.style), centre + c.offset);
        }
    }
}

// A moved needle is painted again only within the bounds of its old and its new line:
// every pixel the line's pen sets lies within them, at every whole position.
TEST(DialGeometry, NeedleLineStaysWithinItsBounds)
{
    const QPoint centre(40, 40);
    // Positions from -90 to 450 include values outside either dial's range, which NeedleEnd still
    // places by sine and cosine.
    for (const DialStyle style : {DialStyle::Azimuth, DialStyle::Elevation}) {
        for (int position = -90; position <= 450; ++position) {
            QImage image(80, 80, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            // Without antialiasing only pixels the pen really covers turn non-transparent, so
            // faint edge pixels do not count as outside.
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(QPen(QColor(0, 128, 0), NeedlePenWidth));
            painter.drawLine(centre, NeedleEnd(centre, position, style));
            painter.end();
            const QRect bounds = NeedleLineBounds(centre, position, style);
            int outside = 0, inside = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) != 0)
                        ++(bounds.contains(x, y) ? inside : outside);
            EXPECT_EQ(outside, 0) << "position " << position << (style == DialStyle::Azimuth ? " azimuth" : " elevation");
            // A drawn line must set at least one pixel, otherwise zero pixels outside would pass
            // for an empty picture.
            EXPECT_GT(inside, 0);
        }
    }
}

// Selection 0 leaves both dials in azimuth style with no second needle. Selection 1 turns dial 1
// to elevation, 2 draws an elevation needle on dial 2, and 3 switches dial 2 wholly to azimuth. A
// selection of -1 behaves like 0.
TEST(DialGeometry, StylesBySelection)
{
    const auto A = DialStyle::Azimuth;
    const auto E = DialStyle::Elevation;
    const struct {
        int selection;
        DialStyle dial1;
        bool dial2Needle;
        DialStyle dial2NeedleStyle; // checked only when the needle is drawn
        DialStyle dial2Mapping;
    } cases[] = {
        {0, A, false, A, E}, {1, E, false, A, E}, {2, A, true, E, E}, {3, A, true, A, A}, {-1, A, false, A, E},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "selection " << c.selection);
        EXPECT_EQ(Dial1Style(c.selection), c.dial1);
        EXPECT_EQ(Dial2NeedleDrawn(c.selection), c.dial2Needle);
        if (c.dial2Needle) {
            EXPECT_EQ(Dial2NeedleStyle(c.selection), c.dial2NeedleStyle);
        }
        EXPECT_EQ(Dial2MappingStyle(c.selection), c.dial2Mapping);
    }
}

} // namespace
