// The additional parameters in the real window: the dialog reached from menu
// "Файл", its refusal of a bad wake length, and the status line of a
// continuous run.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>
#include <vector>

#include "tests/ui/MainWindowTestSupport.h"
#include "ui/extra_params/ExtraParamsWindow.h"

using namespace quarnel;

namespace {

// Clicks a button once the current round of event handling is over, so a
// modal window it opens is not nested inside the watcher's poll.
void ClickLater(QAbstractButton* button) {
  QTimer::singleShot(0, button, [button] { button->click(); });
}

}  // namespace

class MainWindowExtraParams : public MainWindowTest {
 protected:
  // Opens "Дополнительные параметры…", lets fill set its fields and presses
  // OK; a refusal's message box is closed, and the dialog, opened again after
  // it, is cancelled. Returns the modal windows seen.
  std::vector<TModalSeen> SetInDialog(const std::function<void(TfrmExtraParams*)>& fill) {
    int openings = 0;
    TModalWatcher watcher(
        [&](QWidget* modal) {
          if (auto* dialog = qobject_cast<TfrmExtraParams*>(modal)) {
            if (++openings > 1) {  // back after a refusal: leave it
              ClickLater(dialog->btnCancel);
              return;
            }
            fill(dialog);
            ClickLater(dialog->btnOk);
          } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            ClickLater(box->button(QMessageBox::Ok));
          }
        },
        1000000);
    form->miExtraParams->trigger();
    return watcher.Seen;
  }
};

TEST_F(MainWindowExtraParams, MenuItemSitsBeforeExit) {
  const QList<QAction*> actions = form->N1->actions();
  const int item = static_cast<int>(actions.indexOf(form->miExtraParams));
  const int exit = static_cast<int>(actions.indexOf(form->miExit));
  ASSERT_GE(item, 0);
  EXPECT_LT(item, exit);
  EXPECT_EQ(Utf8(form->miExtraParams->text()), "Дополнительные параметры…");
}

// A refused text: its message, and the dialog still open with the text as
// typed; then an accepted text reaches the model, and the next opening shows
// it again.
TEST_F(MainWindowExtraParams, WakeLengthIsValidatedAndApplied) {
  int dialogOpenings = 0;
  std::string shownWhenReopened;
  {
    TModalWatcher watcher(
        [&](QWidget* modal) {
          if (auto* dialog = qobject_cast<TfrmExtraParams*>(modal)) {
            ++dialogOpenings;
            if (dialogOpenings == 1) {
              EXPECT_EQ(Utf8(dialog->edWakeLength->text()), "");  // no limit at start
              dialog->edWakeLength->setText(QStringLiteral("-1"));
            } else {
              shownWhenReopened = Utf8(dialog->edWakeLength->text());
              dialog->edWakeLength->setText(QStringLiteral(" 2.5"));
            }
            ClickLater(dialog->btnOk);
          } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            ClickLater(box->button(QMessageBox::Ok));
          }
        },
        1000000);
    form->miExtraParams->trigger();
    ASSERT_EQ(watcher.Seen.size(), 3u);
    EXPECT_EQ(watcher.Seen[0].ObjectName, "frmExtraParams");
    EXPECT_EQ(watcher.Seen[1].Text, kWakeLengthRefusal);
    EXPECT_EQ(watcher.Seen[2].ObjectName, "frmExtraParams");
  }
  EXPECT_EQ(shownWhenReopened, "-1");
  EXPECT_EQ(Model().WakeLength, 2.5L);

  // Reopened, the dialog shows the value in force; Cancel changes nothing.
  std::string shown;
  {
    TModalWatcher watcher(
        [&](QWidget* modal) {
          auto* dialog = qobject_cast<TfrmExtraParams*>(modal);
          ASSERT_NE(dialog, nullptr);
          shown = Utf8(dialog->edWakeLength->text());
          dialog->edWakeLength->setText(QStringLiteral("7"));
          ClickLater(dialog->btnCancel);
        },
        1000000);
    form->miExtraParams->trigger();
  }
  EXPECT_EQ(shown, "2.5");
  EXPECT_EQ(Model().WakeLength, 2.5L);
  QTest::qWait(50);
  form->frmExtraParams->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/extra_params.png"));
}

