/*
 * Turns seconds into short texts in two or three units; the value is rounded before its unit is
 * chosen, so 59.7 reads as "1 мин 00 с" and never as 60 seconds.
 */
#include "ui/diagnostics/DurationTexts.h"

#include <cmath>

#include "ui/diagnostics/DiagnosticsWindow.h"

namespace quarnel {

// Qt counts these texts as the window's own.
QString Duration(double seconds) {
  if (!(seconds >= 0) || !std::isfinite(seconds)) return QStringLiteral("?");
  const double s = std::round(seconds);
  if (s < 60) return TfrmDiagnostics::tr("%1 с").arg(s, 0, 'f', 0);
  if (s < 3600)
    return TfrmDiagnostics::tr("%1 мин %2 с")
        .arg(std::floor(s / 60), 0, 'f', 0)
        .arg(std::fmod(s, 60), 2, 'f', 0, QLatin1Char('0'));
  // Rounding to whole minutes before splitting keeps "60 мин" out: 7190 s gives m = 120, hence "2
  // ч 00 мин".
  const double m = std::round(s / 60);
  return TfrmDiagnostics::tr("%1 ч %2 мин")
      .arg(std::floor(m / 60), 0, 'f', 0)
      .arg(std::fmod(m, 60), 2, 'f', 0, QLatin1Char('0'));
}

QString AboutDuration(double seconds) {
  if (seconds >= 0 && seconds < 0.5) return TfrmDiagnostics::tr("меньше секунды");
  return TfrmDiagnostics::tr("около %1").arg(Duration(seconds));
}

}  // namespace quarnel
