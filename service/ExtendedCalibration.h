#pragma once
// The extended calibration: one target bearing at a time, captured on OK.
#include "Form.h"
#include "Timer.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

class TForm4 : public vcl::TForm {
public:
    TForm4();

    // The run's axis, point count and current point. The window works from these copies
    // and writes them through to EcAxis, EcCount and EcIndex, so that a read sequence
    // still taking table replies (which moves the shared cursor) cannot change the axis,
    // the count or the point of the next OK. The main window's "Extended" buttons set
    // Axis and Count; every activation sets Index to 1.
    int Axis = 1;
    int Count = 0;
    int Index = 1;

    void FormCreate() override;
    void FormActivate() override;
    void FormClose() override;
    void Button2Click(); // "OK"
    void Button1Click(); // "Exit"
    void Timer1Timer();  // the tables read back once the last capture is answered

    QFrame *Panel1;
    QPushButton *Button1;
    QGroupBox *GroupBox1;
    QLabel *Label1, *Label2, *Label3;
    QPushButton *Button2;
    QPlainTextEdit *Memo1;
    // Holds the reading back of the tables until the reply to the last capture has been
    // taken: the intake takes a reply only while it is the only one waiting, so two
    // requests sent back to back could leave both replies, and every later one, untaken.
    vcl::TTimer *Timer1;
    int ReadBackTable = 0; // the ADC table of the run's axis, 14 or 16
    int ReadBackTicks = 0;

private:
    QLabel *antennaTypeLabel() const;
    void showPointTitle();
    void backToMainWindow();
};
