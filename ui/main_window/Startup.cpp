#include "Startup.h"

#include <QApplication>
#include <clocale>
#include <cstdio>

#include "InfoFonts.h"
#include "Language.h"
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

std::optional<int> ApplyStartOptions(const QStringList& arguments) {
  const TStartOptions options = ParseStartOptions(arguments);
  if (!options.Error.isEmpty()) {
    std::fprintf(stderr, "quarnel: %s\n", options.Error.toUtf8().constData());
    return 2;
  }
  if (options.Help) {
    std::fputs(StartOptionsHelp().toUtf8().constData(), stdout);
    return 0;
  }
  // Russian unless asked otherwise: the texts are written in it, and the
  // system's locale is not asked.
  if (!SetLanguage(options.Language)) {
    std::fputs("quarnel: перевод на английский не загружается / the English translation cannot be loaded\n", stderr);
    return 2;
  }
  return std::nullopt;
}
