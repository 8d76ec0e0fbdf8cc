// The main-window tests need a QApplication set up as the program sets it up.
// They show the 3D view, so they run on a real X server (xvfb-run in CTest).
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "ui/main_window/Startup.h"

using namespace quarnel;

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  PrepareApplication();
  // What the windows keep in the user's settings (the folders of the file
  // dialogs) goes to a folder of this run's own: never the user's settings,
  // never those of a test running beside it.
  QTemporaryDir settings;
  if (!settings.isValid()) return 1;
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, settings.filePath(QStringLiteral("user")));
    QSettings::setPath(format, QSettings::SystemScope, settings.filePath(QStringLiteral("system")));
  }
  // Tests close the main window and go on with the next one.
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
