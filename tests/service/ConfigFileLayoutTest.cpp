// The line layout of configuration files "*.ixo" without the window: the fixed lines,
// the point lists and their counts, and where a bad line ends a read.
#include "ConfigFile.h"

#include "Exceptions.h"
#include "SysUtils.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>

namespace {

// A configuration as plain values, for the layout functions.
struct Record {
    std::map<int, int> parameters;
    std::map<int, QString> calibration;
    std::map<std::pair<int, int>, int> entries; // (table, point) -> value
    int count1 = 0, count2 = 0;
};

configfile::SaveSource sourceOf(const Record &r)
{
    return {
        [&r](int k) { return r.parameters.count(k) ? r.parameters.at(k) : 0; },
        [&r](int i) { return r.calibration.count(i) ? r.calibration.at(i) : QString(); },
        [&r](int axis) { return axis == 1 ? r.count1 : r.count2; },
        [&r](int t, int p) { return r.entries.count({t, p}) ? r.entries.at({t, p}) : 0; },
    };
}

// What a load handed over, in order, as "P k v", "C i text" and "T t p v".
struct Recorder {
    QStringList calls;
    configfile::LoadTarget target()
    {
        return {
            [this](int k, int v) { calls << QStringLiteral("P %1 %2").arg(k).arg(v); },
            [this](int i, const QString &t) { calls << QStringLiteral("C %1 %2").arg(i).arg(t); },
            [this](int t, int p, int v) { calls << QStringLiteral("T %1 %2 %3").arg(t).arg(p).arg(v); },
        };
    }
};

// Reads lines as the unchecked text file does: empty lines past the end.
std::function<QString()> linesOf(const QStringList &lines, int *taken = nullptr)
{
    auto pos = std::make_shared<int>(0);
    return [lines, pos, taken] {
        const int i = (*pos)++;
        if (taken)
            *taken = *pos;
        return i < lines.size() ? lines[i] : QString();
    };
}

// 44 fixed lines holding "1" wherever a number goes.
QStringList fixedLines()
{
    Record r;
    QStringList lines = configfile::ComposeFile(sourceOf(r)).mid(0, configfile::FixedLineCount);
    for (int i = 0; i < lines.size(); ++i)
        if (configfile::Layout()[i].kind != configfile::LineKind::Title)
            lines[i] = QStringLiteral("1");
    return lines;
}

int countPrefix(const QStringList &calls, const QString &prefix)
{
    int n = 0;
    for (const QString &c : calls)
        n += c.startsWith(prefix);
    return n;
}
} // namespace

TEST(ConfigFileLayout, FixedLinesFollowTheWindowOrder)
{
    Record r;
    for (int k = 0; k < 22; ++k)
        r.parameters[k] = k == 7 ? -180 : 100 + k;
    r.parameters[2] = -1; // a list without selection
    for (int i = 0; i < 14; ++i)
        r.calibration[i] = QStringLiteral("c%1").arg(i);
    r.calibration[0] = QStringLiteral("Type"); // a label's text, not a number
    const QStringList lines = configfile::ComposeFile(sourceOf(r));
    const QStringList expected = {
        "General configuration", "101", "100",
        "Configuration axis 1", "104", "-180", "109", "108", "111", "110",
        "Configuration axis 2", "114", "117", "119", "118", "121", "120",
        "Configuration AUX 1", "-1", "103", "105", "0",
        "Configuration AUX 2", "112", "113", "115", "0",
        "Calibration axis 1", "Type", "c1", "c2", "c3", "c4", "c5", "c6",
        "Calibration axis 2", "c7", "c8", "c9", "c10", "c11", "c12", "c13",
        "Extended calibration axis 1", "Extended calibration axis 2", "EOF"};
    EXPECT_EQ(lines, expected);

    // Read back, every value goes where it came from; titles and reserved lines are not
    // looked at.
    Recorder rec;
    QStringList odd = lines;
    odd[0] = QStringLiteral("anything");
    odd[21] = QStringLiteral("x");
    configfile::ReadFile(linesOf(odd), rec.target());
    QStringList want;
    for (const configfile::FixedLine &l : configfile::Layout())
        if (l.kind == configfile::LineKind::Parameter)
            want << QStringLiteral("P %1 %2").arg(l.number).arg(r.parameters[l.number]);
        else if (l.kind == configfile::LineKind::Calibration)
            want << QStringLiteral("C %1 %2").arg(l.number).arg(r.calibration[l.number]);
    EXPECT_EQ(rec.calls, want);
}

