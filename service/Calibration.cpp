// The main window's calibration buttons: the wizard, the extended calibration and the
// table listing.
#include "Unit1.h"

void TForm1::Button8Click() {}
void TForm1::Button9Click() {}
void TForm1::Button12Click() {}
void TForm1::Button13Click() {}
void TForm1::Button16Click() {}
void TForm1::Button17Click() {}
void TForm1::BuildEcPointList(int) {}
void TForm1::ShowCalibrationTable(int) {}
