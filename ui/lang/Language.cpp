/*
 * Keeps the language in use, swaps Qt's translators to match it, and reads the start options.
 * SetLanguage loads a translator the first time it is needed and reuses it at later switches. The
 * application object owns the translators, so it must exist before a switch. The option parser
 * only reports the language asked for; its caller has to apply it.
 */
#include "ui/lang/Language.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>

namespace quarnel {

namespace {

TLanguage current = TLanguage::Russian;
// Null until the first successful load; kept afterwards even while Russian is in use.
QTranslator* english = nullptr;
/// Qt's own Russian texts (file dialogs, standard buttons) from Debian's
/// qt6-translations-l10n; null when they are not installed, and Qt's texts
/// then stay English.
QTranslator* qtRussian = nullptr;
// Remembers the attempt, not its success, so a missing file is not looked for at every switch to
// Russian.
bool qtRussianTried = false;

// A failed load is not reported: the switch to Russian goes on without Qt's own texts.
void UseQtRussian(QCoreApplication* app, bool use) {
  if (!use) {
    if (qtRussian) QCoreApplication::removeTranslator(qtRussian);
    return;
  }
  if (!qtRussianTried) {
    qtRussianTried = true;
    auto* translator = new QTranslator(app);
    if (translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      qtRussian = translator;
    } else {
      delete translator;
    }
  }
  if (qtRussian) QCoreApplication::installTranslator(qtRussian);
}

}  // namespace

// Spaces around the code and its case do not matter: " EN " gives English, while "en_US" gives
// nothing.
std::optional<TLanguage> LanguageFromCode(const QString& code) {
  const QString c = code.trimmed().toLower();
  if (c == QLatin1String("ru")) return TLanguage::Russian;
  if (c == QLatin1String("en")) return TLanguage::English;
  return std::nullopt;
}

TLanguage CurrentLanguage() { return current; }

// English is loaded before anything is changed, so a failure returns with the translators and the
// current language as they were.
bool SetLanguage(TLanguage language) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  if (language == TLanguage::English) {
    if (!english) {
      auto* translator = new QTranslator(app);
      if (!translator->load(QStringLiteral(":/i18n/quarnel_en.qm"))) {
        delete translator;
        return false;
      }
      english = translator;
    }
    QCoreApplication::installTranslator(english);
  } else if (english) {
    QCoreApplication::removeTranslator(english);
  }
  UseQtRussian(app, language == TLanguage::Russian);
  // Must come before the events are delivered: windows render their texts while handling them, and
  // WindowText asks CurrentLanguage which language to use.
  current = language;
  // Qt posts the change of language; deliver it now, so every window shows
  // the new language as soon as this returns.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
  return true;
}

// Stops at the first error, but keeps what was read before it: "--help --lang xx" sets both Help
// and Error. With several valid --lang options the last one wins.
TStartOptions ParseStartOptions(const QStringList& arguments, bool othersAreErrors) {
  TStartOptions options;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    QString code;
    if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      options.Help = true;
      continue;
    }
    if (a == QLatin1String("--version")) {
      options.Version = true;
      continue;
    }
    if (a == QLatin1String("--lang")) {
      if (i + 1 >= arguments.size()) {
        options.Error = QStringLiteral("--lang: не указан язык (ru или en) / no language given (ru or en)");
        return options;
      }
      // Takes the next argument whatever it looks like, so "--lang --help" reports "--help" as an
      // unknown language.
      code = arguments[++i];
    } else if (a.startsWith(QLatin1String("--lang="))) {
      // Skips the seven characters of "--lang=". Nothing after them leaves an empty code, which is
      // reported as an unknown language.
      code = a.mid(7);
    } else if (othersAreErrors && a.startsWith(QLatin1Char('-')) && a != QLatin1String("-")) {
      options.Error = QStringLiteral(
                          "неизвестный параметр «%1» (quarnel --help: список) / unknown option \"%1\" "
                          "(quarnel --help lists them)")
                          .arg(a);
      return options;
    } else {
      continue;  // not an option: left alone, as before
    }
    const std::optional<TLanguage> language = LanguageFromCode(code);
    if (!language) {
      options.Error =
          QStringLiteral("--lang: неизвестный язык «%1», допустимы ru и en / unknown language \"%1\", use ru or en")
              .arg(code);
      return options;
    }
    options.Language = *language;
  }
  return options;
}

QString StartOptionsHelp() {
  return QStringLiteral(
      "Usage: quarnel [--lang ru|en] [Qt's options, such as -platform NAME]\n"
      "  --lang ru   русский язык окон (по умолчанию, при любой локали системы)\n"
      "              Russian windows (the default, whatever the system locale)\n"
      "  --lang en   English windows; the menu \"Язык / Language\" switches at any time\n"
      "  --help      this text\n"
      "  --version   the program's version and how to cite it\n"
      "A language other than ru or en, or an unknown option, is reported on stderr and the program exits\n"
      "with code 2; without a display (DISPLAY unset, no -platform) it says so and exits with code 1.\n");
}

}  // namespace quarnel
