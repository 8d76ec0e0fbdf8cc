/*
 * Turns a message into display text by choosing its template for the current language and filling
 * in the arguments, calling itself for nested messages.
 */
#include "ui/lang/WindowText.h"

#include <QCoreApplication>

#include "session/MessageCatalogue.h"
#include "ui/lang/Language.h"

namespace quarnel {

namespace {

// Verbatim templates skip the translation lookup in either language.
QString Template(TMessageId id) {
  const char* source = MessageTemplate(id, TMessageLanguage::Russian);
  if (id == TMessageId::Verbatim || CurrentLanguage() != TLanguage::English) return QString::fromUtf8(source);
  return QCoreApplication::translate("Model", source);
}

}  // namespace

QString WindowText(const TMessage& message) {
  const QString pattern = Template(message.Id);
  // "%1".."%9" filled in one pass, so an argument that itself holds "%2"
  // stays as it is.
  QString out;
  out.reserve(pattern.size());
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QChar c = pattern[i];
    if (c == QLatin1Char('%') && i + 1 < pattern.size() && pattern[i + 1] >= QLatin1Char('1') &&
        pattern[i + 1] <= QLatin1Char('9')) {
      // "%1" means index 0. One digit is read, so "%12" is the first argument followed by "2".
      const std::size_t k = static_cast<std::size_t>(pattern[i + 1].unicode() - '1');
      // A placeholder without an argument stays as written: with two arguments, "%3" is copied out
      // literally.
      if (k < message.Args.size()) {
        const TMessageArg& arg = message.Args[k];
        out += arg.Nested ? WindowText(*arg.Nested) : QString::fromStdString(arg.Data);
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace quarnel
