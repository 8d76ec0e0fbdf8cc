/*
 * Supplies the window font and the text box font, registering a Tahoma file first when the system
 * lacks the family.
 */
#include "ui/info/InfoFonts.h"

#include <QFile>
#include <QFontDatabase>

namespace quarnel {

void EnsureTahomaFont() {
  static bool done = false;
  if (done) return;
  // Set before the search, so a failed one is not repeated.
  done = true;
  if (QFontDatabase::families().contains(QStringLiteral("Tahoma"))) return;
  const QString wineTahoma = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
  if (QFile::exists(wineTahoma)) QFontDatabase::addApplicationFont(wineTahoma);
}

QFont WindowFont() {
  EnsureTahomaFont();
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(11);
  return font;
}

QFont MemoFont() {
  QFont font(QStringLiteral("Courier New"));
  // Steers Qt to a monospaced substitute when Courier New is missing.
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPixelSize(13);
  return font;
}

}  // namespace quarnel
