// Identification, baud hunt, reply time-out, baud change, Default, Read and Test.
#include "Unit1.h"

#include "Protocol.h"

void TForm1::ConnectController() {}
void TForm1::ReadConfiguration() {}
void TForm1::ChangeBaud(int) {}
void TForm1::Timer1Timer() {}
void TForm1::Timer2Timer() {}
void TForm1::VersionReply() {}
void TForm1::DefaultReply() {}
void TForm1::Button2Click() {}
void TForm1::Button3Click() {}
void TForm1::Button10Click() {}
void TForm1::ComboBox6Change() {}
void TForm1::ShowConfigurationGroups(bool) {}
