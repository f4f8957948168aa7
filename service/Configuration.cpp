// The configuration record and its read and write sequences. Both sequences are driven by
// the controller's replies: each reply files its value, and its step sends the next frame.
// The steps keep no phase of their own; what comes next follows from the reply's letter,
// index and operation, and for the tables from EcIndex and the count labels. Every step
// writes the whole frame it sends, so that another sender's frame in between changes
// nothing.
//
// Tables have the entries 1 to 36 only. A point count outside 0 to 36 is taken as the
// nearer of the two. A read reply whose entry number lies outside 1 to 36 files nothing,
// leaves the transfer cursor as it was and ends the read; a write step whose next entry
// would lie outside 1 to 36 ends the write.
#include "MainWindow.h"

#include "ConfigRecord.h"
#include "Frames.h"
#include "Protocol.h"

using namespace ConfigRecord;

namespace {
int ReplyIndex() { return RxFrame[1]; }
int ReplyValue() { return WireValue(RxFrame[3], RxFrame[4]); }      // value, or a table entry number
int ReplyTableValue() { return WireValue(RxFrame[5], RxFrame[6]); } // a table entry's value

int AxisOfTable(int t) { return t <= 15 ? 1 : 2; }
} // namespace

// ReadSequence: parameters 0..21, values 0..13, then the tables 14..17.

void TForm1::ParameterReadStep()
{
    const int k = ReplyIndex();
    if (k < ParameterCount - 1) {
        ShowParameter(*this, k, ReplyValue());
        SendFrame(frames::ParameterRead(k + 1), ReplyTimeout::Start);
    } else {
        if (k == ParameterCount - 1)
            ShowParameter(*this, k, ReplyValue());
        SendFrame(frames::CalibrationRead(0), ReplyTimeout::Start);
    }
}

void TForm1::CalibrationReadStep()
{
    const int i = ReplyIndex();
    if (i < CalibrationValueCount) {
        ShowCalibrationValue(*this, i, ReplyValue());
        if (i < CalibrationValueCount - 1) {
            SendFrame(frames::CalibrationRead(i + 1), ReplyTimeout::Start);
        } else {
            // The table requests are not timed.
            SendFrame(frames::CalibrationReadEntry(FirstTable, 1));
        }
        return;
    }
    if (!IsTable(i))
        return;

    const int t = i, e = ReplyValue();
    if (t == LastTable) // shown again at every reply of the last table a read takes
        ShowConfigurationGroups(true, SingleAxisModel == 0 ? std::optional(true) : std::nullopt);
    if (!IsTableEntry(e))
        return; // not an entry of the table: nothing to file, the read ends here
    EcIndex = e;
    EcAxis = AxisOfTable(t);
    EcCount = PointCount(*this, t);
    CalibrationTable(t)[e] = ReplyTableValue();
    // The reply's entry number, not the one asked for, decides what comes next.
    if (e < EcCount) {
        EcIndex = e + 1;
        SendFrame(frames::CalibrationReadEntry(t, EcIndex));
    } else {
        EcIndex = 1;
        if (t < LastTable)
            SendFrame(frames::CalibrationReadEntry(t + 1, 1));
    }
}

// WriteSequence: from the parameter its starter wrote up to 21, values 0..13, then the
// tables 14..17. The protocol's write (parameter 0) stands alone.

void TForm1::ParameterAckStep()
{
    const int k = ReplyIndex();
    if (k == 0)
        return;
    if (k < ParameterCount - 1)
        SendFrame(frames::ParameterWrite(k + 1, ParameterValue(*this, k + 1)), ReplyTimeout::Start);
    else
        SendFrame(frames::CalibrationWrite(0, CalibrationLabelValue(*this, 0)), ReplyTimeout::Start);
}

void TForm1::CalibrationAckStep()
{
    const int i = ReplyIndex();
    if (i < CalibrationValueCount - 1) {
        SendFrame(frames::CalibrationWrite(i + 1, CalibrationLabelValue(*this, i + 1)), ReplyTimeout::Start);
        return;
    }
    if (i == CalibrationValueCount - 1) {
        EcIndex = 1;
        SendFrame(frames::CalibrationWriteEntry(FirstTable, 1, CalibrationTable(FirstTable)[1]), ReplyTimeout::Start);
        return;
    }
    if (!IsTable(i))
        return;

    const int t = i;
    EcCount = PointCount(*this, t);
    if (EcIndex < EcCount) {
        const int next = EcIndex + 1;
        if (!IsTableEntry(next))
            return; // a cursor that no write left behind: the write ends
        EcIndex = next;
        SendFrame(frames::CalibrationWriteEntry(t, EcIndex, CalibrationTable(t)[EcIndex]), ReplyTimeout::Start);
    } else if (t < LastTable) {
        EcIndex = 1;
        SendFrame(frames::CalibrationWriteEntry(t + 1, 1, CalibrationTable(t + 1)[1]), ReplyTimeout::Start);
    }
}

void TForm1::StartWriteSequence()
{
    SendFrame(frames::ParameterWrite(2, ComboBox4->ItemIndex()));
}
