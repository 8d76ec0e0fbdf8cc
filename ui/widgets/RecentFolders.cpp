#include "ui/widgets/RecentFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace quarnel {

namespace {

QString Key(const QString& kind) { return QStringLiteral("RecentFolders/") + kind; }

/// The program's settings; each use reads them afresh and writes a change
/// back as it ends, so two windows (or two programs) see each other's.
QSettings Settings() { return QSettings(QStringLiteral("Quarnel"), QStringLiteral("quarnel")); }

}  // namespace

QString RecentFolder(const QString& kind) {
  const QString folder = Settings().value(Key(kind)).toString();
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return QString();
  return folder;
}

void RememberFolder(const QString& kind, const QString& path, bool isFolder) {
  if (path.isEmpty()) return;
  const QFileInfo info(path);
  const QString folder = isFolder ? info.absoluteFilePath() : info.absolutePath();
  Settings().setValue(Key(kind), folder);
}

QString DialogStart(const QString& kind, const QString& fallback, const QString& fileName) {
  QString folder = RecentFolder(kind);
  if (folder.isEmpty()) folder = fallback;
  if (fileName.isEmpty()) return folder;
  return folder.isEmpty() ? fileName : QDir(folder).filePath(fileName);
}

}  // namespace quarnel
