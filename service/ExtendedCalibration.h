#pragma once
// The extended calibration: one target bearing at a time, captured on OK.
#include "Form.h"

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

    QFrame *Panel1;
    QPushButton *Button1;
    QGroupBox *GroupBox1;
    QLabel *Label1, *Label2, *Label3;
    QPushButton *Button2;
    QPlainTextEdit *Memo1;

private:
    QLabel *antennaTypeLabel() const;
    void showPointTitle();
    void backToMainWindow();
};
