// Edited parameters go to the controller when their field is left or their list changes:
// one ParameterSet per edit, no confirmation. The protocol list writes parameter 0 as a
// single ParameterWrite, whose acknowledgement ends there. The parameter table
// (ConfigRecord) says which control is whose parameter and what its edit sends; the
// handlers below are its entries.
//
// The lists accept typed text: it counts once it is complete (Enter, or leaving the list),
// and only when it is one of their items; a text that matches no item sends nothing (it
// would go out as -1). A pick from the drop-down counts at once.
#include "MainWindow.h"

#include "ConfigRecord.h"
#include "Frames.h"

using ConfigRecord::FieldWrite;

void TForm1::connectFieldEdits()
{
    for (const ConfigRecord::Parameter &p : ConfigRecord::Parameters()) {
        if (p.write == FieldWrite::None)
            continue;
        const auto handler = p.handler;
        if (p.edit)
            (this->*p.edit)->OnExit = [this, handler] { (this->*handler)(); };
        else
            (this->*p.list)->OnChange = [this, handler] { (this->*handler)(); };
    }
    // "speed" on the way to "speed reverse" is no choice.
    for (vcl::TComboBox *list : {ComboBox3, ComboBox4, ComboBox5})
        list->ChangeOnCompleteText = true;
}

// Sends what the table says for the parameter of `control`: its edit's value or its list's
// chosen item (none chosen sends nothing), the AUX and protocol lists with the reply
// time-out started.
void TForm1::FieldEdit(const QObject *control)
{
    const ConfigRecord::Parameter *p = ConfigRecord::ParameterOf(*this, control);
    if (!p || p->write == FieldWrite::None)
        return;
    const int value = p->edit ? (this->*p->edit)->AsInteger() : (this->*p->list)->ItemIndex();
    if (p->list && value < 0)
        return;
    const ServiceFrame frame =
        p->write == FieldWrite::TimedWrite ? frames::ParameterWrite(p->k, value) : frames::ParameterSet(p->k, value);
    SendFrame(frame, p->write == FieldWrite::Set ? ReplyTimeout::None : ReplyTimeout::Start);
}

void TForm1::PBNumEdit2Exit() { FieldEdit(PBNumEdit2); }
void TForm1::PBNumEdit5Exit() { FieldEdit(PBNumEdit5); }
void TForm1::PBNumEdit6Exit() { FieldEdit(PBNumEdit6); }
void TForm1::PBNumEdit7Exit() { FieldEdit(PBNumEdit7); }
void TForm1::PBNumEdit8Exit() { FieldEdit(PBNumEdit8); }
void TForm1::PBNumEdit9Exit() { FieldEdit(PBNumEdit9); }
void TForm1::PBNumEdit1Exit() { FieldEdit(PBNumEdit1); }
void TForm1::PBNumEdit3Exit() { FieldEdit(PBNumEdit3); }
void TForm1::PBNumEdit11Exit() { FieldEdit(PBNumEdit11); }
void TForm1::PBNumEdit14Exit() { FieldEdit(PBNumEdit14); }
void TForm1::PBNumEdit15Exit() { FieldEdit(PBNumEdit15); }
void TForm1::PBNumEdit16Exit() { FieldEdit(PBNumEdit16); }
void TForm1::PBNumEdit17Exit() { FieldEdit(PBNumEdit17); }
void TForm1::PBNumEdit18Exit() { FieldEdit(PBNumEdit18); }
void TForm1::PBNumEdit10Exit() { FieldEdit(PBNumEdit10); }
void TForm1::PBNumEdit12Exit() { FieldEdit(PBNumEdit12); }
void TForm1::ComboBox4Change() { FieldEdit(ComboBox4); }
void TForm1::ComboBox5Change() { FieldEdit(ComboBox5); }
void TForm1::ComboBox3Change() { FieldEdit(ComboBox3); }
