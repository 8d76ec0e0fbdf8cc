// The main window's large applies: the question before one estimated above
// a minute, and the progress dialog with the fraction done, the time left and
// a cancel button.
//
// The apply runs on this (the GUI) thread, its heavy loops spread over the
// model's worker threads, and not on a thread of its own: the model reaches
// the window through the model listener, which may only be used here. The window stays
// painted and answers because the model computes the new study in a model of
// its own (paints never see a half-built state) and events are handled both
// between its blocks of work (the progress callback) and while the workers
// compute (the worker pool's wait hook, KeepAliveDuringComputation). The
// dialog is application-modal, so the only input handled meanwhile is the
// dialog's: no other command can start inside the apply.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ui/main_window/CloseRequestFilter.h"
#include "ui/main_window/DurationText.h"
#include "ui/main_window/MainWindow.h"

namespace quarnel {

QString DurationText(double seconds) {
  if (!(seconds >= 0) || !std::isfinite(seconds)) return QStringLiteral("?");
  const double s = std::round(seconds);
  if (s < 60) return TForm1::tr("%1 с").arg(s, 0, 'f', 0);
  if (s < 3600)
    return TForm1::tr("%1 мин %2 с")
        .arg(std::floor(s / 60), 0, 'f', 0)
        .arg(std::fmod(s, 60), 2, 'f', 0, QLatin1Char('0'));
  if (s < 86400) {
    const double m = std::round(s / 60);
    return TForm1::tr("%1 ч %2 мин")
        .arg(std::floor(m / 60), 0, 'f', 0)
        .arg(std::fmod(m, 60), 2, 'f', 0, QLatin1Char('0'));
  }
  const double h = std::round(s / 3600);
  return TForm1::tr("%1 сут %2 ч")
      .arg(std::floor(h / 24), 0, 'f', 0)
      .arg(std::fmod(h, 24), 2, 'f', 0, QLatin1Char('0'));
}

QString AboutDurationText(double seconds) {
  if (seconds >= 0 && seconds < 0.5) return TForm1::tr("меньше секунды");
  return TForm1::tr("около %1").arg(DurationText(seconds));
}

namespace {

/// A size in bytes for the messages: "850 МиБ", "4.9 ГиБ".
QString MemoryText(long double bytes) {
  const double mib = static_cast<double>(bytes / (1024.0L * 1024.0L));
  if (mib < 1024) return TForm1::tr("%1 МиБ").arg(std::ceil(mib), 0, 'f', 0);
  return TForm1::tr("%1 ГиБ").arg(mib / 1024, 0, 'f', 1);
}

}  // namespace

bool TForm1::AskToStartLongApply(const TApplyCost& cost) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Quarnel"),
                  tr("Расчет системы из %1 рамок займет около %2 и потребует около %3 памяти.\n"
                     "Его можно будет отменить. Начать?")
                      .arg(cost.Frames, 0, 'f', 0)
                      .arg(DurationText(cost.Seconds))
                      .arg(MemoryText(cost.Bytes)),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setObjectName(QStringLiteral("LongApplyQuestion"));
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

std::optional<TMessage> TForm1::ApplyWithProgress(const TParameterTexts& texts, const TApplyCost& cost) {
  return WithApplyProgress(
      cost, [&](const TProgressCallback& progress) { return session_.Apply(texts, progress); }, kApplyCancelledMessage);
}

std::optional<TMessage> TForm1::WithApplyProgress(
    const TApplyCost& cost, const std::function<std::optional<TMessage>(const TProgressCallback&)>& work,
    const TMessage& cancelled) {
  return WithProgress(tr("Расчет системы из %1 рамок").arg(cost.Frames, 0, 'f', 0), cost.Seconds, work, cancelled);
}

std::optional<TMessage> TForm1::WithProgress(
    const QString& title, double estimatedSeconds,
    const std::function<std::optional<TMessage>(const TProgressCallback&)>& work, const TMessage& cancelled) {
  QProgressDialog dialog(this);
  dialog.setObjectName(QStringLiteral("ApplyProgress"));
  dialog.setWindowTitle(QStringLiteral("Quarnel"));
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setCancelButtonText(tr("Отмена"));
  dialog.setRange(0, 1000);
  dialog.setMinimumDuration(0);
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  dialog.setMinimumWidth(360);
  auto showProgress = [&](double fraction, double secondsLeft) {
    // The text first: a modal dialog's setValue handles events, a repaint
    // among them, which should show both new.
    dialog.setLabelText(tr("%1: выполнено %2 %\nОсталось около %3")
                            .arg(title)
                            .arg(fraction * 100, 0, 'f', 1)
                            .arg(DurationText(secondsLeft)));
    dialog.setValue(static_cast<int>(std::floor(fraction * 1000)));
  };
  // Connected before the first value is set: that shows the dialog and
  // handles events, and a cancel given then counts.
  applyCancelRequested_ = false;
  connect(&dialog, &QProgressDialog::canceled, this, [this] { applyCancelRequested_ = true; });
  connect(&dialog, &QDialog::rejected, this, [this] { applyCancelRequested_ = true; });
  showProgress(0, estimatedSeconds);
  // From here on a close of the window cancels the apply, and commands that
  // come by timers or posted calls wait for its end.
  applyProgress_ = &dialog;
  const TCloseRequestFilter closeRequests(this);
  const bool wasInside = insideComputation_;
  insideComputation_ = true;
  dialog.show();
  KeepAliveDuringComputation();

  QElapsedTimer clock;
  clock.start();
  qint64 shown = 0;
  auto progress = [&](double fraction) {
    const qint64 now = clock.elapsed();
    if (now - shown >= 40 || fraction >= 1) {
      shown = now;
      // The time left from the rate so far once there is one to speak of;
      // before that, from the estimate.
      const double elapsed = static_cast<double>(now) / 1000;
      const double left =
          fraction > 0.02 && elapsed > 0.5 ? elapsed / fraction * (1 - fraction) : estimatedSeconds * (1 - fraction);
      showProgress(fraction, left);
      KeepAliveDuringComputation();
    }
    return !applyCancelRequested_;
  };

  std::optional<TMessage> outcome = applyCancelRequested_ ? std::optional<TMessage>(cancelled) : work(progress);
  insideComputation_ = wasInside;
  applyProgress_ = nullptr;
  dialog.hide();
  // Whatever the dialog received after the last pass (a late click on
  // "Отмена") is handled now and finds the apply over.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
  return outcome;
}

}  // namespace quarnel