// The box shows the wake length of the study in force: after "Открыть…" of a
// study saved with one, and of a study saved without one (no limit), whatever
// the dialog showed before.
TEST_F(MainWindowExtraParams, WakeLengthBoxFollowsTheOpenedStudy) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  auto shownInDialog = [&] {
    std::string shown = "<no dialog>";
    TModalWatcher watcher([&](QWidget* modal) {
      if (auto* dialog = qobject_cast<TfrmExtraParams*>(modal)) shown = Utf8(dialog->edWakeLength->text());
    });
    form->miExtraParams->trigger();
    return shown;
  };
  auto save = [&](const char* name) {
    form->ChooseFile = [&folder, name](TStudyFileDialog) { return folder.filePath(name); };
    form->miSaveStudyAs->trigger();
  };
  auto open = [&](const char* name) {
    form->ChooseFile = [&folder, name](TStudyFileDialog) { return folder.filePath(name); };
    TModalWatcher watcher;
    form->miOpenStudy->trigger();
    EXPECT_TRUE(watcher.Seen.empty()) << watcher.Seen[0].Text;
  };

  ASSERT_EQ(Model().ApplyWakeLength("2.5"), std::nullopt);
  save("wake.quarnel");
  ASSERT_EQ(Model().ApplyWakeLength(""), std::nullopt);
  save("no-limit.quarnel");
  ASSERT_EQ(Model().ApplyWakeLength("7"), std::nullopt);
  EXPECT_EQ(shownInDialog(), "7");

  struct {
    const char* File;
    const char* Shown;
    Extended Value;
  } const studies[] = {{"wake.quarnel", "2.5", 2.5L}, {"no-limit.quarnel", "", 0}, {"wake.quarnel", "2.5", 2.5L}};
  for (const auto& study : studies) {
    SCOPED_TRACE(study.File);
    open(study.File);
    EXPECT_EQ(Model().WakeLength, study.Value);
    EXPECT_EQ(shownInDialog(), study.Shown);
  }
}

// During a continuous run the status line shows the free frames and seconds
// per step; the two step labels keep their own texts.
TEST_F(MainWindowExtraParams, StatusLineShowsTheRunsFigures) {
  EXPECT_TRUE(form->statusBar()->isVisible());
  EXPECT_EQ(Utf8(form->lbRunProgress->text()), "");
  std::string duringRun;
  TPassHook hook(*form, [&] {
    if (Model().StepCount == 4) duringRun = Utf8(form->lbRunProgress->text());
    if (Model().StepCount >= 6) form->btnStop->click();
  });
  form->btnStart->click();
  EXPECT_EQ(duringRun.rfind("Свободных рамок: 4    Секунд на шаг: ", 0), 0u) << duringRun;
  const std::string after = Utf8(form->lbRunProgress->text());
  EXPECT_EQ(after.rfind("Свободных рамок: " + std::to_string(Model().FreeVortexFrames.size()) + "    ", 0), 0u)
      << after;
  EXPECT_EQ(Utf8(form->lbModelStep->text()), "Шаг: " + std::to_string(Model().StepCount));
  form->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/main_window_status_line.png"));
}

