// quarnel: the window program. Creates the five windows, shows the main
// window and runs the event loop until the main window closes.
#include <QApplication>

#include "Startup.h"
#include "MainWindow.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  PrepareApplication();
  std::unique_ptr<TForm1> Form1 = CreateForms();
  Form1->show();
  return app.exec();
}
