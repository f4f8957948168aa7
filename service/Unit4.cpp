/*
 * Builds a form whose only shown setup is its window title, Form4.
 */
#include "Unit4.h"

TForm4::TForm4() { setWindowTitle(QStringLiteral("Form4")); }
