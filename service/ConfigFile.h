#pragma once
// The line layout of a configuration file "*.ixo", free of the window: 44 fixed lines
// (section titles, parameters, two reserved lines, calibration values), the point list
// of axis 1, the title "Extended calibration axis 2", the point list of axis 2 and "EOF".
// A point list is three lines per point (point number, bearing, ADC value) and ends at
// the first line that begins with a capital "E".
#include "TextFile.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

namespace configfile {

inline constexpr int FixedLineCount = 44;
// The tables hold the points 1 to 36; nothing outside them is read or written.
inline constexpr int MaxPoint = 36;

// A saved file has at most 46 + 3 x 72 = 262 lines, none longer than its longest title
// (27 characters) or a label text the window shows. 64 KByte and 64 characters a line
// leave room for hand-made files and refuse at once what no such file holds.
inline constexpr vcl::TextLimits Limits{64 * 1024, 64};

enum class LineKind {
    Title,       // written as its title, skipped on reading
    Parameter,   // a parameter's list entry or field value, a whole number
    Reserved,    // written as "0", skipped on reading
    Calibration, // a calibration value's label text, verbatim
};
struct FixedLine {
    LineKind kind;
    int number;        // parameter 0..21 or calibration value 0..13; unused otherwise
    const char *title; // Title lines only
};
// Line n (1 to 44) is Layout()[n - 1].
const std::array<FixedLine, FixedLineCount> &Layout();

// Tables of the calibration data: 14 and 15 (ADC values and bearings) for axis 1,
// 16 and 17 for axis 2.
inline int AdcTable(int axis) { return axis == 1 ? 14 : 16; }
inline int BearingTable(int axis) { return axis == 1 ? 15 : 17; }

// Where a save takes its values from.
struct SaveSource {
    std::function<int(int parameter)> parameter;      // list entry (-1: none) or field value
    std::function<QString(int value)> calibration;    // label text of calibration value 0..13
    std::function<int(int axis)> pointCount;          // may throw, as a conversion does
    std::function<int(int table, int point)> tableEntry; // point 1..36
};
// All lines of the file, in order, without line ends. The point count of axis 1 is taken
// after the 44 fixed lines, that of axis 2 after the axis-1 list; a count of 0 or less
// writes no point, one above 36 writes points 1 to 36.
QStringList ComposeFile(const SaveSource &source);

// Where a load puts what it reads; each value is handed over as soon as its line is read.
struct LoadTarget {
    std::function<void(int parameter, int value)> parameter;
    std::function<void(int value, const QString &text)> calibration;
    std::function<void(int table, int point, int value)> tableEntry; // point 1..36 only
};
// Reads the file line by line through readLine (which gives empty lines past the end)
// up to and including "EOF"'s place. A number line that is not a whole number throws the
// conversion error; what was handed over before stays. A point number outside 1 to 36
// has its bearing and ADC lines read and checked like any other, and is not stored.
void ReadFile(const std::function<QString()> &readLine, const LoadTarget &target);

// The whole numbers a line may hold: what the value's place in the controller's record
// carries, so that a value goes out as the file holds it. That is every value the program
// itself can show and save: a list's entries and -1 (no selection), a parameter's 16 bits
// (signed for offsets and end stops), a calibration value's or ADC value's 16 bits
// unsigned, a bearing's 16 bits either way. The rate list's line is not bounded here: a
// line with no entry of its own fails the rate's conversion before the switch.
struct Range {
    int min;
    int max;
    bool holds(int value) const { return value >= min && value <= max; }
};
Range ParameterRange(int parameter);
Range TableEntryRange(int table);
inline constexpr Range CalibrationRange{0, 0xFFFF}; // a calibration label that holds a number

// A whole number in decimal, optionally signed, too large for 32 bits: outside every
// range above, however many digits it has.
bool IsNumberBeyondInt(const QString &line);

// The first line that a load refuses before it takes anything, or nothing: a line longer
// than Limits allow, or a number, read as ReadFile reads it, outside its range (one too
// large for 32 bits too, except on the rate list's line). A line that is not a whole
// number ends the check there (ReadFile refuses it), and a calibration line that is no
// number is the label text it always was.
std::optional<QString> FirstRefusedLine(const QStringList &lines);

} // namespace configfile
