// quarnel: the window program. Creates the five windows, shows the main
// window and runs the event loop until the main window closes.
//
// quarnel [--lang ru|en]: the windows speak Russian unless --lang en is given,
// whatever the system's locale; --help prints the options.
#include <QApplication>

#include "MainWindow.h"
#include "Startup.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  PrepareApplication();
  if (const std::optional<int> exitCode = ApplyStartOptions(QApplication::arguments())) return *exitCode;
  std::unique_ptr<TForm1> Form1 = CreateForms();
  Form1->show();
  return app.exec();
}