// The fast mode's check box and tolerance: a tolerance out of range is
// refused with its message and changes nothing; an accepted one reaches the
// model, the title says so, and unticking it gives the exact mode back.
TEST_F(MainWindowExtraParams, FastModeIsSetFromTheDialog) {
  auto setFast = [&](bool on, const char* tolerance) {
    return SetInDialog([&](TfrmExtraParams* dialog) {
      dialog->cbFastMode->setChecked(on);
      dialog->edFastTolerance->setText(QString::fromUtf8(tolerance));
    });
  };
  EXPECT_FALSE(Model().Fast.Enabled);
  const auto refused = setFast(true, "5");
  ASSERT_GE(refused.size(), 2u);
  EXPECT_EQ(refused[1].Text, "Допуск быстрого режима должен быть числом от 1e-12 до 0.1!");
  EXPECT_FALSE(Model().Fast.Enabled);

  setFast(true, "1e-4");
  EXPECT_TRUE(Model().Fast.Enabled);
  EXPECT_EQ(Model().Fast.Tolerance, 1e-4);
  EXPECT_NE(Utf8(form->windowTitle()).find(" [быстрый режим]"), std::string::npos) << Utf8(form->windowTitle());
  QTest::qWait(50);
  form->frmExtraParams->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/extra_params_fast.png"));

  setFast(false, "1e-4");
  EXPECT_FALSE(Model().Fast.Enabled);
  EXPECT_EQ(Utf8(form->windowTitle()).find("быстрый"), std::string::npos);
}

// The vortex core: a radius out of range is refused with its message and
// changes nothing; an accepted core reaches the model's variants and the
// title names it; "нет" gives the model as defined and today's title back.
TEST_F(MainWindowExtraParams, CoreIsSetFromTheDialog) {
  auto setCore = [&](int kind, const char* factor, bool bound) {
    return SetInDialog([&](TfrmExtraParams* dialog) {
      dialog->cbCore->setCurrentIndex(kind);
      dialog->edCoreFactor->setText(QString::fromUtf8(factor));
      dialog->cbCoreBoundRibs->setChecked(bound);
      dialog->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/extra_params_core.png"));
    });
  };
  const std::string title = Utf8(form->windowTitle());
  const auto refused = setCore(2, "0", false);
  ASSERT_GE(refused.size(), 2u);
  EXPECT_NE(refused[1].Text.find("ядро вихря «vatistas,0» не подходит"), std::string::npos) << refused[1].Text;
  EXPECT_TRUE(Model().Variants.IsDefault());

  setCore(2, "0.25", true);
  EXPECT_EQ(Model().Variants.Core.Kind, TCoreKind::Vatistas);
  EXPECT_EQ(Model().Variants.Core.Factor, 0.25L);
  EXPECT_TRUE(Model().Variants.Core.OnBoundRibs);
  EXPECT_EQ(Utf8(form->windowTitle()), title + " [варианты модели: core=vatistas,0.25, core_bound_ribs=true]");

  setCore(0, "0.25", false);
  EXPECT_TRUE(Model().Variants.IsDefault());
  EXPECT_EQ(Utf8(form->windowTitle()), title);
}

// The shedding rule and sub-steps: chosen in the dialog they reach the
// model's variants and the title, the dialog shows them again when reopened,
// and the rule's first item with the box cleared is the model as defined.
TEST_F(MainWindowExtraParams, SheddingAndSubstepsAreSetFromTheDialog) {
  auto setMotion = [&](int rule, bool substeps, bool shot) {
    std::pair<int, bool> shown{-1, false};
    SetInDialog([&](TfrmExtraParams* dialog) {
      shown = {dialog->cbShedding->currentIndex(), dialog->cbSubsteps->isChecked()};
      dialog->cbShedding->setCurrentIndex(rule);
      dialog->cbSubsteps->setChecked(substeps);
      if (shot) dialog->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/extra_params_shedding.png"));
    });
    return shown;
  };
  const std::string title = Utf8(form->windowTitle());
  EXPECT_EQ(setMotion(1, true, true), (std::pair<int, bool>{0, false}));
  EXPECT_EQ(Model().Variants.Shedding, TSheddingRule::Convect);
  EXPECT_TRUE(Model().Variants.Substeps);
  EXPECT_EQ(Utf8(form->windowTitle()), title + " [варианты модели: shedding=convect, substeps=true]");
  EXPECT_EQ(setMotion(0, false, false), (std::pair<int, bool>{1, true}));
  EXPECT_TRUE(Model().Variants.IsDefault());
  EXPECT_EQ(Utf8(form->windowTitle()), title);
}