TEST(ConfigFileLayout, PointListsAndTheirCounts)
{
    Record r;
    for (int p = 1; p <= 37; ++p) {
        r.entries[{15, p}] = 360 + p; // bearings are written as stored, above 360 too
        r.entries[{14, p}] = 1000 + p;
        r.entries[{17, p}] = -p;
        r.entries[{16, p}] = 2000 + p;
    }
    struct Case {
        int count1, count2, points1, points2;
    };
    for (const Case c : {Case{5, 0, 5, 0}, Case{0, 2, 0, 2}, Case{-3, 1, 0, 1}, Case{40, 37, 36, 36}}) {
        SCOPED_TRACE(QStringLiteral("counts %1 %2").arg(c.count1).arg(c.count2).toStdString());
        r.count1 = c.count1;
        r.count2 = c.count2;
        const QStringList lines = configfile::ComposeFile(sourceOf(r));
        ASSERT_EQ(lines.size(), 46 + 3 * (c.points1 + c.points2));
        const int axis2Title = 44 + 3 * c.points1;
        EXPECT_EQ(lines[axis2Title], "Extended calibration axis 2");
        EXPECT_EQ(lines.last(), "EOF");
        if (c.points1 > 0) {
            EXPECT_EQ(lines.mid(44, 3), QStringList({"1", "361", "1001"}));
        }
        if (c.points2 > 0) {
            EXPECT_EQ(lines.mid(axis2Title + 1, 3), QStringList({"1", "-1", "2001"}));
        }

        Recorder rec;
        configfile::ReadFile(linesOf(lines), rec.target());
        EXPECT_EQ(countPrefix(rec.calls, "T 15 "), c.points1);
        EXPECT_EQ(countPrefix(rec.calls, "T 17 "), c.points2);
        if (c.points1 == 36) {
            EXPECT_TRUE(rec.calls.contains("T 14 36 1036"));
        }
    }

    // A count that is not a number ends the composition with the conversion error.
    configfile::SaveSource bad = sourceOf(r);
    bad.pointCount = [](int) -> int { return vcl::StrToInt(QStringLiteral("EC")); };
    EXPECT_THROW(configfile::ComposeFile(bad), vcl::EConvertError);
}

TEST(ConfigFileLayout, PointsInAnyOrderWithGapsAndOutsideTheTables)
{
    QStringList lines = fixedLines();
    lines << "3" << "30" << "300" // out of order, 2 left out
          << "1" << "10" << "100"
          << "37" << "370" << "3700" // outside the tables: read, not stored
          << "0" << "0" << "0"
          << "-4" << "4" << "40"
          << "36" << "360" << "3600"
          << "Extended calibration axis 2"
          << "2" << "20" << "200"
          << "Ende" // any line beginning with "E" ends a list
          << "after the end";
    Recorder rec;
    int taken = 0;
    configfile::ReadFile(linesOf(lines, &taken), rec.target());
    QStringList tables;
    for (const QString &c : rec.calls)
        if (c.startsWith("T "))
            tables << c;
    EXPECT_EQ(tables, QStringList({"T 15 3 30", "T 14 3 300", "T 15 1 10", "T 14 1 100", "T 15 36 360",
                                   "T 14 36 3600", "T 17 2 20", "T 16 2 200"}));
    EXPECT_EQ(taken, lines.size() - 1); // nothing after the end mark is read
}

TEST(ConfigFileLayout, ABadNumberLineEndsTheReadWhereItStands)
{
    struct Case {
        const char *what;
        std::function<void(QStringList &)> edit;
        int handedOver; // values handed over before the failure
    };
    const int fixedValues = 20 + 14;
    const std::vector<Case> cases = {
        {"baud line empty", [](QStringList &l) { l[1].clear(); }, 0},
        {"fraction in a value line", [](QStringList &l) { l[19] = "1.5"; }, 15},
        {"blank around a number", [](QStringList &l) { l[4] = " 5"; }, 2},
        {"hexadecimal", [](QStringList &l) { l[24] = "$10"; }, 18},
        {"blank line inside a point list",
         [](QStringList &l) { l << "1" << "10" << "100" << "" << "2" << "20" << "200"; }, fixedValues + 2},
        {"end mark right after the axis-1 title",
         [](QStringList &l) { l << "EOF"; }, fixedValues},
        {"file ends inside a point", [](QStringList &l) { l << "1" << "10"; }, fixedValues + 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList lines = fixedLines();
        c.edit(lines);
        Recorder rec;
        EXPECT_THROW(configfile::ReadFile(linesOf(lines), rec.target()), vcl::EConvertError);
        EXPECT_EQ(rec.calls.size(), c.handedOver);
    }
}
