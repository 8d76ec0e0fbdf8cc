// The menu item "Расчёт" → "Ансамбль реализаций…": a number of steps of the
// study under the progress dialog of "Выполнить шаги…", with copies of its
// state stepped beside it whose time steps are 0, +1, -1, +2, ... units in
// the last place off its own, and the run monitors' mean, spread and
// extremes over all of them written to a CSV table after every step: the
// table quarnel-batch --ensemble M --monitor FILE writes. The study itself
// is realisation 0 and keeps its steps; the copies are not kept.
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QStatusBar>

#include "runtime/AtomicFile.h"
#include "session/EnsembleRun.h"
#include "ui/lang/TranslatedTexts.h"
#include "ui/lang/WindowText.h"
#include "ui/main_window/MainWindow.h"

namespace quarnel {

void TForm1::BuildEnsembleItem() {
  miEnsemble = mnRun->addAction(QString());
  texts_->Text(miEnsemble, QT_TR_NOOP("Ансамбль реализаций…"));
  miEnsemble->setObjectName(QStringLiteral("miEnsemble"));
  connect(miEnsemble, &QAction::triggered, this, &TForm1::miEnsembleClick);
}

int TForm1::AskRealisations() {
  bool ok = false;
  const int count = QInputDialog::getInt(
      this, tr("Ансамбль реализаций"),
      tr("Число реализаций (шаг по времени каждой отличается на единицы последнего разряда):"), 4, 1, 1000, 1, &ok);
  return ok ? count : 0;
}

void TForm1::miEnsembleClick() {
  if (DeferredInsideComputation(&TForm1::miEnsembleClick)) return;
  if (session_.Run().Running()) return;
  const int realisations = ChooseRealisations ? ChooseRealisations() : AskRealisations();
  if (realisations <= 0) return;
  const long count = ChooseStepCount ? ChooseStepCount() : AskStepCount();
  if (count <= 0) return;
  const QString path = ChooseFileName(TStudyFileDialog::ExportCsv);
  if (path.isEmpty()) return;

  TWholeLinesFile file;
  TEnsembleRun ensemble(Model(), realisations, 1);
  std::optional<TMessage> failure = file.Open(QFile::encodeName(path).toStdString());
  if (!failure) failure = file.Append(ensemble.CsvHeader());
  if (!failure) failure = file.Append(EnsembleCsvRow(ensemble.Figures(Model()), realisations));
  if (failure) {
    ShowMessage(*failure);
    return;
  }
  ensemble_ = &ensemble;
  ensembleFile_ = &file;
  ensembleFailure_.reset();
  const long done = RunStepsWithProgress(count);
  ensemble_ = nullptr;
  ensembleFile_ = nullptr;
  if (ensembleFailure_) {
    ShowMessage(*std::exchange(ensembleFailure_, std::nullopt));
    return;
  }
  statusBar()->showMessage(tr("Ансамбль из %1 реализаций: %2 шагов, мониторы в «%3»")
                               .arg(realisations)
                               .arg(done)
                               .arg(QFileInfo(path).fileName()),
                           10000);
}

void TForm1::EnsembleAfterStep() {
  if (!ensemble_ || ensembleFailure_) return;
  try {
    ensemble_->Step(TimeStepOfText(session_.Extras().TimeStep));
    ensembleFailure_ = ensembleFile_->Append(
        EnsembleCsvRow(ensemble_->Figures(Model()), static_cast<std::size_t>(ensemble_->Realisations())));
  } catch (const EMessageError& e) {
    ensembleFailure_ = e.Message;
  }
  // A realisation that could not step, or a row that could not be written,
  // ends the run after this step; the file keeps its whole rows.
  if (ensembleFailure_) session_.StopRun();
}

}  // namespace quarnel
