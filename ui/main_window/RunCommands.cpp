// The main window's menu "Расчёт": the run continued from the current state,
// a given number of steps under a progress dialog, and a .vtp series written
// during the runs; and the question before "Старт" would remove unsaved
// steps of a study file.
//
// The runs and the series are the study session's: the window only chooses
// and shows the progress. A continued or counted
// run steps exactly as the batch driver's --steps does, so an opened study
// run on here ends in the bits the batch driver gives.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>

#include "study/Exports.h"
#include "ui/lang/TranslatedTexts.h"
#include "ui/lang/WindowText.h"
#include "ui/main_window/CloseRequestFilter.h"
#include "ui/main_window/DurationText.h"
#include "ui/main_window/MainWindow.h"

namespace quarnel {

namespace {

/// The most steps one "Выполнить шаги…" or one series interval takes, as the
/// batch driver's --steps and --every.
constexpr int kMaxSteps = 10000000;

}  // namespace

void TForm1::BuildRunMenu() {
  mnRun = menuBar()->addMenu(QString());
  texts_->Title(mnRun, QT_TR_NOOP("Расчёт"));
  mnRun->setObjectName(QStringLiteral("mnRun"));
  miContinue = mnRun->addAction(QString());
  texts_->Text(miContinue, QT_TR_NOOP("Продолжить"));
  miContinue->setObjectName(QStringLiteral("miContinue"));
  miRunSteps = mnRun->addAction(QString());
  texts_->Text(miRunSteps, QT_TR_NOOP("Выполнить шаги…"));
  miRunSteps->setObjectName(QStringLiteral("miRunSteps"));
  BuildEnsembleItem();
  mnRun->addSeparator();
  miVtpSeries = mnRun->addAction(QString());
  texts_->Text(miVtpSeries, QT_TR_NOOP("Серия для ParaView во время расчёта…"));
  miVtpSeries->setObjectName(QStringLiteral("miVtpSeries"));
  miVtpSeries->setCheckable(true);
  connect(miContinue, &QAction::triggered, this, &TForm1::miContinueClick);
  connect(miRunSteps, &QAction::triggered, this, &TForm1::miRunStepsClick);
  connect(miVtpSeries, &QAction::triggered, this, &TForm1::miVtpSeriesClick);
}

// --- Runs ------------------------------------------------------------------------

void TForm1::miContinueClick() {
  if (DeferredInsideComputation(&TForm1::miContinueClick)) return;
  ShowingStepFailures([this] { session_.ContinueRun([this] { return TimeStepField(); }); });
  FinishRun();
  UpdateTitle();
  FinishPendingClose();
}

void TForm1::miRunStepsClick() {
  if (DeferredInsideComputation(&TForm1::miRunStepsClick)) return;
  if (session_.Run().Running()) return;
  const long count = ChooseStepCount ? ChooseStepCount() : AskStepCount();
  if (count <= 0) return;
  lastStepCount_ = count;
  RunStepsWithProgress(count);
}

long TForm1::AskStepCount() {
  bool ok = false;
  const int count = QInputDialog::getInt(this, tr("Выполнить шаги"), tr("Число шагов по времени:"),
                                         static_cast<int>(lastStepCount_), 1, kMaxSteps, 1, &ok);
  return ok ? count : 0;
}

long TForm1::RunStepsWithProgress(long count) {
  if (session_.Run().Running() || count <= 0) return 0;
  QProgressDialog dialog(this);
  dialog.setObjectName(QStringLiteral("RunStepsProgress"));
  dialog.setWindowTitle(QStringLiteral("Quarnel"));
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setCancelButtonText(tr("Отмена"));
  dialog.setRange(0, static_cast<int>(count));
  dialog.setMinimumDuration(0);
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  dialog.setMinimumWidth(360);
  dialog.setLabelText(tr("Шаг %1: выполнено %2 из %3").arg(Model().StepCount).arg(0).arg(count));
  dialog.setValue(0);
  // "Отмена", Escape or the dialog's close button end the run after the
  // step in progress, as "Стоп" does.
  connect(&dialog, &QProgressDialog::canceled, this, [this] { session_.StopRun(); });
  connect(&dialog, &QDialog::rejected, this, [this] { session_.StopRun(); });
  runStepsDialog_ = &dialog;
  // The window manager's close of the main window, which the dialog blocks,
  // ends the steps after the one in progress and closes the window.
  const TCloseRequestFilter closeRequests(this);
  dialog.show();
  long done = 0;
  ShowingStepFailures([&] { done = session_.RunSteps(count, [this] { return TimeStepField(); }); });
  runStepsDialog_ = nullptr;
  dialog.hide();
  FinishRun();
  UpdateTitle();
  FinishPendingClose();
  return done;
}

void TForm1::AfterRunStep(const TRunProgress& progress) {
  ShowRunProgress(progress);
  EnsembleAfterStep();
  if (!runStepsDialog_) return;
  const double left = progress.SecondsLeft();
  // The study's step, as lbModelStep shows it, and how far this run has come.
  QString text =
      tr("Шаг %1: выполнено %2 из %3").arg(Model().StepCount).arg(progress.StepsDone()).arg(progress.PlannedSteps());
  text += "\n" + tr("Свободных рамок: %1").arg(progress.FreeFrames());
  if (left >= 0) text += "\n" + tr("Осталось около %1").arg(DurationText(left));
  runStepsDialog_->setLabelText(text);
  // A modal dialog's setValue handles the waiting events (the cancel button
  // among them); the run's own pass does so too.
  runStepsDialog_->setValue(static_cast<int>(progress.StepsDone()));
}

void TForm1::FinishRun() {
  // A series file that could not be written ended the run and the series.
  const std::optional<TMessage> failure = session_.TakeSeriesFailure();
  if (!failure) return;
  miVtpSeries->setChecked(false);
  ShowMessage(*failure);
}

bool TForm1::HasUnsavedStepsOfAFile() const {
  // Only a study that belongs to a file asks: a session that never opened or
  // saved one starts as it always has.
  return !StudyPath().isEmpty() && session_.Modified() && Model().StepCount != 0;
}

bool TForm1::AskBeforeRestart() {
  if (!HasUnsavedStepsOfAFile()) return true;
  return AskToSaveUnsaved(
      QT_TR_NOOP("Старт начнет расчет заново и удалит несохраненные шаги исследования. "
                 "Сохранить его перед этим?"));
}

bool TForm1::AskBeforeApply() {
  if (!HasUnsavedStepsOfAFile()) return true;
  return AskToSaveUnsaved(
      QT_TR_NOOP("Применить перестроит модель и удалит несохраненные шаги исследования. "
                 "Сохранить его перед этим?"));
}

// --- The .vtp series ---------------------------------------------------------------

void TForm1::miVtpSeriesClick(bool checked) {
  if (!checked) {
    StopVtpSeries();
    return;
  }
  const QString folder = ChooseFile
                             ? ChooseFile(TStudyFileDialog::VtpSeriesFolder)
                             : QFileDialog::getExistingDirectory(this, tr("Папка для серии ParaView"),
                                                                 DialogFolder(TStudyFileDialog::VtpSeriesFolder));
  RememberDialogFolder(TStudyFileDialog::VtpSeriesFolder, folder);
  const long every = folder.isEmpty() ? 0 : (ChooseSeriesEvery ? ChooseSeriesEvery() : AskSeriesEvery());
  if (every <= 0) {
    miVtpSeries->setChecked(false);
    return;
  }
  StartVtpSeries(folder, every);
  statusBar()->showMessage(
      tr("Серия для ParaView: каждые %1 шагов в «%2»").arg(every).arg(QDir::toNativeSeparators(folder)), 10000);
}

long TForm1::AskSeriesEvery() {
  bool ok = false;
  const int every = QInputDialog::getInt(this, tr("Серия для ParaView"), tr("Записывать файл каждые K шагов, K:"), 1, 1,
                                         kMaxSteps, 1, &ok);
  return ok ? every : 0;
}

void TForm1::StartVtpSeries(const QString& folder, long every) {
  session_.StartVtpSeries(QFile::encodeName(folder).toStdString(), every);
  miVtpSeries->setChecked(true);
}

void TForm1::StopVtpSeries() {
  session_.StopVtpSeries();
  miVtpSeries->setChecked(false);
}

}  // namespace quarnel
