#include "Startup.h"

#include <QApplication>
#include <clocale>

#include "InfoFonts.h"
#include "MainWindow.h"

void PrepareApplication() {
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setFont(WindowFont());
}

std::unique_ptr<TForm1> CreateForms() {
  // MainFormOnTaskBar: only the main window has a task-bar entry; the other
  // four windows are dialogs owned by it. Form1 comes first, and its
  // creation runs FormCreate before the others exist.
  auto form1 = std::make_unique<TForm1>();
  form1->CreateInfoWindows();
  return form1;
}
