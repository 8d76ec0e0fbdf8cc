// The menu "Расчёт" and the runs around it: a saved study opened and run on
// with "Продолжить" and "Выполнить шаги…" ends in the state the batch driver
// gives for --load FILE --steps N (its own JSON of the state, byte for byte);
// a counted run stops after exactly N steps or at "Отмена"; a .vtp series
// written from the window is the batch driver's; "Старт" asks before removing
// unsaved steps only where a study file is involved; the status line follows
// the free frames.
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>

#include "tests/ui/MainWindowTestSupport.h"
#include "tests/ui/WindowManagerClose.h"

#ifndef QUARNEL_BATCH_EXE
#error "QUARNEL_BATCH_EXE: the batch driver the window is compared with"
#endif
#ifndef UI_TEST_OUTPUT_DIR
#define UI_TEST_OUTPUT_DIR "."
#endif

using namespace quarnel;

namespace {

/// The batch driver's standard output for the arguments; fails on a non-zero exit.
QByteArray Batch(const QStringList& arguments) {
  QProcess batch;
  batch.start(QStringLiteral(QUARNEL_BATCH_EXE), arguments);
  EXPECT_TRUE(batch.waitForFinished(120000)) << "the batch driver did not end";
  EXPECT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();
  return batch.readAllStandardOutput();
}

QPushButton* CancelButton(QProgressDialog* dialog) {
  QPushButton* button = dialog ? dialog->findChild<QPushButton*>() : nullptr;
  EXPECT_TRUE(button) << "no progress dialog with a cancel button";
  return button;
}

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Clicks the save question's button of the given name when it shows.
TModalWatcher::THandler Answer(const char* button, std::vector<std::string>* questions) {
  return [button, questions](QWidget* modal) {
    if (modal->objectName() != "SaveQuestion") return;
    questions->push_back(qobject_cast<QMessageBox*>(modal)->text().toStdString());
    if (auto* b = modal->findChild<QPushButton*>(button)) b->click();
  };
}

}  // namespace

class MainWindowRunCommands : public MainWindowTest {
 protected:
  QString Path(const QString& name) const { return folder.filePath(name); }
  void Steps(int count) {
    for (int i = 0; i < count; ++i) form->btnStep->click();
  }
  /// "Выполнить шаги…" for `count` steps; the progress dialog is left to the
  /// run (a watcher that never closes it), `onPass` runs at every pass.
  std::vector<TModalSeen> RunSteps(
      long count, std::function<void()> onPass = [] {}) {
    form->ChooseStepCount = [count] { return count; };
    TModalWatcher watcher({}, 1 << 30);
    TPassHook hook(*form, std::move(onPass), 1 << 30);
    form->miRunSteps->trigger();
    return watcher.Seen;
  }

  QTemporaryDir folder;
};

TEST_F(MainWindowRunCommands, OpenedStudyRunOnMatchesTheBatchDriverBitForBit) {
  ASSERT_TRUE(folder.isValid());
  Steps(7);
  ASSERT_TRUE(form->SaveStudyFile(Path("s.quarnel")));
  // Elsewhere now, then the saved study again.
  form->edRectCount->setText("8");
  form->btnSaveParams->click();
  Steps(2);
  ASSERT_TRUE(form->OpenStudyFile(Path("s.quarnel")));
  ASSERT_EQ(Model().StepCount, 7);
  EXPECT_EQ(Utf8(form->lbRunProgress->text()), "Свободных рамок: 7");

  // "Продолжить" goes on from step 7 until "Стоп".
  {
    TPassHook hook(*form, [&] {
      EXPECT_FALSE(form->miContinue->isEnabled());
      EXPECT_FALSE(form->miRunSteps->isEnabled());
      if (Model().StepCount >= 11) form->btnStop->click();
    });
    form->miContinue->trigger();
  }
  const long continued = Model().StepCount - 7;
  ASSERT_GE(continued, 4);
  ASSERT_LT(continued, 30);
  EXPECT_TRUE(form->btnStart->isEnabled());
  EXPECT_TRUE(form->miContinue->isEnabled());

  // "Выполнить шаги…" the rest of the 30, under its progress dialog.
  QString label;
  const std::vector<TModalSeen> seen = RunSteps(30 - continued, [&] {
    if (form->RunStepsDialog()) label = form->RunStepsDialog()->labelText();
    if (Model().StepCount == 30 && form->RunStepsDialog())
      form->RunStepsDialog()->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/run_steps_progress.png"));
  });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].ObjectName, "RunStepsProgress");
  EXPECT_EQ(Model().StepCount, 37) << "exactly the steps asked for";
  EXPECT_EQ(form->RunStepsDialog(), nullptr);
  EXPECT_TRUE(label.startsWith(QStringLiteral("Шаг 3"))) << Utf8(label);
  EXPECT_TRUE(label.contains(QStringLiteral(" из %1\nСвободных рамок: ").arg(30 - continued))) << Utf8(label);
  EXPECT_TRUE(label.contains(QStringLiteral("Осталось около"))) << Utf8(label);
  EXPECT_TRUE(form->btnStart->isEnabled());
  EXPECT_FALSE(form->btnStop->isEnabled());
  EXPECT_TRUE(form->btnStep->isEnabled());
  EXPECT_EQ(Utf8(form->lbModelStep->text()), "Шаг: 37");

  // The window's state through the batch driver's own printer, against the
  // batch driver's run of the same 30 steps.
  ASSERT_TRUE(form->SaveStudyFile(Path("window.quarnel")));
  const QByteArray window = Batch({"--load", Path("window.quarnel"), "--format", "json", "--state"});
  const QByteArray batch = Batch({"--load", Path("s.quarnel"), "--steps", "30", "--format", "json", "--state"});
  ASSERT_TRUE(batch.contains("\"step_count\":37")) << batch.left(200).toStdString();
  EXPECT_TRUE(window == batch) << "the window's run differs from the batch driver's";
}

