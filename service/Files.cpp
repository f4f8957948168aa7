// Configuration files "*.ixo": Save and Load.
#include "Unit1.h"

void TForm1::Button5Click() {}
void TForm1::Button6Click() {}
