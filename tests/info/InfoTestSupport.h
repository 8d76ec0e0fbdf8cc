// Helpers shared by the window tests: running a modal window with a watchdog,
// and the text of a text box as lines.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace quarnel {

/// Shows the dialog modally (exec) and, once it is the active modal window,
/// runs `whileOpen`, which is expected to close it. Returns true when it did;
/// a dialog still open after `timeoutMs` is closed by the watchdog and false
/// is returned, so a modal window nobody closes fails instead of hanging.
inline bool ExecAndRun(QDialog* dialog, const std::function<void()>& whileOpen, int timeoutMs = 5000) {
  bool ran = false, watchdogFired = false;
  QElapsedTimer clock;
  clock.start();
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!ran && QApplication::activeModalWidget() == dialog) {
      ran = true;
      whileOpen();
    } else if (clock.elapsed() > timeoutMs) {
      watchdogFired = true;
      dialog->reject();
    }
  });
  poll.start();
  dialog->exec();
  poll.stop();
  return ran && !watchdogFired;
}

inline QStringList Lines(const QPlainTextEdit* memo) { return memo->toPlainText().split(QLatin1Char('\n')); }

}  // namespace quarnel