// In the fast mode the status line shows the largest velocity error measured
// so far after a single step ("1 шаг") as after a run, and keeps showing it
// while the seconds per step are not known (an opened study, a new start).
TEST_F(MainWindowExtraParams, StatusLineShowsTheFastErrorAfterOneStep) {
  TFastSettings fast;
  fast.Enabled = true;
  fast.Tolerance = 1e-4;
  form->Session().SetFastMode(fast);
  form->btnStep->click();
  ASSERT_GE(Model().FastErrorMax, 0) << "the first fast step is measured";
  const std::string line = Utf8(form->lbRunProgress->text());
  EXPECT_EQ(line.rfind("Свободных рамок: 1    Секунд на шаг: ", 0), 0u) << line;
  const std::string error = "Быстрый режим, погрешность скорости: ";
  ASSERT_NE(line.find(error), std::string::npos) << line;
  EXPECT_EQ(line.find("не измерена"), std::string::npos) << line;
  // A step counted by the model's listener during the step, before the step
  // has measured its error, is followed by the measured one.
  const double measured = Model().FastErrorMax;
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.3g", measured);
  EXPECT_NE(line.find(error + digits), std::string::npos) << line << " / " << digits;
  // Applied anew: no seconds per step, the fast mode still said.
  form->btnSaveParams->click();
  const std::string applied = Utf8(form->lbRunProgress->text());
  EXPECT_EQ(applied.rfind("Свободных рамок: 0", 0), 0u) << applied;
  EXPECT_NE(applied.find(error), std::string::npos) << applied;
}

// The fast mode's part of the status line comes with the mode ticked in the
// dialog and goes when it is unticked there, steps or none in between.
TEST_F(MainWindowExtraParams, StatusLineFollowsTheFastModeSetInTheDialog) {
  auto setFast = [&](bool on) {
    SetInDialog([&](TfrmExtraParams* dialog) {
      dialog->cbFastMode->setChecked(on);
      dialog->edFastTolerance->setText(QStringLiteral("1e-4"));
    });
    ASSERT_EQ(Model().Fast.Enabled, on);
  };
  const std::string fastPart = "Быстрый режим, погрешность скорости: ";
  form->btnStep->click();
  setFast(true);
  EXPECT_NE(Utf8(form->lbRunProgress->text()).find(fastPart), std::string::npos) << Utf8(form->lbRunProgress->text());
  form->btnStep->click();
  // After a fast step: how its error was measured, and that the tree was
  // not used on this compact wake.
  const std::string fastLine = Utf8(form->lbRunProgress->text());
  EXPECT_NE(fastLine.find(" (последнее измерение погрешности быстрого режима: все 8 точек шага)    дерево не "
                          "использовано: допуск не влияет на это состояние"),
            std::string::npos)
      << fastLine;
  form->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/main_window_status_fast.png"));
  setFast(false);
  const std::string exact = Utf8(form->lbRunProgress->text());
  EXPECT_EQ(exact.find("Быстрый режим"), std::string::npos) << exact;
  EXPECT_EQ(exact.rfind("Свободных рамок: 2", 0), 0u) << exact;
}

