// What the diagnostics window's tests share: the window opened through the
// main window's menu, with its first values computed.
#pragma once

#include <QTest>

#include "tests/ui/MainWindowTestSupport.h"
#include "ui/diagnostics/DiagnosticsWindow.h"

namespace quarnel {

/// Opens "Диагностика течения…" through the menu and waits for its first
/// values; null (with a failure recorded) when the window did not come.
inline TfrmDiagnostics* OpenDiagnosticsWindow(TForm1& form) {
  form.miFlowDiagnostics->trigger();
  TfrmDiagnostics* window = form.frmDiagnostics;
  EXPECT_NE(window, nullptr);
  if (!window) return nullptr;
  EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->HasValues() && !window->Busy(); }, 30000));
  return window;
}

}  // namespace quarnel
