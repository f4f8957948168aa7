// Captions longer than the design planned for: the places of one row of controls.
#include "CaptionLayout.h"

#include <QtTest>

using vcl::PlaceRow;
using vcl::RowItem;

// QTest columns and QFETCH need these vector types known to Qt's meta-type system; without the
// declarations the rows below would not build.
Q_DECLARE_METATYPE(std::vector<RowItem>)
Q_DECLARE_METATYPE(std::vector<int>)

class LayoutTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the items as place, width and whether the item is a caption, then the right
    // edge, then the places PlaceRow must return. Together the rows show a gap of 6 pixels after
    // an item.
    void placeRow_data()
    {
        QTest::addColumn<std::vector<RowItem>>("row");
        QTest::addColumn<int>("right");
        QTest::addColumn<std::vector<int>>("places");
        // caption at 10, value at 80, caption at 180, value at 230
        QTest::newRow("all fit: design places")
            << std::vector<RowItem>{{10, 60, true}, {80, 50, false}, {180, 40, true}, {230, 50, false}} << 600
            << std::vector<int>{10, 80, 180, 230};
        // The caption at 10 with width 70 ends at 80, on its value, so the value moves to 80 + 6 =
        // 86. The caption at 180 is still clear of it.
        QTest::newRow("caption reaching its value: the value moves after it")
            << std::vector<RowItem>{{10, 70, true}, {80, 50, false}, {180, 40, true}, {230, 50, false}} << 600
            << std::vector<int>{10, 86, 180, 230};
        QTest::newRow("exactly the gap: stays")
            << std::vector<RowItem>{{10, 64, true}, {80, 50, false}} << 600 << std::vector<int>{10, 80};
        // The caption ends at 150, so the value goes to 156 and ends at 216. The caption at 180
        // then moves to 222 and ends at 262, and its value goes to 268.
        QTest::newRow("a moved value pushes the next caption")
            << std::vector<RowItem>{{10, 140, true}, {80, 60, false}, {180, 40, true}, {230, 50, false}} << 600
            << std::vector<int>{10, 156, 222, 268};
        // Moving only what overlaps would end the last value at 652, past 616. So every item is
        // set one gap after the one before, starting from 10: 10 + 30 + 6 = 46, then 46 + 64 + 6 =
        // 116, and so on up to 515 + 90 = 605.
        QTest::newRow("past the right edge: set tight from the first place")
            << std::vector<RowItem>{{10, 30, true},   {50, 64, false},  {130, 45, true},  {200, 64, false},
                                    {282, 64, true},  {346, 96, false}, {456, 100, true}, {526, 90, false}}
            << 616 << std::vector<int>{10, 46, 116, 167, 237, 307, 409, 515};
        QTest::newRow("controls closer than the gap in the design stay")
            << std::vector<RowItem>{{8, 50, false}, {62, 62, false}, {128, 66, false}} << 192
            << std::vector<int>{8, 62, 128};
        QTest::newRow("a caption touching its value: the gap")
            << std::vector<RowItem>{{282, 64, true}, {346, 96, false}} << 616 << std::vector<int>{282, 352};
        // The last value ends at 194, past 192, already in the design. Such a row is left as it
        // is, and so is the single wide control below.
        QTest::newRow("a row designed past the edge stays")
            << std::vector<RowItem>{{94, 40, false}, {138, 56, false}} << 192 << std::vector<int>{94, 138};
        QTest::newRow("one control") << std::vector<RowItem>{{12, 500, true}} << 100 << std::vector<int>{12};
        QTest::newRow("empty row") << std::vector<RowItem>{} << 100 << std::vector<int>{};
    }
    void placeRow()
    {
        QFETCH(std::vector<RowItem>, row);
        QFETCH(int, right);
        QFETCH(std::vector<int>, places);
        QCOMPARE(PlaceRow(row, right), places);
    }
};

QTEST_MAIN(LayoutTest)
#include "platform_layout.moc"
