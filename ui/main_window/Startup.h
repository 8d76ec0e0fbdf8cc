// The window program's start-up: the process-wide settings made right after
// the QApplication exists, and the five windows created once in their order.
#pragma once

#include <QStringList>
#include <memory>
#include <optional>

namespace quarnel {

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

/// Before the QApplication exists (whose window system needs a display):
/// --help and --version are answered, a fault of the program's own options
/// is reported (exit code 2), and a missing display is reported with exit
/// code 1 instead of the window system's abort. A value when the program is
/// to end at once with that exit code.
std::optional<int> AnswerBeforeDisplay(int argc, char** argv);

/// The program's own options (--lang ru|en, --help) read from the arguments
/// left after QApplication took its own: sets the language, or prints the
/// help (stdout) or the fault (stderr). A value when the program is to end
/// at once with that exit code: 0 after --help or --version, 2 for a language
/// it does not know or an option nobody takes.
std::optional<int> ApplyStartOptions(const QStringList& arguments);

}  // namespace quarnel
