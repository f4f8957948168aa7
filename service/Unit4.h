#pragma once
// The extended calibration: one target bearing at a time, captured on OK.
#include "Form.h"

class TForm4 : public vcl::TForm {
public:
    TForm4();
};
