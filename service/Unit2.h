#pragma once
// The calibration wizard: antenna type, clockwise end, counter-clockwise end.
#include "Form.h"

class TForm2 : public vcl::TForm {
public:
    TForm2();
};
