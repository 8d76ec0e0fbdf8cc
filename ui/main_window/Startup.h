// The window program's start-up: the process-wide settings made right after
// the QApplication exists, and the five windows created once in their order.
#pragma once

#include <memory>

class TForm1;

/// Right after the QApplication is created: "." as the decimal separator of
/// the C library (Qt sets LC_NUMERIC from the environment) and the window
/// font, Tahoma 11 pixels high, for every window.
void PrepareApplication();

/// Creates the five windows in the order main window (whose FormCreate runs
/// the start-up sequence before the others exist), inflow report, flat
/// projection, discretization step advisor, streamline coordinates. All stay
/// hidden; the others belong to the main window.
std::unique_ptr<TForm1> CreateForms();
