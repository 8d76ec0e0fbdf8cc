// What the diagnostics window's tests share: the window opened through the
// main window's menu, with its first values computed.
#pragma once

#include <QProcess>
#include <QStringList>
#include <QTest>
#include <cstdio>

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

/// Whether the CSV tables read with pandas' defaults into the columns their
/// headers name, every number a number, each with a sidecar describing the
/// study (tests/support/csv_and_sidecar.py, run by the system's python3). A
/// machine without pandas passes, saying so.
inline ::testing::AssertionResult ReadByDataFrameDefaults(const QStringList& tables) {
  QProcess python;
  python.start(QStringLiteral(QUARNEL_SYSTEM_PYTHON), QStringList{QStringLiteral(QUARNEL_CSV_CHECKER)} + tables);
  if (!python.waitForFinished(120000)) return ::testing::AssertionFailure() << "the checker did not finish";
  const QString said = QString::fromUtf8(python.readAllStandardOutput() + python.readAllStandardError());
  if (python.exitStatus() == QProcess::NormalExit && python.exitCode() == 77) {
    std::printf("pandas is missing, the tables are not read: %s\n", said.toUtf8().constData());
    return ::testing::AssertionSuccess();
  }
  if (python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << said.toStdString();
}

}  // namespace quarnel
