// Edited parameters go to the controller when their field is left or their list changes:
// one ParameterSet per edit, no confirmation. The protocol list writes parameter 0 as a
// single ParameterWrite, whose acknowledgement ends there.
//
// The lists accept typed text: it counts once it is complete (Enter, or leaving the list),
// and only when it is one of their items; a text that matches no item sends nothing (it
// would go out as -1). A pick from the drop-down counts at once.
#include "MainWindow.h"

#include "Frames.h"

void TForm1::connectFieldEdits()
{
    const std::pair<vcl::TPBNumEdit *, void (TForm1::*)()> exits[] = {
        {PBNumEdit1, &TForm1::PBNumEdit1Exit},   {PBNumEdit2, &TForm1::PBNumEdit2Exit},
        {PBNumEdit3, &TForm1::PBNumEdit3Exit},   {PBNumEdit5, &TForm1::PBNumEdit5Exit},
        {PBNumEdit6, &TForm1::PBNumEdit6Exit},   {PBNumEdit7, &TForm1::PBNumEdit7Exit},
        {PBNumEdit8, &TForm1::PBNumEdit8Exit},   {PBNumEdit9, &TForm1::PBNumEdit9Exit},
        {PBNumEdit10, &TForm1::PBNumEdit10Exit}, {PBNumEdit11, &TForm1::PBNumEdit11Exit},
        {PBNumEdit12, &TForm1::PBNumEdit12Exit}, {PBNumEdit14, &TForm1::PBNumEdit14Exit},
        {PBNumEdit15, &TForm1::PBNumEdit15Exit}, {PBNumEdit16, &TForm1::PBNumEdit16Exit},
        {PBNumEdit17, &TForm1::PBNumEdit17Exit}, {PBNumEdit18, &TForm1::PBNumEdit18Exit},
    };
    for (const auto &[edit, handler] : exits)
        edit->OnExit = [this, handler = handler] { (this->*handler)(); };
    ComboBox4->OnChange = [this] { ComboBox4Change(); };
    ComboBox5->OnChange = [this] { ComboBox5Change(); };
    // "speed" on the way to "speed reverse" is no choice.
    for (vcl::TComboBox *list : {ComboBox3, ComboBox4, ComboBox5})
        list->ChangeOnCompleteText = true;
}

// ParameterSet of parameter k with value; the AUX lists time their reply.
void TForm1::FieldEdit(int parameter, int value, bool timed)
{
    const int length = PutFrame(frames::ParameterSet(parameter, value));
    if (timed)
        Timer1->setEnabled(true);
    TxLength = length;
    SendFrame(TxLength);
}

void TForm1::PBNumEdit2Exit() { FieldEdit(4, PBNumEdit2->AsInteger(), false); }   // axis 1 delay before move
void TForm1::PBNumEdit5Exit() { FieldEdit(7, PBNumEdit5->AsInteger(), false); }   // axis 1 antenna offset
void TForm1::PBNumEdit6Exit() { FieldEdit(9, PBNumEdit6->AsInteger(), false); }   // axis 1 end stop CCW/DWN
void TForm1::PBNumEdit7Exit() { FieldEdit(8, PBNumEdit7->AsInteger(), false); }   // axis 1 end stop CW/UP
void TForm1::PBNumEdit8Exit() { FieldEdit(11, PBNumEdit8->AsInteger(), false); }  // axis 1 overshoot correction
void TForm1::PBNumEdit9Exit() { FieldEdit(10, PBNumEdit9->AsInteger(), false); }  // axis 1 tolerance
void TForm1::PBNumEdit1Exit() { FieldEdit(3, PBNumEdit1->AsInteger(), false); }   // AUX 1 delay
void TForm1::PBNumEdit3Exit() { FieldEdit(5, PBNumEdit3->AsInteger(), false); }   // AUX 1 high-speed angle
void TForm1::PBNumEdit11Exit() { FieldEdit(14, PBNumEdit11->AsInteger(), false); } // axis 2 delay before move
void TForm1::PBNumEdit14Exit() { FieldEdit(17, PBNumEdit14->AsInteger(), false); } // axis 2 antenna offset
void TForm1::PBNumEdit15Exit() { FieldEdit(19, PBNumEdit15->AsInteger(), false); } // axis 2 end stop CCW/DWN
void TForm1::PBNumEdit16Exit() { FieldEdit(18, PBNumEdit16->AsInteger(), false); } // axis 2 end stop CW/UP
void TForm1::PBNumEdit17Exit() { FieldEdit(21, PBNumEdit17->AsInteger(), false); } // axis 2 overshoot correction
void TForm1::PBNumEdit18Exit() { FieldEdit(20, PBNumEdit18->AsInteger(), false); } // axis 2 tolerance
void TForm1::PBNumEdit10Exit() { FieldEdit(13, PBNumEdit10->AsInteger(), false); } // AUX 2 delay
void TForm1::PBNumEdit12Exit() { FieldEdit(15, PBNumEdit12->AsInteger(), false); } // AUX 2 high-speed angle

void TForm1::ComboBox4Change()
{
    if (ComboBox4->ItemIndex() >= 0)
        FieldEdit(2, ComboBox4->ItemIndex(), true);
}

void TForm1::ComboBox5Change()
{
    if (ComboBox5->ItemIndex() >= 0)
        FieldEdit(12, ComboBox5->ItemIndex(), true);
}

void TForm1::ComboBox3Change()
{
    const int protocol = ComboBox3->ItemIndex();
    if (protocol < 0)
        return;
    const int length = PutFrame(frames::ParameterWrite(0, protocol));
    Timer1->setEnabled(true);
    TxLength = length;
    SendFrame(TxLength);
}