// "Ансамбль реализаций…": the steps under the progress dialog, the study
// keeping them, and the table the batch driver's --ensemble writes, byte for
// byte; a cancelled choice runs nothing and writes nothing.
TEST_F(MainWindowRunCommands, EnsembleWritesTheBatchDriversTable) {
  ASSERT_TRUE(folder.isValid());
  form->ChooseFile = [&](TStudyFileDialog) { return Path("window.csv"); };
  form->ChooseRealisations = [] { return 0; };
  form->miEnsemble->trigger();
  EXPECT_FALSE(QFile::exists(Path("window.csv")));
  EXPECT_EQ(Model().StepCount, 0);
  // The question itself, cancelled.
  form->ChooseRealisations = nullptr;
  {
    TModalWatcher watcher(
        [](QWidget* modal) {
          auto* ask = qobject_cast<QInputDialog*>(modal);
          if (!ask) return;
          EXPECT_EQ(ask->intValue(), 4);
          EXPECT_EQ(ask->windowTitle().toStdString(), "Ансамбль реализаций");
          ask->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/ensemble_ask.png"));
          ask->reject();
        },
        1 << 30);
    form->miEnsemble->trigger();
    EXPECT_EQ(watcher.Seen.size(), 1u);
  }
  EXPECT_FALSE(QFile::exists(Path("window.csv")));
  EXPECT_EQ(Model().StepCount, 0);

  form->ChooseRealisations = [] { return 3; };
  form->ChooseStepCount = [] { return 6L; };
  {
    TModalWatcher watcher({}, 1 << 30);
    form->miEnsemble->trigger();
    ASSERT_EQ(watcher.Seen.size(), 1u);
    EXPECT_EQ(watcher.Seen[0].ObjectName, "RunStepsProgress");
  }
  EXPECT_EQ(Model().StepCount, 6);
  Batch({"--ensemble", "3", "--monitor", Path("batch.csv"), "--steps", "6"});
  const QByteArray table = FileBytes(Path("window.csv"));
  EXPECT_EQ(table.count('\n'), 8);
  EXPECT_EQ(table, FileBytes(Path("batch.csv")));
  EXPECT_NE(Utf8(form->statusBar()->currentMessage()).find("Ансамбль из 3 реализаций: 6 шагов"), std::string::npos);
}

