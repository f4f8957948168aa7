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
#include "Protocol.h"

using namespace ConfigRecord;

namespace {
constexpr int Q = 0x51, Y = 0x59, CR = 0x0D;
constexpr int Read = 0, Write = 1;

// Sends what is in TxFrame, with the reply time-out started just before when timed.
void Send(TForm1 &f, bool timed)
{
    if (timed)
        f.Timer1->setEnabled(true);
    f.SendFrame(TxLength);
}

void ParameterFrame(int k, int operation, int value)
{
    FillFrame({Q, k, operation, HighByte(value), LowByte(value), CR});
    TxLength = 6;
}

void CalibrationValueFrame(int i, int operation, int value)
{
    FillFrame({Y, i, operation, HighByte(value), LowByte(value), 0, 0, CR});
    TxLength = 8;
}

void TableFrame(int t, int operation, int entry, int value)
{
    FillFrame({Y, t, operation, HighByte(entry), LowByte(entry), HighByte(value), LowByte(value), CR});
    TxLength = 8;
}

int ReplyIndex() { return RxFrame[1]; }
int ReplyValue() { return WireValue(RxFrame[3], RxFrame[4]); }      // value, or a table entry number
int ReplyTableValue() { return WireValue(RxFrame[5], RxFrame[6]); } // a table entry's value

// Shown again at every reply of table 17, the last table a read takes.
void ShowConfigurationGroupsAfterRead(TForm1 &f)
{
    f.GroupBox4->setVisible(true);
    f.GroupBox5->setVisible(true);
    f.GroupBox7->setVisible(true);
    if (SingleAxisModel == 0) {
        f.GroupBox6->setVisible(true);
        f.GroupBox8->setVisible(true);
    }
}

int AxisOfTable(int t) { return t <= 15 ? 1 : 2; }
} // namespace

// ReadSequence: parameters 0..21, values 0..13, then the tables 14..17.

void TForm1::ParameterReadStep()
{
    const int k = ReplyIndex();
    if (k < ParameterCount - 1) {
        ShowParameter(*this, k, ReplyValue());
        ParameterFrame(k + 1, Read, 0);
    } else {
        if (k == ParameterCount - 1)
            ShowParameter(*this, k, ReplyValue());
        CalibrationValueFrame(0, Read, 0);
    }
    Send(*this, true);
}

void TForm1::CalibrationReadStep()
{
    const int i = ReplyIndex();
    if (i < CalibrationValueCount) {
        ShowCalibrationValue(*this, i, ReplyValue());
        if (i < CalibrationValueCount - 1) {
            CalibrationValueFrame(i + 1, Read, 0);
            Send(*this, true);
        } else {
            // The table requests are not timed.
            TableFrame(FirstTable, Read, 1, 0);
            Send(*this, false);
        }
        return;
    }
    if (!IsTable(i))
        return;

    const int t = i, e = ReplyValue();
    if (t == LastTable)
        ShowConfigurationGroupsAfterRead(*this);
    if (!IsTableEntry(e))
        return; // not an entry of the table: nothing to file, the read ends here
    EcIndex = e;
    EcAxis = AxisOfTable(t);
    EcCount = PointCount(*this, t);
    CalibrationTable(t)[e] = ReplyTableValue();
    // The reply's entry number, not the one asked for, decides what comes next.
    if (e < EcCount) {
        EcIndex = e + 1;
        TableFrame(t, Read, EcIndex, 0);
        Send(*this, false);
    } else {
        EcIndex = 1;
        if (t < LastTable) {
            TableFrame(t + 1, Read, 1, 0);
            Send(*this, false);
        }
    }
}

// WriteSequence: from the parameter its starter wrote up to 21, values 0..13, then the
// tables 14..17. The protocol's write (parameter 0) stands alone.

void TForm1::ParameterAckStep()
{
    const int k = ReplyIndex();
    if (k == 0)
        return;
    if (k < ParameterCount - 1) {
        ParameterFrame(k + 1, Write, ParameterValue(*this, k + 1));
    } else {
        const int value = CalibrationLabelValue(*this, 0);
        CalibrationValueFrame(0, Write, value);
    }
    Send(*this, true);
}

void TForm1::CalibrationAckStep()
{
    const int i = ReplyIndex();
    if (i < CalibrationValueCount - 1) {
        const int value = CalibrationLabelValue(*this, i + 1);
        CalibrationValueFrame(i + 1, Write, value);
        Send(*this, true);
        return;
    }
    if (i == CalibrationValueCount - 1) {
        EcIndex = 1;
        TableFrame(FirstTable, Write, 1, CalibrationTable(FirstTable)[1]);
        Send(*this, true);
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
        TableFrame(t, Write, EcIndex, CalibrationTable(t)[EcIndex]);
        Send(*this, true);
    } else if (t < LastTable) {
        EcIndex = 1;
        TableFrame(t + 1, Write, 1, CalibrationTable(t + 1)[1]);
        Send(*this, true);
    }
}
