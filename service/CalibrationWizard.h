#pragma once
// The calibration wizard: antenna type, clockwise end, counter-clockwise end.
#include "ComboBox.h"
#include "Form.h"
#include "NumEdit.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

// The corrected bearing at maximum while the last step computes and sends it.
extern int CorrectedMaximum;

class TForm2 : public vcl::TForm {
public:
    TForm2();

    // The current step is the visible group; Closed while the wizard is not shown.
    enum class WizardStep { RotatorTypeStep, MaximumValuesStep, MinimumValuesStep, Closed };
    WizardStep Step() const;

    // The axis the wizard calibrates, 1 or 2: set by the opening button and kept here, so
    // that a read sequence still taking table replies (which moves EcAxis) cannot turn
    // the following steps to the other axis.
    int Axis = 1;

    void FormCreate() override;
    void FormActivate() override;
    void FormClose() override;
    void Button4Click(); // OK of RotatorTypeStep
    void Button2Click(); // OK of MaximumValuesStep
    void Button3Click(); // OK of MinimumValuesStep
    void Button1Click(); // "Exit"

    QFrame *Panel1;
    QPushButton *Button1;
    QGroupBox *GroupBox1, *GroupBox2, *GroupBox3;
    QLabel *Label6, *Label1; // RotatorTypeStep
    vcl::TComboBox *ComboBox1;
    QPushButton *Button4;
    QLabel *Label2, *Label3; // MaximumValuesStep
    vcl::TPBNumEdit *PBNumEdit1;
    QPushButton *Button2;
    QLabel *Label4, *Label5; // MinimumValuesStep
    vcl::TPBNumEdit *PBNumEdit2;
    QPushButton *Button3;

private:
    void showStep(QGroupBox *group);
    void backToMainWindow();
};