// A study opened at step 25 and run on in the window counts the series from
// the study's step count: every 4 steps gives the files of steps 28, 32, ...,
// those of the batch driver's --load FILE --vtp-series DIR --every 4, and
// the run ends in the batch driver's state.
TEST_F(MainWindowRunCommands, RunOnAfterOpeningAtStep25CountsFromTheStudysSteps) {
  ASSERT_TRUE(folder.isValid());
  Batch({"--steps", "25", "--save", Path("s25.quarnel")});
  ASSERT_TRUE(form->OpenStudyFile(Path("s25.quarnel")));
  ASSERT_EQ(Model().StepCount, 25);
  form->ChooseFile = [this](TStudyFileDialog) { return Path("window"); };
  form->ChooseSeriesEvery = [] { return 4L; };
  form->miVtpSeries->trigger();
  ASSERT_TRUE(form->WritesVtpSeries());
  {
    TPassHook hook(*form, [&] {
      if (Model().StepCount >= 30) form->btnStop->click();
    });
    form->miContinue->trigger();
  }
  ASSERT_GE(Model().StepCount, 30);
  RunSteps(3);
  const Integer steps = Model().StepCount - 25;
  Batch({"--load", Path("s25.quarnel"), "--vtp-series", Path("batch"), "--every", "4", "--steps",
         QString::number(steps)});
  const QStringList names = QDir(Path("batch")).entryList(QDir::Files, QDir::Name);
  ASSERT_GE(names.size(), 4);
  EXPECT_EQ(Utf8(names.mid(0, 4).join(' ')), "open_in_paraview.py series.pvd step_000028.vtp step_000032.vtp");
  EXPECT_EQ(Utf8(QDir(Path("window")).entryList(QDir::Files, QDir::Name).join(' ')), Utf8(names.join(' ')));
  for (const QString& name : names)
    EXPECT_TRUE(FileBytes(Path("window/" + name)) == FileBytes(Path("batch/" + name))) << Utf8(name);

  ASSERT_TRUE(form->SaveStudyFile(Path("window.quarnel")));
  const QByteArray window = Batch({"--load", Path("window.quarnel"), "--format", "json", "--state"});
  const QByteArray batch =
      Batch({"--load", Path("s25.quarnel"), "--steps", QString::number(steps), "--format", "json", "--state"});
  EXPECT_TRUE(window == batch) << "the window's run differs from the batch driver's";
}

// "Отмена" (and a close of the main window) ends a counted run after the
// step in progress; nothing else is lost and the buttons are back.
TEST_F(MainWindowRunCommands, CountedRunEndsAtCancelAndAtClose) {
  RunSteps(1000, [&] {
    if (Model().StepCount == 3) CancelButton(form->RunStepsDialog())->click();
  });
  EXPECT_EQ(Model().StepCount, 3);
  EXPECT_TRUE(form->btnStart->isEnabled());
  EXPECT_TRUE(form->miRunSteps->isEnabled());

  form->ChooseStepCount = [] { return 0L; };  // the dialog cancelled: nothing runs
  form->miRunSteps->trigger();
  EXPECT_EQ(Model().StepCount, 3);

  // The window's own dialog of the number: the last number asked for, then 2.
  form->ChooseStepCount = nullptr;
  {
    TModalWatcher watcher(
        [](QWidget* modal) {
          auto* ask = qobject_cast<QInputDialog*>(modal);
          if (!ask) return;
          EXPECT_EQ(ask->intValue(), 1000);
          EXPECT_EQ(Utf8(ask->labelText()), "Число шагов по времени:");
          ask->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/run_steps_ask.png"));
          ask->setIntValue(2);
          ask->accept();
        },
        1 << 30);
    form->miRunSteps->trigger();
  }
  EXPECT_EQ(Model().StepCount, 5);

  std::vector<std::string> questions;
  form->ChooseStepCount = [] { return 1000L; };
  {
    TModalWatcher watcher(Answer("btnSaveQuestionDiscard", &questions), 1 << 30);
    TPassHook hook(
        *form,
        [&] {
          if (Model().StepCount == 7) form->close();
        },
        1 << 30);
    form->miRunSteps->trigger();
  }
  EXPECT_EQ(Model().StepCount, 7);
  EXPECT_EQ(questions.size(), 1u) << "closing asks about the unsaved steps once the run has ended";
  EXPECT_FALSE(form->isVisible());
}

// The window manager's close of the main window, which the progress dialog
// blocks, ends the steps after the one in progress and closes the window,
// asking about the unsaved steps first, as a close of the program does.
TEST_F(MainWindowRunCommands, WindowManagerCloseDuringCountedStepsEndsThemAndCloses) {
  form->ChooseStepCount = [] { return 1000L; };
  std::vector<std::string> questions;
  Integer closedAt = -1, stepAtClose = -1;
  // The step count when the close reaches the window, whenever that is.
  struct TCloseSeen : QObject {
    std::function<void()> Seen;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Close) Seen();
      return false;
    }
  } closeSeen;
  closeSeen.Seen = [&] {
    if (stepAtClose < 0) stepAtClose = Model().StepCount;
  };
  form->installEventFilter(&closeSeen);
  {
    TModalWatcher watcher(Answer("btnSaveQuestionDiscard", &questions), 1 << 30);
    TPassHook hook(*form, [&] {
      if (closedAt < 0 && Model().StepCount == 3) {
        closedAt = Model().StepCount;
        SendWindowManagerClose(form.get());
      }
    });
    form->miRunSteps->trigger();
  }
  form->removeEventFilter(&closeSeen);
  ASSERT_EQ(closedAt, 3);
  ASSERT_GE(stepAtClose, closedAt) << "the close never reached the window";
  EXPECT_EQ(Model().StepCount, stepAtClose) << "a step was made after the close";
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->ClosePending());
}

