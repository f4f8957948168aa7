// The main window's calibration buttons: the wizard, the extended calibration and the
// table listing.
#include "CalibrationMath.h"
#include "SysUtils.h"
#include "MainWindow.h"
#include "CalibrationWizard.h"
#include "ExtendedCalibration.h"

#include <algorithm>

namespace {
// The calibration labels of one axis, as the extended calibration reads them.
struct AxisLabels {
    QLabel *antennaType, *adcMax, *bearingMin, *bearingMax, *count;
};

AxisLabels labelsOf(const TForm1 &w, int axis)
{
    if (axis == 2)
        return {w.Label21, w.Label26, w.Label28, w.Label29, w.Label31};
    return {w.Label6, w.Label11, w.Label13, w.Label14, w.Label16};
}

void openWizard(TForm1 &w, int axis)
{
    EcAxis = axis;
    Form2->Axis = axis;
    Form2->show();
    w.hide();
}
} // namespace

void TForm1::Button8Click() { openWizard(*this, 1); }
void TForm1::Button9Click() { openWizard(*this, 2); }
void TForm1::Button12Click() { BuildEcPointList(1); }
void TForm1::Button13Click() { BuildEcPointList(2); }
void TForm1::Button16Click() { ShowCalibrationTable(1); }
void TForm1::Button17Click() { ShowCalibrationTable(2); }

void TForm1::BuildEcPointList(int axis)
{
    EcCount = 0;
    EcAxis = axis;
    const AxisLabels l = labelsOf(*this, axis);
    if (l.adcMax->text() == QLatin1String("1023")) {
        // The sensor saturates at the clockwise end: the points would not be told apart.
        vcl::ShowErrorBox(LanguageTexts[45]);
        return;
    }
    Form4->Memo1->clear();
    const int bearingMin = vcl::StrToInt(l.bearingMin->text());
    const int bearingMax = vcl::StrToInt(l.bearingMax->text());
    const QString type = l.antennaType->text();
    const std::optional<int> step =
        type == QLatin1String("0") ? EcStepFor(0) : type == QLatin1String("1") ? EcStepFor(1) : std::nullopt;
    if (!step) {
        // No step for this antenna type: no list, and the window stays closed.
        vcl::ShowErrorBox(InvalidEntryText(type));
        return;
    }
    const std::vector<int> points = EcPointWalk(*step, bearingMin, bearingMax);
    EcPointList.fill(0);
    for (const int bearing : points) {
        ++EcCount;
        EcPointList[size_t(EcCount)] = bearing;
        Form4->Memo1->appendPlainText(vcl::IntToStr(EcCount) + u' ' + vcl::IntToStr(bearing));
    }
    l.count->setText(vcl::IntToStr(EcCount));
    Form4->Axis = axis;
    Form4->Count = EcCount;
    Form4->show();
    hide();
}

void TForm1::ShowCalibrationTable(int axis)
{
    if (Memo2->isHidden()) {
        Memo2->show();
        AutoSize();
    }
    Memo2->clear();
    const AxisLabels l = labelsOf(*this, axis);
    EcCount = vcl::StrToInt(l.count->text());
    const EcTable &adc = CalibrationTable(EcAdcTableOf(axis));
    const EcTable &bearings = CalibrationTable(EcAdcTableOf(axis) + 1);
    // Entry 1 is listed even for a count of 0; the tables end at their 36th entry.
    const int last = std::clamp(EcCount, 1, EcTableEntries);
    for (int i = 1; i <= last; ++i)
        Memo2->appendPlainText(vcl::IntToStr(FoldForTableListing(bearings[size_t(i)])) + QChar(0x00B0) + u' '
                               + vcl::IntToStr(adc[size_t(i)]));
}
