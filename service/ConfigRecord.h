#pragma once
// Where the controller's configuration record lives on the main window: the control of
// each parameter, the value label of each calibration value and the count label of each
// table, with the conversions between what a control shows and its wire value.
#include "MainWindow.h"

#include <array>

namespace ConfigRecord {

inline constexpr int ParameterCount = 22;        // parameters 0..21
inline constexpr int CalibrationValueCount = 14; // values 0..13
inline constexpr int FirstTable = 14;            // tables 14..17
inline constexpr int LastTable = 17;

// What leaving a parameter's field, or changing its list, sends.
enum class FieldWrite {
    None,       // nothing: reserved, or the baud-rate list, which changes the rate instead
    Set,        // a ParameterSet of the value
    TimedSet,   // a ParameterSet of the chosen item, with the reply time-out
    TimedWrite, // a ParameterWrite of the chosen item, with the reply time-out (the protocol)
};

// One parameter of the record: its control (a numeric edit or a list, or none), the
// edit's bounds in the window design, how a read reply is taken, what an edit sends and
// the handler that sends it.
struct Parameter {
    int k;
    vcl::TPBNumEdit *TForm1::*edit = nullptr;
    vcl::TComboBox *TForm1::*list = nullptr;
    int minValue = 0, maxValue = 0; // numeric edits only
    bool isSigned = false;          // 0x8000 and above read as negative
    FieldWrite write = FieldWrite::None;
    void (TForm1::*handler)() = nullptr; // the control's exit or change handler
};
// The 22 parameters, row k for parameter k.
const std::array<Parameter, ParameterCount> &Parameters();
// The row of the parameter whose control is `control`, or nullptr.
const Parameter *ParameterOf(const TForm1 &form, const QObject *control);

// Offsets and end stops (7, 8, 9, 17, 18, 19) read 0x8000 and above as negative.
bool IsSignedParameter(int k);
// Reserved parameters (6, 16): no control, written as 0.
bool IsReservedParameter(int k);

// The numeric edit of parameter k, or nullptr (lists, reserved, outside 0..21).
vcl::TPBNumEdit *ParameterEdit(TForm1 &form, int k);
// The list of parameter k (0 protocol, 1 baud rate, 2 and 12 AUX functions), or nullptr.
vcl::TComboBox *ParameterList(TForm1 &form, int k);

// Puts a read reply's value (0..65535) into the control of parameter k, raising no event.
// The baud rate selects its item when one matches and always sets ControllerBaud and
// Label4; reserved and unknown parameters change nothing.
void ShowParameter(TForm1 &form, int k, int wireValue);
// The value written for parameter k: a numeric edit's integer (fraction cut off), a list's
// item index (-1 without a selection), 0 for reserved and unknown parameters.
int ParameterValue(TForm1 &form, int k);

// The value label of calibration value i (0..13), or nullptr.
QLabel *CalibrationLabel(TForm1 &form, int i);
// Shows value i as unsigned decimal text; an antenna type (0, 7) also sets its companion
// label to "AZ" for 0 and "EL" for 1 and leaves it for any other value.
void ShowCalibrationValue(TForm1 &form, int i, int wireValue);
// The number a value label shows; throws the conversion error for a text like "EC".
int CalibrationLabelValue(TForm1 &form, int i);

// The point count of table t (14..17) from its axis' count label (Label16 or Label31),
// limited to 0..36 so that no transfer leaves the table; throws the conversion error when
// the label's text is not an integer.
int PointCount(TForm1 &form, int t);
// Entries 1..36: the only entries a table has.
inline bool IsTableEntry(int e) { return e >= 1 && e <= EcTableEntries; }
inline bool IsTable(int t) { return t >= FirstTable && t <= LastTable; }

} // namespace ConfigRecord
