/*
 * Writes and parses the configuration file from one table, kLayout, which both ComposeFile and
 * ReadFile walk line by line, so a saved file reads back in step. After the fixed lines come the
 * two point lists, through the SaveSource and LoadTarget callbacks. FirstRefusedLine runs ReadFile
 * itself with a checking LoadTarget that throws at the first value out of range, so the check
 * reads every line exactly as a load would.
 */
#include "ConfigFile.h"

#include "Exceptions.h"
#include "SysUtils.h"

#include <algorithm>
#include <climits>

namespace configfile {

namespace {
// Shorthands for kLayout entries; number and title stay 0 or null where the kind does not use
// them.
constexpr FixedLine title(const char *text) { return {LineKind::Title, 0, text}; }
constexpr FixedLine parameter(int k) { return {LineKind::Parameter, k, nullptr}; }
constexpr FixedLine reserved() { return {LineKind::Reserved, 0, nullptr}; }
constexpr FixedLine calibration(int i) { return {LineKind::Calibration, i, nullptr}; }

// The parameter lines follow the window, not the parameter numbers.
constexpr std::array<FixedLine, FixedLineCount> kLayout = {
    title("General configuration"), parameter(1), parameter(0),
    title("Configuration axis 1"), parameter(4), parameter(7), parameter(9), parameter(8), parameter(11),
    parameter(10),
    title("Configuration axis 2"), parameter(14), parameter(17), parameter(19), parameter(18), parameter(21),
    parameter(20),
    title("Configuration AUX 1"), parameter(2), parameter(3), parameter(5), reserved(),
    title("Configuration AUX 2"), parameter(12), parameter(13), parameter(15), reserved(),
    title("Calibration axis 1"), calibration(0), calibration(1), calibration(2), calibration(3),
    calibration(4), calibration(5), calibration(6),
    title("Calibration axis 2"), calibration(7), calibration(8), calibration(9), calibration(10),
    calibration(11), calibration(12), calibration(13),
    title("Extended calibration axis 1"),
};

const QString kAxis2Title = QStringLiteral("Extended calibration axis 2");
const QString kEndMark = QStringLiteral("EOF");

// A count of 0 or below writes no point, and a count above 36 stops at point 36; pointCount is
// asked once per axis.
void appendPoints(QStringList &lines, const SaveSource &source, int axis)
{
    const int count = std::min(source.pointCount(axis), MaxPoint);
    for (int p = 1; p <= count; ++p) {
        lines << vcl::IntToStr(p);
        lines << vcl::IntToStr(source.tableEntry(BearingTable(axis), p));
        lines << vcl::IntToStr(source.tableEntry(AdcTable(axis), p));
    }
}

// Reads three-line points until a line starts with 'E': the axis-2 title ends the axis-1 list, and
// "EOF" ends the axis-2 list.
void readPoints(const std::function<QString()> &readLine, const LoadTarget &target, int axis)
{
    for (;;) {
        const QString line = readLine();
        if (line.startsWith(u'E'))
            return;
        const int p = vcl::StrToInt(line);
        // A point number out of range still has its bearing and ADC lines read, so the three-line
        // rhythm holds; point 37, for instance, is read and dropped.
        const bool stored = p >= 1 && p <= MaxPoint;
        const int bearing = vcl::StrToInt(readLine());
        if (stored)
            target.tableEntry(BearingTable(axis), p, bearing);
        const int adc = vcl::StrToInt(readLine());
        if (stored)
            target.tableEntry(AdcTable(axis), p, adc);
    }
}
} // namespace

const std::array<FixedLine, FixedLineCount> &Layout() { return kLayout; }

QStringList ComposeFile(const SaveSource &source)
{
    QStringList lines;
    for (const FixedLine &l : kLayout) {
        switch (l.kind) {
        case LineKind::Title: lines << QString::fromLatin1(l.title); break;
        case LineKind::Parameter: lines << vcl::IntToStr(source.parameter(l.number)); break;
        case LineKind::Reserved: lines << QStringLiteral("0"); break;
        case LineKind::Calibration: lines << source.calibration(l.number); break;
        }
    }
    appendPoints(lines, source, 1);
    lines << kAxis2Title;
    appendPoints(lines, source, 2);
    lines << kEndMark;
    return lines;
}

void ReadFile(const std::function<QString()> &readLine, const LoadTarget &target)
{
    // Every fixed line is read, even one that is skipped, so titles and reserved lines keep the
    // count; their text is never checked.
    for (const FixedLine &l : kLayout) {
        const QString line = readLine();
        switch (l.kind) {
        case LineKind::Title:
        case LineKind::Reserved: break;
        case LineKind::Parameter: target.parameter(l.number, vcl::StrToInt(line)); break;
        case LineKind::Calibration: target.calibration(l.number, line); break;
        }
    }
    readPoints(readLine, target, 1);
    readPoints(readLine, target, 2);
}

Range ParameterRange(int k)
{
    switch (k) {
    // Unbounded here, because the rate list's own conversion refuses a line that has no entry.
    case 1: return {INT_MIN, INT_MAX};    // the rate list: see the header
    case 0: case 2: case 12: return {-1, 3}; // protocol and AUX functions: entries 0-3, -1 none
    case 7: case 8: case 9: case 17: case 18: case 19: return {-0x8000, 0x7FFF}; // offsets, end stops
    default: return {0, 0xFFFF};
    }
}

// Example: -10 passes for table 15 or 17, but the same value in table 14 or 16 is refused.
Range TableEntryRange(int t)
{
    // A bearing below 0, as a hand-made file may hold one, goes out as its 16 bits hold it.
    return t == BearingTable(1) || t == BearingTable(2) ? Range{-0x8000, 0xFFFF} : Range{0, 0xFFFF};
}

bool IsNumberBeyondInt(const QString &line)
{
    // A lone sign or an empty line has no digits and returns false, as does any line with a
    // non-digit, such as "12a".
    qsizetype i = line.startsWith(u'+') || line.startsWith(u'-') ? 1 : 0;
    if (i == line.size())
        return false;
    for (; i < line.size(); ++i)
        if (line[i] < u'0' || line[i] > u'9')
            return false;
    // Only digits remain, so the conversion can fail only by overflow: "99999999999" gives true,
    // and "2147483647" gives false.
    int value = 0;
    return !vcl::TryStrToInt(line, value);
}

std::optional<QString> FirstRefusedLine(const QStringList &lines)
{
    // The length check covers every line before any parsing, so an overlong line anywhere is
    // reported ahead of any range error.
    for (const QString &line : lines)
        if (line.size() > Limits.maxLine)
            return line;

    struct OutOfRange {
        QString text;
    };
    qsizetype next = 0;
    const auto readLine = [&] { return next < lines.size() ? lines[next++] : QString(); };
    // lines[next - 1] is the line just read, because each value is handed over right after its
    // line is read.
    const auto check = [&](Range range, int value) {
        if (!range.holds(value))
            throw OutOfRange{lines[next - 1]};
    };
    LoadTarget checker;
    checker.parameter = [&](int k, int value) { check(ParameterRange(k), value); };
    // A calibration line that is no number is taken as label text; only a digit string too large
    // for int is refused.
    checker.calibration = [&](int, const QString &text) {
        int value = 0;
        if (vcl::TryStrToInt(text, value))
            check(CalibrationRange, value);
        else if (IsNumberBeyondInt(text))
            throw OutOfRange{text};
    };
    checker.tableEntry = [&](int t, int, int value) { check(TableEntryRange(t), value); };
    try {
        ReadFile(readLine, checker);
    } catch (const OutOfRange &refused) {
        return refused.text;
    } catch (const vcl::EConvertError &) {
        // A number too large to convert is outside its range; the rate list's line (line
        // 2) fails its conversion before the switch, as any rate without an entry does.
        const qsizetype failed = next - 1;
        // failed != 1 skips the rate list's line, whose conversion fails for any rate without an
        // entry; any other failed line that is not an oversized number leads to the nullopt below.
        if (failed != 1 && failed >= 0 && failed < lines.size() && IsNumberBeyondInt(lines[failed]))
            return lines[failed];
    }
    return std::nullopt;
}

} // namespace configfile
