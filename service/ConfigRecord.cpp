// The configuration record's controls on the main window.
#include "ConfigRecord.h"

#include "Protocol.h"
#include "SysUtils.h"

#include <algorithm>

namespace ConfigRecord {

namespace {
using E = TForm1;
// Short aliases keep each table row on one line: E names the form type in member pointers such as
// &E::ComboBox3, and the three FieldWrite values drop their enum prefix.
constexpr FieldWrite Set = FieldWrite::Set, TimedSet = FieldWrite::TimedSet, TimedWrite = FieldWrite::TimedWrite;
} // namespace

const std::array<Parameter, ParameterCount> &Parameters()
{
    // Built once, on the first call, as a function-local static, so every caller shares one table.
    // Row k sits at index k. Rows 6 and 16 give only their number, so both controls stay null and
    // the write stays None. Row 1 names a list but no write or handler.
    static const std::array<Parameter, ParameterCount> rows = {{
        {0, nullptr, &E::ComboBox3, 0, 0, false, TimedWrite, &E::ComboBox3Change}, // protocol
        {1, nullptr, &E::ComboBox6},                                               // baud rate
        {2, nullptr, &E::ComboBox4, 0, 0, false, TimedSet, &E::ComboBox4Change},   // AUX 1 function
        {3, &E::PBNumEdit1, nullptr, 0, 5000, false, Set, &E::PBNumEdit1Exit},     // AUX 1 delay
        {4, &E::PBNumEdit2, nullptr, 0, 5000, false, Set, &E::PBNumEdit2Exit},     // axis 1 delay before move
        {5, &E::PBNumEdit3, nullptr, 0, 30, false, Set, &E::PBNumEdit3Exit},       // AUX 1 high-speed angle
        {6},                                                                       // reserved
        {7, &E::PBNumEdit5, nullptr, -180, 180, true, Set, &E::PBNumEdit5Exit},    // axis 1 antenna offset
        {8, &E::PBNumEdit7, nullptr, 0, 179, true, Set, &E::PBNumEdit7Exit},       // axis 1 end stop CW/UP
        {9, &E::PBNumEdit6, nullptr, 0, 179, true, Set, &E::PBNumEdit6Exit},       // axis 1 end stop CCW/DWN
        {10, &E::PBNumEdit9, nullptr, 0, 10, false, Set, &E::PBNumEdit9Exit},      // axis 1 tolerance
        {11, &E::PBNumEdit8, nullptr, 0, 10, false, Set, &E::PBNumEdit8Exit},      // axis 1 overshoot correction
        {12, nullptr, &E::ComboBox5, 0, 0, false, TimedSet, &E::ComboBox5Change},  // AUX 2 function
        {13, &E::PBNumEdit10, nullptr, 0, 5000, false, Set, &E::PBNumEdit10Exit},  // AUX 2 delay
        {14, &E::PBNumEdit11, nullptr, 0, 5000, false, Set, &E::PBNumEdit11Exit},  // axis 2 delay before move
        {15, &E::PBNumEdit12, nullptr, 0, 30, false, Set, &E::PBNumEdit12Exit},    // AUX 2 high-speed angle
        {16},                                                                      // reserved
        {17, &E::PBNumEdit14, nullptr, -180, 180, true, Set, &E::PBNumEdit14Exit}, // axis 2 antenna offset
        {18, &E::PBNumEdit16, nullptr, 0, 179, true, Set, &E::PBNumEdit16Exit},    // axis 2 end stop CW/UP
        {19, &E::PBNumEdit15, nullptr, 0, 179, true, Set, &E::PBNumEdit15Exit},    // axis 2 end stop CCW/DWN
        {20, &E::PBNumEdit18, nullptr, 0, 10, false, Set, &E::PBNumEdit18Exit},    // axis 2 tolerance
        {21, &E::PBNumEdit17, nullptr, 0, 10, false, Set, &E::PBNumEdit17Exit},    // axis 2 overshoot correction
    }};
    return rows;
}

// A linear scan of all 22 rows that reads each member pointer on this form and returns the first
// row whose current widget is `control`. A control on no row gives nullptr.
const Parameter *ParameterOf(const TForm1 &f, const QObject *control)
{
    for (const Parameter &p : Parameters())
        if ((p.edit && f.*p.edit == control) || (p.list && f.*p.list == control))
            return &p;
    return nullptr;
}

namespace {
// The single bounds check behind the functions below: any k outside 0..21, such as 22 or -1, gives
// nullptr, which each caller reads as "no such parameter".
const Parameter *row(int k) { return k >= 0 && k < ParameterCount ? &Parameters()[size_t(k)] : nullptr; }
} // namespace

bool IsSignedParameter(int k)
{
    const Parameter *p = row(k);
    return p && p->isSigned;
}

bool IsReservedParameter(int k)
{
    const Parameter *p = row(k);
    // True only for a row that exists but has neither control, so 6 and 16 give true while 22
    // gives false, because it has no row at all.
    return p && !p->edit && !p->list;
}

vcl::TPBNumEdit *ParameterEdit(TForm1 &f, int k)
{
    const Parameter *p = row(k);
    return p && p->edit ? f.*p->edit : nullptr;
}

vcl::TComboBox *ParameterList(TForm1 &f, int k)
{
    const Parameter *p = row(k);
    return p && p->list ? f.*p->list : nullptr;
}

void ShowParameter(TForm1 &f, int k, int wireValue)
{
    // Only the low 16 bits count, so a wire value of -1 is taken as 65535.
    const int value = wireValue & 0xFFFF;
    // The loop does not stop at the first match. A rate that no item shows leaves the current
    // selection as it is.
    if (k == 1) {
        // The item whose number is the rate; any other rate leaves the selection.
        for (int i = 0; i < f.ComboBox6->count(); ++i)
            if (f.ComboBox6->itemText(i).toInt() == value)
                f.ComboBox6->setItemIndex(i);
        ControllerBaud = value;
        f.Label4->setText(vcl::IntToStr(value));
        f.Label4->adjustSize();
        return;
    }
    if (vcl::TComboBox *list = ParameterList(f, k)) {
        // The item index comes from the value's LowByte alone.
        list->setItemIndex(LowByte(value)); // outside the items: no selection
        return;
    }
    // Signed rows rebuild the value from its high and low bytes through SignedWireValue. Unsigned
    // rows take the masked value as it is.
    if (vcl::TPBNumEdit *edit = ParameterEdit(f, k))
        edit->setValue(IsSignedParameter(k) ? SignedWireValue(HighByte(value), LowByte(value)) : value);
}

int ParameterValue(TForm1 &f, int k)
{
    // Lists are checked first, but no table row has both controls, so the order changes no result.
    if (vcl::TComboBox *list = ParameterList(f, k))
        return list->ItemIndex();
    if (vcl::TPBNumEdit *edit = ParameterEdit(f, k))
        return edit->AsInteger();
    return 0;
}

QLabel *CalibrationLabel(TForm1 &f, int i)
{
    // Rebuilt at each call from the form's current label pointers: entries 0..6 belong to axis 1
    // and entries 7..13 to axis 2.
    QLabel *const labels[CalibrationValueCount] = {
        f.Label6,  f.Label8,  f.Label10, f.Label11, f.Label13, f.Label14, f.Label16, // axis 1
        f.Label21, f.Label23, f.Label25, f.Label26, f.Label28, f.Label29, f.Label31, // axis 2
    };
    return i >= 0 && i < CalibrationValueCount ? labels[i] : nullptr;
}

void ShowCalibrationValue(TForm1 &f, int i, int wireValue)
{
    QLabel *label = CalibrationLabel(f, i);
    if (!label)
        return;
    // Masking shows negative wire values as unsigned text. For example, -2 appears as "65534".
    label->setText(vcl::IntToStr(wireValue & 0xFFFF));
    label->adjustSize();
    // Values 0 and 7 are the antenna types of the two axes. The test compares the text just set,
    // and the companion label is resized even when its text is left unchanged.
    if (i == 0 || i == 7) {
        QLabel *companion = i == 0 ? f.Label9 : f.Label24;
        if (label->text() == QLatin1String("0"))
            companion->setText(QStringLiteral("AZ"));
        else if (label->text() == QLatin1String("1"))
            companion->setText(QStringLiteral("EL"));
        companion->adjustSize();
    }
}

int CalibrationLabelValue(TForm1 &f, int i)
{
    QLabel *label = CalibrationLabel(f, i);
    return label ? vcl::StrToInt(label->text()) : 0;
}

int PointCount(TForm1 &f, int t)
{
    // Label16 and Label31 are calibration values 6 and 13. Any t up to 15, including a negative
    // one, reads axis 1's label.
    const int count = vcl::StrToInt((t <= 15 ? f.Label16 : f.Label31)->text());
    // A label showing 50 gives EcTableEntries, and one showing -3 gives 0.
    return std::clamp(count, 0, EcTableEntries);
}

} // namespace ConfigRecord
