// The continuous run in the real window: "Старт" stays inside its loop and
// handles the window's events between two steps. A hook at the top of every
// pass plays the user: it clicks "Стоп", applies, opens a modal window,
// closes the main window or clears the time step, and checks what the window
// shows at that moment.
#include <QAction>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>

#include "tests/ui/MainWindowTestSupport.h"
#include "ui/info/InflowReportWindow.h"

using namespace quarnel;

class MainWindowRun : public MainWindowTest {};

namespace {

struct TButtonStates {
  bool Start, Stop, Step;
  bool operator==(const TButtonStates&) const = default;
};

TButtonStates Buttons(const TForm1& form) {
  return {form.btnStart->isEnabled(), form.btnStop->isEnabled(), form.btnStep->isEnabled()};
}

void PrintTo(const TButtonStates& b, std::ostream* os) {
  *os << "{Start " << b.Start << ", Stop " << b.Stop << ", Step " << b.Step << "}";
}

constexpr TButtonStates kIdle{true, false, true};
constexpr TButtonStates kRunning{false, true, false};

}  // namespace

// "Стоп" between two passes: the buttons change at once, the pass in which the
// click was handled still makes its step, then "Старт" returns.
TEST_F(MainWindowRun, StopEndsTheRunAfterExactlyOneMoreStep) {
  form->btnStep->click();
  form->btnStep->click();  // single steps before the run are discarded by it
  int stepAtStop = -1;
  TButtonStates whileRunning{}, afterStop{};
  TPassHook hook(*form, [&] {
    if (stepAtStop >= 0 || Model().StepCount < 3) return;
    whileRunning = Buttons(*form);
    stepAtStop = Model().StepCount;
    form->btnStop->click();
    afterStop = Buttons(*form);
  });

  form->btnStart->click();

  EXPECT_EQ(stepAtStop, 3);
  EXPECT_EQ(whileRunning, kRunning);
  EXPECT_EQ(afterStop, kIdle);
  EXPECT_EQ(Model().StepCount, stepAtStop + 1);
  EXPECT_EQ(Buttons(*form), kIdle);
  EXPECT_EQ(Utf8(form->lbModelStep->text()), "Шаг: 4");
  EXPECT_EQ(Utf8(form->lbModelTime->text()), "Время: 0.16");
  EXPECT_EQ(Scene().FreeVortexesRoot->Count(), static_cast<int>(Model().FreeVortexFrames.size()));
  EXPECT_TRUE(form->StopFlag);
}

// The first pass of a run starts from an empty set of free frames, whatever
// single steps left behind.
TEST_F(MainWindowRun, StartClearsTheFreeFramesOfEarlierSteps) {
  for (int i = 0; i < 3; ++i) form->btnStep->click();
  ASSERT_EQ(Model().StepCount, 3);
  std::size_t framesAtFirstPass = 99;
  int drawnAtFirstPass = 99;
  TPassHook hook(*form, [&] {
    if (framesAtFirstPass == 99) {
      framesAtFirstPass = Model().FreeVortexFrames.size();
      drawnAtFirstPass = Scene().FreeVortexesRoot->Count();
    }
    if (Model().StepCount >= 1) form->btnStop->click();
  });
  form->btnStart->click();
  EXPECT_EQ(framesAtFirstPass, 0u);
  EXPECT_EQ(drawnAtFirstPass, 0);
  EXPECT_EQ(Model().StepCount, 2);
}

