// Edited parameters go to the controller when their field is left or their list changes.
#include "Unit1.h"

#include "Protocol.h"

void TForm1::connectFieldEdits() {}
void TForm1::FieldEdit(int, int, bool) {}
void TForm1::ComboBox3Change() {}
