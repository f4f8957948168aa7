// The configuration record's controls on the main window.
#include "ConfigRecord.h"

#include "Protocol.h"
#include "SysUtils.h"

#include <algorithm>

namespace ConfigRecord {

bool IsSignedParameter(int k)
{
    return (k >= 7 && k <= 9) || (k >= 17 && k <= 19);
}

bool IsReservedParameter(int k) { return k == 6 || k == 16; }

vcl::TPBNumEdit *ParameterEdit(TForm1 &f, int k)
{
    switch (k) {
    case 3: return f.PBNumEdit1;   // AUX 1 delay
    case 4: return f.PBNumEdit2;   // axis 1 delay before move
    case 5: return f.PBNumEdit3;   // AUX 1 high-speed angle
    case 7: return f.PBNumEdit5;   // axis 1 antenna offset
    case 8: return f.PBNumEdit7;   // axis 1 end stop CW/UP
    case 9: return f.PBNumEdit6;   // axis 1 end stop CCW/DWN
    case 10: return f.PBNumEdit9;  // axis 1 tolerance
    case 11: return f.PBNumEdit8;  // axis 1 overshoot correction
    case 13: return f.PBNumEdit10; // AUX 2 delay
    case 14: return f.PBNumEdit11; // axis 2 delay before move
    case 15: return f.PBNumEdit12; // AUX 2 high-speed angle
    case 17: return f.PBNumEdit14; // axis 2 antenna offset
    case 18: return f.PBNumEdit16; // axis 2 end stop CW/UP
    case 19: return f.PBNumEdit15; // axis 2 end stop CCW/DWN
    case 20: return f.PBNumEdit18; // axis 2 tolerance
    case 21: return f.PBNumEdit17; // axis 2 overshoot correction
    default: return nullptr;
    }
}

vcl::TComboBox *ParameterList(TForm1 &f, int k)
{
    switch (k) {
    case 0: return f.ComboBox3;  // protocol
    case 1: return f.ComboBox6;  // baud rate
    case 2: return f.ComboBox4;  // AUX 1 function
    case 12: return f.ComboBox5; // AUX 2 function
    default: return nullptr;
    }
}

void ShowParameter(TForm1 &f, int k, int wireValue)
{
    const int value = wireValue & 0xFFFF;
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
        list->setItemIndex(LowByte(value)); // outside the items: no selection
        return;
    }
    if (vcl::TPBNumEdit *edit = ParameterEdit(f, k))
        edit->setValue(IsSignedParameter(k) ? SignedWireValue(HighByte(value), LowByte(value)) : value);
}

int ParameterValue(TForm1 &f, int k)
{
    if (vcl::TComboBox *list = ParameterList(f, k))
        return list->ItemIndex();
    if (vcl::TPBNumEdit *edit = ParameterEdit(f, k))
        return edit->AsInteger();
    return 0;
}

QLabel *CalibrationLabel(TForm1 &f, int i)
{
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
    label->setText(vcl::IntToStr(wireValue & 0xFFFF));
    label->adjustSize();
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
    const int count = vcl::StrToInt((t <= 15 ? f.Label16 : f.Label31)->text());
    return std::clamp(count, 0, EcTableEntries);
}

} // namespace ConfigRecord