// An apply during the run replaces the model between two steps; the run goes
// on with the new model and counts from 1 again.
TEST_F(MainWindowRun, ApplyDuringARunRestartsTheCount) {
  bool applied = false;
  bool labelsEmptied = false, framesGone = false;
  int stepsAfterApply = -1;
  TPassHook hook(*form, [&] {
    if (!applied && Model().StepCount >= 3) {
      applied = true;
      form->edTubeLength->setText("2.0");
      form->btnSaveParams->click();
      labelsEmptied = form->lbModelStep->text().isEmpty() && form->lbModelTime->text().isEmpty();
      framesGone = Model().FreeVortexFrames.empty() && Scene().FreeVortexesRoot->Count() == 0;
      EXPECT_EQ(Model().StepCount, 0);
      EXPECT_EQ(Buttons(*form), kRunning) << "an apply does not stop the run";
    } else if (applied && Model().StepCount >= 1 && stepsAfterApply < 0) {
      stepsAfterApply = Model().StepCount;
      form->btnStop->click();
    }
  });
  form->btnStart->click();
  EXPECT_TRUE(applied);
  EXPECT_TRUE(labelsEmptied);
  EXPECT_TRUE(framesGone);
  EXPECT_EQ(stepsAfterApply, 1);
  EXPECT_EQ(Model().TubeLength, 2.0L);
  EXPECT_EQ(Model().StepCount, 2);
  EXPECT_EQ(Utf8(form->lbModelStep->text()), "Шаг: 2");
}

// A modal window opened during the run holds it: no step is made while the
// inflow report is open; the run goes on once it is closed.
TEST_F(MainWindowRun, AModalWindowHoldsTheRun) {
  int stepAtOpen = -1, stepWhileOpen = -1;
  bool reportShown = false;
  TPassHook hook(*form, [&] {
    if (stepAtOpen < 0 && Model().StepCount >= 2) {
      stepAtOpen = Model().StepCount;
      // Open the report; the watcher keeps it open for a while, looks at the
      // step count, then closes it.
      TModalWatcher watcher(
          [&](QWidget* modal) {
            reportShown = modal == form->Form2;
            QTest::qWait(300);  // events, timers and repaints go on meanwhile
            stepWhileOpen = Model().StepCount;
          },
          0);
      form->miInflowPoints->trigger();
      EXPECT_EQ(watcher.Seen.size(), 1u);
    } else if (stepAtOpen >= 0 && Model().StepCount >= stepAtOpen + 2) {
      form->btnStop->click();
    }
  });
  form->btnStart->click();
  EXPECT_TRUE(reportShown);
  EXPECT_EQ(stepWhileOpen, stepAtOpen);
  EXPECT_EQ(Model().StepCount, stepAtOpen + 3);
}

// Closing the window during the run (close box or "Выход") does not end the
// run: the window stays until "Стоп", and closes when the run has returned.
TEST_F(MainWindowRun, ClosingDuringARunWaitsForTheRunToEnd) {
  bool closedByBox = false, closedByMenu = false;
  bool visibleAfterClose = false;
  int stepAtClose = -1;
  TPassHook hook(*form, [&] {
    const int step = Model().StepCount;
    if (!closedByBox && step >= 1) {
      closedByBox = true;
      form->close();
      visibleAfterClose = form->isVisible();
      stepAtClose = step;
    } else if (closedByBox && !closedByMenu && step >= 2) {
      closedByMenu = true;
      form->miExit->trigger();
      visibleAfterClose = visibleAfterClose && form->isVisible();
    } else if (closedByMenu && step >= 4) {
      EXPECT_TRUE(form->isVisible());
      form->btnStop->click();
    }
  });
  // When the run has returned, the close asks about the unsaved steps first.
  TModalWatcher answer([](QWidget* modal) {
    if (auto* discard = modal->findChild<QPushButton*>("btnSaveQuestionDiscard")) discard->click();
  });
  form->btnStart->click();
  ASSERT_EQ(answer.Seen.size(), 1u);
  EXPECT_EQ(answer.Seen[0].ObjectName, "SaveQuestion");
  EXPECT_TRUE(visibleAfterClose);
  EXPECT_GE(Model().StepCount, stepAtClose + 3) << "the run went on after the close";
  EXPECT_FALSE(form->isVisible()) << "the close is done once the run has returned";
  EXPECT_FALSE(form->ClosePending());
}

