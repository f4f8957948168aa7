#pragma once
// The program block's windows: Form1 first (its create handler sends the first
// identification request), then the calibration wizard and the extended calibration.
void CreateForms();
void DestroyForms();