// A step that leaves a free frame with a corner that is not a finite number
// (here a corner put beyond double's range, as a close pass flings one) is
// said in the status line for as long as the state holds such a frame.
TEST_F(MainWindowExtraParams, StatusLineSaysWhenAFrameIsNoLongerFinite) {
  form->btnStep->click();
  form->btnStep->click();
  const std::string finite = Utf8(form->lbRunProgress->text());
  EXPECT_EQ(finite.find("не конечен"), std::string::npos) << finite;
  TVortexFrame& flung = form->Session().MutableModel().FreeVortexFrames.front();
  flung.Ribs[1].a.x = 1e4000L;
  flung.Ribs[0].b.x = 1e4000L;
  form->btnStep->click();
  const std::string line = Utf8(form->lbRunProgress->text());
  const std::optional<Integer> shed = FirstNonFiniteFreeFrame(Model());
  ASSERT_TRUE(shed.has_value());
  const std::string said =
      "    рамка шага " + std::to_string(*shed) +
      ": угол не конечен (рамки прошли слишком близко), скорости дальше не числа, сохранить нельзя";
  EXPECT_NE(line.find(said), std::string::npos) << line;
  form->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/main_window_status_not_finite.png"));
  // Applied anew: the frames are gone, and so is the note.
  form->btnSaveParams->click();
  EXPECT_EQ(Utf8(form->lbRunProgress->text()).find("не конечен"), std::string::npos);
}

// A run whose free corner is flung faster than 1000 U says so in the status
// line from the step that finds it (here a corner of the oldest frame put
// 1e-9 beside the middle of the next one's first rib, as a close pass puts
// one), in the words of the batch driver's warning, until a new run.
TEST_F(MainWindowExtraParams, StatusLineWarnsOfAFlungCorner) {
  for (int k = 0; k < 12; ++k) form->btnStep->click();
  ASSERT_EQ(Model().StepCount, 12);
  EXPECT_EQ(Utf8(form->lbRunProgress->text()).find("1000 U"), std::string::npos);
  TFlowModel& model = form->Session().MutableModel();
  const TRib& rib = model.FreeVortexFrames[1].Ribs[0];
  const T3dPoint near{(rib.a.x + rib.b.x) / 2 + 1e-9L, (rib.a.y + rib.b.y) / 2, (rib.a.z + rib.b.z) / 2};
  TVortexFrame& frame = model.FreeVortexFrames[0];
  frame.Ribs[0].a = near;
  frame.Ribs.back().b = near;
  std::string warned;
  {
    TPassHook hook(*form, [&] {
      const std::string text = Utf8(form->lbRunProgress->text());
      if (text.find("1000 U") != std::string::npos) {
        warned = text;
        form->btnStop->click();
      } else if (Model().StepCount >= 20) {
        form->btnStop->click();
      }
    });
    form->miContinue->trigger();
  }
  const std::string said = "    на шаге 12 свободный угол движется со скоростью ";
  EXPECT_NE(warned.find(said), std::string::npos) << warned;
  EXPECT_NE(warned.find(" U, больше 1000 U: его отбрасывает близкий проход; расчет продолжается"), std::string::npos)
      << warned;
  form->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/main_window_status_flung.png"));
  // The steps after it keep it; a new run does not.
  form->btnStep->click();
  EXPECT_NE(Utf8(form->lbRunProgress->text()).find(said), std::string::npos);
  {
    TPassHook hook(*form, [&] {
      if (Model().StepCount >= 2) form->btnStop->click();
    });
    form->btnStart->click();
  }
  EXPECT_EQ(Utf8(form->lbRunProgress->text()).find("1000 U"), std::string::npos) << Utf8(form->lbRunProgress->text());
}

// A fast-mode error above the tolerance is warned of in the status line
// after the step (here a record put above it, as a far-flung frame's error
// was).
TEST_F(MainWindowExtraParams, StatusLineWarnsOfAFastErrorAboveTheTolerance) {
  TFastSettings fast;
  fast.Enabled = true;
  TFlowModel& model = form->Session().MutableModel();
  model.SetFastMode(fast);
  form->btnStep->click();
  const std::string within = Utf8(form->lbRunProgress->text());
  EXPECT_EQ(within.find("больше допуска"), std::string::npos) << within;
  model.FastErrorMax = 0.02;
  form->btnStep->click();
  const std::string line = Utf8(form->lbRunProgress->text());
  EXPECT_NE(line.find("    Быстрый режим: измеренная погрешность скорости 0.02 больше допуска 1e-06; приближенным "
                      "результатам доверять нельзя."),
            std::string::npos)
      << line;
  form->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/main_window_status_fast_error.png"));
}