// Старт, close, Стоп: the close asks once the run has returned. A second
// close from the window system while that question is up (its close box
// again) waits for the answer: "Отмена" keeps the window and the steps.
TEST_F(MainWindowRun, ASecondCloseWhileTheCloseQuestionIsUpWaitsForTheAnswer) {
  bool closed = false;
  TPassHook hook(*form, [&] {
    if (!closed && Model().StepCount >= 1) {
      closed = true;
      form->close();
    } else if (closed && Model().StepCount >= 3) {
      form->btnStop->click();
    }
  });
  bool secondCloseAccepted = true, visibleAfterSecond = false, questionStillUp = false;
  TModalWatcher answer([&](QWidget* modal) {
    if (modal->objectName() != "SaveQuestion") return;
    QCloseEvent second;
    QCoreApplication::sendEvent(form->windowHandle(), &second);
    secondCloseAccepted = second.isAccepted();
    visibleAfterSecond = form->isVisible();
    questionStillUp = QApplication::activeModalWidget() == modal;
    if (auto* cancel = modal->findChild<QPushButton*>("btnSaveQuestionCancel")) cancel->click();
  });
  form->btnStart->click();
  ASSERT_EQ(answer.Seen.size(), 1u);
  EXPECT_EQ(answer.Seen[0].ObjectName, "SaveQuestion");
  EXPECT_FALSE(secondCloseAccepted);
  EXPECT_TRUE(visibleAfterSecond);
  EXPECT_TRUE(questionStillUp);
  EXPECT_TRUE(form->isVisible()) << "the window quit without the answer";
  EXPECT_NE(form->windowHandle(), nullptr);
  EXPECT_GE(Model().StepCount, 3);
  EXPECT_TRUE(form->StudyModified());
  EXPECT_FALSE(form->ClosePending());
}

// The same without a run: "Выход" asks, and a close from the window system
// while the question is up waits for the answer too.
TEST_F(MainWindowRun, ACloseWhileTheExitQuestionIsUpWaitsForTheAnswer) {
  form->btnStep->click();
  bool secondCloseAccepted = true, questionStillUp = false;
  TModalWatcher answer([&](QWidget* modal) {
    if (modal->objectName() != "SaveQuestion") return;
    QCloseEvent second;
    QCoreApplication::sendEvent(form->windowHandle(), &second);
    secondCloseAccepted = second.isAccepted();
    questionStillUp = QApplication::activeModalWidget() == modal;
    if (auto* cancel = modal->findChild<QPushButton*>("btnSaveQuestionCancel")) cancel->click();
  });
  form->miExit->trigger();
  ASSERT_EQ(answer.Seen.size(), 1u);
  EXPECT_FALSE(secondCloseAccepted);
  EXPECT_TRUE(questionStillUp);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(Model().StepCount, 1);
}

// Clearing the time step during the run: the next pass raises the conversion
// error, shown by the error display; the run ends with the buttons as in a run
// until "Стоп" is clicked.
TEST_F(MainWindowRun, ABadTimeStepEndsTheRunWithTheErrorShown) {
  int stepAtClear = -1;
  TPassHook hook(*form, [&] {
    if (stepAtClear < 0 && Model().StepCount >= 2) {
      stepAtClear = Model().StepCount;
      form->edStep->clear();
    }
  });
  TModalWatcher watcher;
  form->btnStart->click();
  ASSERT_EQ(watcher.Seen.size(), 1u);
  EXPECT_EQ(watcher.Seen[0].Text, "'' is not a valid floating point value");
  EXPECT_EQ(Model().StepCount, stepAtClear);
  EXPECT_EQ(Buttons(*form), kRunning);
  form->btnStop->click();
  EXPECT_EQ(Buttons(*form), kIdle);
}

// A new time step typed during the run is used from the next pass on.
TEST_F(MainWindowRun, ATimeStepChangedDuringARunIsUsedFromTheNextPass) {
  TPassHook hook(*form, [&] {
    if (Model().StepCount == 2) form->edStep->setText("0.5");
    if (Model().StepCount >= 3) form->btnStop->click();
  });
  form->btnStart->click();
  EXPECT_EQ(Model().StepCount, 4);
  EXPECT_EQ(Utf8(form->lbModelTime->text()), "Время: 1.08");
}
