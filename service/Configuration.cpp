// The configuration record and its read and write sequences.
#include "Unit1.h"

#include "Protocol.h"

void TForm1::ParameterReadStep() {}
void TForm1::ParameterAckStep() {}
void TForm1::CalibrationReadStep() {}
void TForm1::CalibrationAckStep() {}
