// The language of the window program. Russian is the language the texts are
// written in and the default whatever the system's locale; English comes from
// the translation compiled into the program (ui/translations/quarnel_en.ts).
#pragma once

#include <QString>
#include <optional>

namespace quarnel {

enum class TLanguage { Russian, English };

/// "ru" or "en" (any case); nothing for any other text.
std::optional<TLanguage> LanguageFromCode(const QString& code);

/// The language in use (Russian until SetLanguage says otherwise).
TLanguage CurrentLanguage();

/// Installs (English) or removes (Russian) the translation, with Qt's own
/// Russian texts of its dialogs and buttons while Russian, and lets every
/// window retranslate before returning. False when the English translation
/// cannot be loaded; the language stays as it was then. Needs the application
/// object.
bool SetLanguage(TLanguage language);

/// What the window program takes on its command line besides Qt's own options.
struct TStartOptions {
  TLanguage Language = TLanguage::Russian;
  bool Help = false;
  bool Version = false;
  /// Non-empty: the command line is not understood; the text says why.
  QString Error;
};

/// Reads --lang ru|en (or --lang=ru|en), --help / -h and --version from the
/// arguments (the first is the program). With othersAreErrors, any other
/// argument that begins with "-" is an unknown option (Error says which): for
/// the arguments left once Qt has taken its own.
TStartOptions ParseStartOptions(const QStringList& arguments, bool othersAreErrors = false);

/// The text --help prints.
QString StartOptionsHelp();

}  // namespace quarnel