// A series asked for in the window is the batch driver's --vtp-series of the
// same steps, file for file; a folder that cannot be written ends the run
// with its message and turns the series off.
TEST_F(MainWindowRunCommands, VtpSeriesFromTheWindowIsTheBatchDriversSeries) {
  ASSERT_TRUE(folder.isValid());
  form->ChooseFile = [this](TStudyFileDialog kind) {
    EXPECT_EQ(kind, TStudyFileDialog::VtpSeriesFolder);
    return Path("window");
  };
  form->ChooseSeriesEvery = [] { return 2L; };
  form->miVtpSeries->trigger();
  ASSERT_TRUE(form->WritesVtpSeries());
  EXPECT_TRUE(form->miVtpSeries->isChecked());
  RunSteps(3);
  {
    TPassHook hook(*form, [&] {
      if (Model().StepCount >= 5) form->btnStop->click();
    });
    form->miContinue->trigger();
  }
  const Integer steps = Model().StepCount;
  ASSERT_GE(steps, 6);
  Batch({"--vtp-series", Path("batch"), "--every", "2", "--steps", QString::number(steps)});
  const QStringList names = QDir(Path("batch")).entryList(QDir::Files, QDir::Name);
  ASSERT_EQ(names.size(), 2 + steps / 2);
  EXPECT_EQ(names.mid(0, 5), QStringList({"open_in_paraview.py", "series.pvd", "step_000002.vtp", "step_000004.vtp",
                                          "step_000006.vtp"}));
  EXPECT_EQ(QDir(Path("window")).entryList(QDir::Files, QDir::Name), names);
  for (const QString& name : names)
    EXPECT_TRUE(FileBytes(Path("window/" + name)) == FileBytes(Path("batch/" + name))) << Utf8(name);

  form->miVtpSeries->trigger();  // unchecked: no more files
  EXPECT_FALSE(form->WritesVtpSeries());
  RunSteps(2);
  EXPECT_EQ(QDir(Path("window")).entryList(QDir::Files, QDir::Name), names);

  // A plain file where the folder should be.
  QFile blocker(Path("blocked"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  form->StartVtpSeries(Path("blocked"), 1);
  std::vector<TModalSeen> seen;
  const Integer before = Model().StepCount;
  {
    // The progress dialog stays; the failure's message box is answered.
    TModalWatcher watcher(
        [](QWidget* modal) {
          if (qobject_cast<QMessageBox*>(modal)) TModalWatcher::Close(modal);
        },
        1 << 30);
    form->ChooseStepCount = [] { return 5L; };
    form->miRunSteps->trigger();
    seen = watcher.Seen;
  }
  EXPECT_EQ(Model().StepCount, before + 1) << "the run ends at the step whose file failed";
  // The progress dialog (if the watcher saw it in its short life), then the failure.
  std::vector<std::string> messages;
  for (const TModalSeen& m : seen)
    if (m.ClassName == "QMessageBox") messages.push_back(m.Text);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("blocked"), std::string::npos) << messages[0];
  EXPECT_FALSE(form->WritesVtpSeries());
  EXPECT_FALSE(form->miVtpSeries->isChecked());
}

// "Старт" asks before removing unsaved steps only when the study belongs to a
// file; the answers work as they do before closing.
TEST_F(MainWindowRunCommands, StartAsksOnlyWhereAFileIsInvolved) {
  ASSERT_TRUE(folder.isValid());
  const char* const question =
      "Старт начнет расчет заново и удалит несохраненные шаги исследования. Сохранить его перед этим?";
  auto start = [&](const char* answer, std::vector<std::string>& questions) {
    TModalWatcher watcher(Answer(answer, &questions));
    TPassHook hook(*form, [&] {
      if (Model().StepCount >= 2) form->btnStop->click();
    });
    form->btnStart->click();
  };
  struct TCase {
    const char* Name;
    std::function<void()> Before;  ///< what the session did before "Старт"
    const char* Answer;
    bool Asked;
    Integer StepsAfter;  ///< 3: the new run went (stopped in its third pass); else the steps kept
  };
  const TCase cases[] = {
      {"never a file", [&] { Steps(3); }, "btnSaveQuestionCancel", false, 3},
      {"saved, nothing since",
       [&] {
         Steps(3);
         ASSERT_TRUE(form->SaveStudyFile(Path("a.quarnel")));
       },
       "btnSaveQuestionCancel", false, 3},
      {"saved, steps since, cancel", [&] { Steps(3); }, "btnSaveQuestionCancel", true, 6},
      {"saved, steps since, discard", [&] { Steps(1); }, "btnSaveQuestionDiscard", true, 3},
      {"opened, steps since, save",
       [&] {
         ASSERT_TRUE(form->OpenStudyFile(Path("a.quarnel")));
         Steps(4);
       },
       "btnSaveQuestionSave", true, 3},
      {"opened, applied (no steps to lose)",
       [&] {
         ASSERT_TRUE(form->OpenStudyFile(Path("a.quarnel")));
         form->btnSaveParams->click();
       },
       "btnSaveQuestionCancel", false, 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Before();
    std::vector<std::string> questions;
    start(c.Answer, questions);
    ASSERT_EQ(questions.size(), c.Asked ? 1u : 0u);
    if (c.Asked) {
      EXPECT_EQ(questions[0], question);
    }
    EXPECT_EQ(Model().StepCount, c.StepsAfter);
  }
  // "Сохранить" saved the 10 steps (the opened 6 and 4 more) before the run.
  ASSERT_TRUE(form->OpenStudyFile(Path("a.quarnel")));
  EXPECT_EQ(Model().StepCount, 10);
}

// "Применить" removes the free frames as "Старт" does, and asks the same
// question in the same state: saved, steps since, a field changed.
TEST_F(MainWindowRunCommands, ApplyAsksBeforeRemovingUnsavedStepsAsStartDoes) {
  ASSERT_TRUE(folder.isValid());
  const char* const question =
      "Применить перестроит модель и удалит несохраненные шаги исследования. Сохранить его перед этим?";
  struct TCase {
    const char* Name;
    const char* RectCount;  ///< the field's text at the apply
    const char* Answer;
    bool Asked;
    Integer StepsAfter;
    Integer RectsAfter;
  };
  const TCase cases[] = {
      {"cancel", "8", "btnSaveQuestionCancel", true, 5, 12},
      {"refused texts: the message only", "x", "btnSaveQuestionCancel", false, 5, 12},
      {"discard", "8", "btnSaveQuestionDiscard", true, 0, 8},
      {"save", "10", "btnSaveQuestionSave", true, 0, 10},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(form->SaveStudyFile(Path("apply.quarnel")));  // nothing unsaved: no question
    form->edRectCount->setText("12");
    form->btnSaveParams->click();
    ASSERT_TRUE(form->SaveStudyFile(Path("apply.quarnel")));
    Steps(5);
    form->edRectCount->setText(c.RectCount);
    std::vector<std::string> questions;
    {
      TModalWatcher watcher([&](QWidget* modal) {
        if (modal->objectName() == "SaveQuestion") {
          Answer(c.Answer, &questions)(modal);
        } else {
          TModalWatcher::Close(modal);  // the refusal's message
        }
      });
      form->btnSaveParams->click();
    }
    ASSERT_EQ(questions.size(), c.Asked ? 1u : 0u);
    if (c.Asked) {
      EXPECT_EQ(questions[0], question);
    }
    EXPECT_EQ(Model().StepCount, c.StepsAfter);
    EXPECT_EQ(Model().RectCount, c.RectsAfter);
  }
  // "Сохранить" kept the 5 steps in the file before the apply.
  ASSERT_TRUE(form->OpenStudyFile(Path("apply.quarnel")));
  EXPECT_EQ(Model().StepCount, 5);
}

// The status line follows the free frames and the step count outside a run
// too: "1 шаг" (with its seconds), "Применить" (none left), a study opened.
TEST_F(MainWindowRunCommands, StatusLineFollowsEveryChangeOfTheFreeFrames) {
  ASSERT_TRUE(folder.isValid());
  Steps(2);
  EXPECT_TRUE(form->lbRunProgress->text().startsWith(QStringLiteral("Свободных рамок: 2    Секунд на шаг: ")))
      << Utf8(form->lbRunProgress->text());
  ASSERT_TRUE(form->SaveStudyFile(Path("b.quarnel")));
  form->btnSaveParams->click();
  EXPECT_EQ(Utf8(form->lbRunProgress->text()), "Свободных рамок: 0");
  ASSERT_TRUE(form->OpenStudyFile(Path("b.quarnel")));
  EXPECT_EQ(Utf8(form->lbRunProgress->text()), "Свободных рамок: 2");
  form->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/main_window_status_after_open.png"));
}
