/*
 * Builds the calibration form; its only shown setup is the window title.
 */
#include "Unit2.h"

TForm2::TForm2() { setWindowTitle(QStringLiteral("Calibration")); }
