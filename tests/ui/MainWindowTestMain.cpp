// The main-window tests need a QApplication set up as the program sets it up.
// They show the 3D view, so they run on a real X server (xvfb-run in CTest).
#include <gtest/gtest.h>

#include <QApplication>

#include "Startup.h"

using namespace quarnel;

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  PrepareApplication();
  // Tests close the main window and go on with the next one.
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
