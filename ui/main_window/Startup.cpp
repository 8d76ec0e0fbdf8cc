#include "ui/main_window/Startup.h"

#include <QApplication>
#include <QGuiApplication>
#include <clocale>
#include <cstdio>
#include <vector>

#include "packaging/Version.h"
#include "ui/info/InfoFonts.h"
#include "ui/lang/Language.h"
#include "ui/main_window/MainWindow.h"

namespace quarnel {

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

namespace {

// The answers that need no window: the fault, the help or the version.
std::optional<int> AnswerOptions(const TStartOptions& options) {
  if (!options.Error.isEmpty()) {
    std::fprintf(stderr, "quarnel: %s\n", options.Error.toUtf8().constData());
    return 2;
  }
  if (options.Help) {
    std::fputs(StartOptionsHelp().toUtf8().constData(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (options.Version) {
    std::printf("quarnel %s\n%s", kVersion, kCitation);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  return std::nullopt;
}

// The arguments as the window reads them once Qt has taken its own options
// out (-platform, -style, -geometry and the rest), found by Qt itself under
// its window system without a display.
QStringList ArgumentsWithoutQtsOwn(int argc, char** argv) {
  std::vector<QByteArray> copies;
  for (int i = 0; i < argc; ++i) copies.emplace_back(argv[i]);
  copies.emplace_back("-platform");
  copies.emplace_back("offscreen");
  std::vector<char*> pointers;
  for (QByteArray& c : copies) pointers.push_back(c.data());
  pointers.push_back(nullptr);
  int count = static_cast<int>(copies.size());
  // Its warnings (no runtime folder, fonts) concern a window system that is
  // never shown.
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  QStringList arguments;
  {
    const QGuiApplication probe(count, pointers.data());
    arguments = QGuiApplication::arguments();
  }
  qInstallMessageHandler(previous);
  return arguments;
}

}  // namespace

std::optional<int> AnswerBeforeDisplay(int argc, char** argv) {
  QStringList arguments;
  bool platformGiven = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
  for (int i = 0; i < argc; ++i) {
    arguments << QString::fromLocal8Bit(argv[i]);
    const QString& a = arguments.back();
    if (a == QLatin1String("-platform") || a.startsWith(QLatin1String("-platform="))) platformGiven = true;
  }
  // Qt's options are still among the arguments here: only ours are read.
  if (const std::optional<int> answer = AnswerOptions(ParseStartOptions(arguments))) return answer;
  // The default window system (X11) cannot start without a display, and
  // would end the program with an abort.
  if (!platformGiven && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    // An unknown option is still answered as such (exit status 2): Qt takes
    // its own options out of the arguments, under a window system that needs
    // no display, and what is left is read as the window will read it.
    if (const std::optional<int> answer = AnswerOptions(ParseStartOptions(ArgumentsWithoutQtsOwn(argc, argv), true)))
      return answer;
    std::fputs(
        "quarnel: нет дисплея для окон (переменная DISPLAY не задана) / no display to open the windows on "
        "(DISPLAY is not set); run it in a graphical session or under xvfb-run\n",
        stderr);
    return 1;
  }
  return std::nullopt;
}

std::optional<int> ApplyStartOptions(const QStringList& arguments) {
  // Qt has taken its own options by now: what else begins with "-" is
  // nobody's.
  const TStartOptions options = ParseStartOptions(arguments, true);
  if (const std::optional<int> answer = AnswerOptions(options)) return answer;
  // Russian unless asked otherwise: the texts are written in it, and the
  // system's locale is not asked.
  if (!SetLanguage(options.Language)) {
    std::fputs("quarnel: перевод на английский не загружается / the English translation cannot be loaded\n", stderr);
    return 2;
  }
  return std::nullopt;
}

}  // namespace quarnel
