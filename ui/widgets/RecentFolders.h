// The folder each kind of file was last chosen in, kept in the user's
// settings (QSettings, organisation "Quarnel", application "quarnel"), so
// that a file dialog opens where the user last put or took a file of its
// kind, in this session and the next. The kinds are short keys
// ("study", "csv", "vti", "monitorsCsv", …) of the window that asks.
#pragma once

#include <QString>

namespace quarnel {

/// The folder a file of this kind was last chosen in; empty when none was,
/// or when that folder is no longer there.
QString RecentFolder(const QString& kind);

/// Remembers the folder of a chosen file, or a chosen folder itself.
void RememberFolder(const QString& kind, const QString& path, bool isFolder = false);

/// Where a file dialog of this kind starts: the kind's recent folder, else
/// `fallback` (empty: the working folder); with `fileName`, that name in it.
QString DialogStart(const QString& kind, const QString& fallback, const QString& fileName = QString());

}  // namespace quarnel