// OK on the untouched dialog changes nothing: every value it shows reads
// back to the same bits, so a tolerance of eight digits, a measured error
// record, a wake length of many digits and the saved state all stay.
TEST_F(MainWindowExtraParams, OkOnTheUntouchedDialogChangesNothing) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  for (const double tolerance : {1.2345678e-7, 3.3333333e-5}) {
    TFastSettings fast;
    fast.Enabled = true;
    fast.Tolerance = tolerance;
    form->Session().SetFastMode(fast);
    ASSERT_EQ(form->Session().SetWakeLength("0.123456789012345678"), std::nullopt);
    form->btnStep->click();
    ASSERT_GE(Model().FastErrorMax, 0);
    ASSERT_EQ(form->Session().Save(Utf8(folder.filePath(QStringLiteral("s.quarnel")))), std::nullopt);
    const TFastSettings before = Model().Fast;
    const double last = Model().FastErrorLast, largest = Model().FastErrorMax;
    const Extended wake = Model().WakeLength;
    std::string shown;
    {
      TModalWatcher watcher(
          [&](QWidget* modal) {
            auto* dialog = qobject_cast<TfrmExtraParams*>(modal);
            ASSERT_NE(dialog, nullptr);
            shown = Utf8(dialog->edFastTolerance->text());
            dialog->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/extra_params_untouched.png"));
            ClickLater(dialog->btnOk);
          },
          1000000);
      form->miExtraParams->trigger();
      EXPECT_EQ(watcher.Seen.size(), 1u);
    }
    EXPECT_EQ(std::strtod(shown.c_str(), nullptr), tolerance) << shown;
    EXPECT_EQ(Model().Fast, before) << shown;
    EXPECT_EQ(Model().FastErrorLast, last);
    EXPECT_EQ(Model().FastErrorMax, largest);
    EXPECT_EQ(Model().WakeLength, wake);
    EXPECT_FALSE(form->Session().Modified()) << shown;
  }
}

// The collocation from the dialog rebuilds the study as "Применить" does:
// the wall panels and their calc points are drawn, the free frames go, the
// title names the variant; "на верхней стенке" gives the ring frames back.
TEST_F(MainWindowExtraParams, CollocationFromTheDialogRebuildsTheStudy) {
  auto setCollocation = [&](int index, bool picture) {
    SetInDialog([&](TfrmExtraParams* dialog) {
      dialog->cbCollocation->setCurrentIndex(index);
      if (picture) dialog->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/extra_params_collocation.png"));
    });
  };
  const std::string title = Utf8(form->windowTitle());
  form->btnStep->click();
  ASSERT_EQ(Model().FreeVortexFrames.size(), 1u);
  setCollocation(1, true);
  EXPECT_EQ(Model().Variants.Collocation, TWallCollocation::EveryWall);
  EXPECT_EQ(Model().VortexFrames.size(), 48u + 36u);
  EXPECT_TRUE(Model().FreeVortexFrames.empty());
  EXPECT_EQ(Utf8(form->windowTitle()), title + " [варианты модели: collocation=walls]");
  form->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/main_window_collocation_walls.png"));

  setCollocation(1, false);  // unchanged: nothing is rebuilt
  EXPECT_EQ(Model().VortexFrames.size(), 84u);
  setCollocation(0, false);
  EXPECT_TRUE(Model().Variants.IsDefault());
  EXPECT_EQ(Model().VortexFrames.size(), 48u);
  EXPECT_EQ(Utf8(form->windowTitle()), title);
}
