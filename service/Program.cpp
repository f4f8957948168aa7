/*
 * Creates the three windows in order, each built and then given its Create call, and tears them
 * down in reverse: each non-null window's Destroy before any delete, then the pointers are
 * cleared.
 */
#include "Program.h"

#include "MainWindow.h"
#include "CalibrationWizard.h"
#include "ExtendedCalibration.h"

void CreateForms()
{
    Form1 = new TForm1;
    Form1->Create();
    Form2 = new TForm2;
    Form2->Create();
    Form4 = new TForm4;
    Form4->Create();
}

void DestroyForms()
{
    for (vcl::TForm *form : std::initializer_list<vcl::TForm *>{Form4, Form2, Form1})
        if (form)
            form->Destroy();
    delete Form4;
    delete Form2;
    delete Form1;
    Form4 = nullptr;
    Form2 = nullptr;
    Form1 = nullptr;
}
