// quarnel: the window program. Creates the five windows, shows the main
// window and runs the event loop until the main window closes.
//
// quarnel [--lang ru|en]: the windows speak Russian unless --lang en is given,
// whatever the system's locale; --help prints the options, --version the
// version, both without a display.
#include <QApplication>

#include "ui/main_window/MainWindow.h"
#include "ui/main_window/Startup.h"

using namespace quarnel;

int main(int argc, char* argv[]) {
  // --help, --version, option faults and a missing display are answered
  // before the window system starts.
  if (const std::optional<int> exitCode = AnswerBeforeDisplay(argc, argv)) return *exitCode;
  QApplication app(argc, argv);
  PrepareApplication();
  if (const std::optional<int> exitCode = ApplyStartOptions(QApplication::arguments())) return *exitCode;
  std::unique_ptr<TForm1> Form1 = CreateForms();
  Form1->show();
  return app.exec();
}
