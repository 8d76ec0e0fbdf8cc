// The session's runs, driven as a front end drives them: the passes and
// their event pump, the stop and the start handled among the events, the
// time-step text read as each step begins, the controls' states, and runs
// that end in the bits of the same number of plain steps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "session/StudySession.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/MessageText.h"

using namespace quarnel;

namespace {

long double TinyMemory() { return 100.0L * 1024 * 1024; }  // 100 MiB left

class RunLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.Start();
    session.Run().ButtonsChanged = [this](TRunButtons b) {
      buttons = b;
      ++buttonChanges;
    };
  }
  /// The time-step text as the test's field holds it when a step begins.
  TTimeStepSource Field() {
    return [this] { return view.TimeStep; };
  }
  TRecordingView view;
  TStudySession session{&view};
  TFlowModel& model = session.MutableModel();
  TRunLoop& run = session.Run();
  TRunButtons buttons;
  int buttonChanges = 0;
};

TEST_F(RunLoopTest, StopHandledAtTopOfPassStillRunsThatPassStep) {
  session.Step(view.TimeStep);
  session.Step(view.TimeStep);
  int passes = 0;
  TRunButtons seenInRun;
  run.ProcessEvents = [&] {
    ++passes;
    if (passes == 1) {
      seenInRun = run.Buttons();
      EXPECT_EQ(model.StepCount, 0);
      EXPECT_TRUE(model.FreeVortexFrames.empty());
      EXPECT_TRUE(view.Free.empty());
      EXPECT_EQ(view.StepText, "Шаг: 2");  // labels keep their texts until the first step
    }
    if (passes == 4) {
      session.StopRun();
      EXPECT_EQ(run.Buttons(), (TRunButtons{true, false, true}));  // at once
    }
  };
  session.StartRun(Field());
  EXPECT_EQ(seenInRun, (TRunButtons{false, true, false}));
  EXPECT_EQ(passes, 4);
  EXPECT_EQ(model.StepCount, 4);  // the pass that handled the stop still stepped
  EXPECT_EQ(view.StepText, "Шаг: 4");
  EXPECT_EQ(buttons, (TRunButtons{true, false, true}));
  EXPECT_FALSE(run.Running());
}

TEST_F(RunLoopTest, ApplyDuringRunRestartsCountingWithTheNewModel) {
  int passes = 0;
  run.ProcessEvents = [&] {
    ++passes;
    if (passes == 3) {
      TParameterTexts t;
      t.edRectCount = "8";
      ASSERT_FALSE(session.Apply(t).has_value());
      EXPECT_EQ(view.StepText, "");
      EXPECT_TRUE(model.FreeVortexFrames.empty());
    }
    if (passes == 5) session.StopRun();
  };
  session.StartRun(Field());
  EXPECT_EQ(model.RectCount, 8);
  EXPECT_EQ(model.StepCount, 3);
  EXPECT_EQ(view.StepText, "Шаг: 3");
}

// The text is read as each step begins and kept with the study; a save
// during the run leaves the study modified again by the next step.
TEST_F(RunLoopTest, TimeStepChangedDuringRunIsUsedFromNextPassAndKept) {
  int passes = 0;
  run.ProcessEvents = [&] {
    ++passes;
    if (passes == 2) view.TimeStep = "0.1";
    if (passes == 3) {
      session.StopRun();
      EXPECT_EQ(session.Extras().TimeStep, "0.1");
    }
  };
  session.StartRun(Field());
  EXPECT_EQ(model.ModelTime, (0 + 0.04L) + 0.1L + 0.1L);
  EXPECT_EQ(session.Extras().TimeStep, "0.1");
  EXPECT_TRUE(session.Modified());
}

TEST_F(RunLoopTest, BadTextEndsRunWithButtonsLeftAsRunning) {
  int passes = 0;
  run.ProcessEvents = [&] {
    if (++passes == 3) view.TimeStep = "";
  };
  try {
    session.StartRun(Field());
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, Message(TMessageId::BadTimeStep, std::string()));
  }
  EXPECT_EQ(model.StepCount, 2);
  EXPECT_EQ(run.Buttons(), (TRunButtons{false, true, false}));
  EXPECT_FALSE(run.StopFlag);
  EXPECT_FALSE(run.Running());
  session.StopRun();
  EXPECT_EQ(run.Buttons(), (TRunButtons{true, false, true}));
}

TEST_F(RunLoopTest, StartAskedRightAfterStopRestartsOnceTheRunHasEnded) {
  int passes = 0, run2Passes = 0;
  run.ProcessEvents = [&] {
    ++passes;
    if (passes == 2) {
      session.StopRun();
      session.StartRun(Field());  // handled in the same event handling
      EXPECT_EQ(model.StepCount, 1);
    } else if (passes > 3) {
      ++run2Passes;
      if (run2Passes == 2) session.StopRun();
    }
    if (passes == 3) {
      EXPECT_EQ(model.StepCount, 0);  // the new run started afresh
    }
  };
  session.StartRun(Field());
  EXPECT_EQ(model.StepCount, 3);
  EXPECT_EQ(run.Buttons(), (TRunButtons{true, false, true}));
}

// Continuing and counted runs go on from the state as it stands: after two
// single steps, each ends in the state of the same number of plain steps, bit
// for bit, and in Idle. A stop handled among the events ends a counted run
// before its next step.
TEST_F(RunLoopTest, ContinuedAndCountedRunsStepOnFromTheCurrentState) {
  struct TCase {
    const char* Name;
    bool Counted;    ///< RunSteps(Count), else ContinueRun
    long Count;      ///< the steps asked of RunSteps
    int StopAtPass;  ///< StopRun in this pass; 0: never
    long Expected;   ///< steps the run adds
  };
  const TCase cases[] = {
      {"continue, stopped in pass 3", false, 0, 3, 3},
      {"5 steps", true, 5, 0, 5},
      {"1 step", true, 1, 0, 1},
      {"5 steps, stopped in pass 3", true, 5, 3, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRecordingView plainView;
    TFlowModel plain(&plainView);
    plain.RebuildSequence();
    session.Start();
    for (int i = 0; i < 2; ++i) {
      session.Step(view.TimeStep);
      plain.TimeStep();
    }
    for (long i = 0; i < c.Expected; ++i) plain.TimeStep();
    int passes = 0;
    std::vector<long> planned, stepsDone;
    run.ProcessEvents = [&] {
      ++passes;
      EXPECT_EQ(run.Buttons(), (TRunButtons{false, true, false}));
      if (passes == c.StopAtPass) session.StopRun();
    };
    run.StepMeasured = [&](const TRunProgress& progress) {
      planned.push_back(progress.PlannedSteps());
      stepsDone.push_back(progress.StepsDone());
    };
    if (c.Counted) {
      EXPECT_EQ(session.RunSteps(c.Count, Field()), c.Expected);
      EXPECT_EQ(planned.front(), c.Count);
    } else {
      session.ContinueRun(Field());
    }
    EXPECT_EQ(stepsDone.size(), static_cast<std::size_t>(c.Expected));
    EXPECT_EQ(stepsDone.back(), c.Expected);
    EXPECT_EQ(model.StepCount, 2 + c.Expected);
    EXPECT_TRUE(SameState(model, plain));
    EXPECT_EQ(run.Buttons(), (TRunButtons{true, false, true}));
    EXPECT_FALSE(run.Running());
  }
  // Inside a run a counted run does nothing.
  run.ProcessEvents = [&] {
    EXPECT_EQ(session.RunSteps(3, Field()), 0);
    session.StopRun();
  };
  run.StepMeasured = nullptr;
  const Integer before = model.StepCount;
  session.ContinueRun(Field());
  EXPECT_EQ(model.StepCount, before + 1);
  EXPECT_EQ(session.RunSteps(0, Field()), 0);
}

// A counted run ended by a bad text is back in Idle; a first step refused
// leaves an unchanged study unmodified, as a refused single step does.
TEST_F(RunLoopTest, CountedRunEndedByABadTextIsBackInIdle) {
  view.TimeStep = "x";
  EXPECT_THROW(session.ContinueRun(Field()), EConvertError);
  EXPECT_THROW(session.RunSteps(3, Field()), EConvertError);
  EXPECT_FALSE(session.Modified());
  EXPECT_EQ(session.Extras().TimeStep, "x");
  session.StopRun();
  view.TimeStep = "0.04";
  int passes = 0;
  run.ProcessEvents = [&] {
    if (++passes == 3) view.TimeStep = "";
  };
  EXPECT_THROW(session.RunSteps(10, Field()), EConvertError);
  EXPECT_EQ(model.StepCount, 2);
  EXPECT_EQ(run.Buttons(), (TRunButtons{true, false, true}));
  EXPECT_FALSE(run.Running());
  EXPECT_TRUE(session.Modified());
}

TEST_F(RunLoopTest, SingleStepChangesNoButton) {
  const int changes = buttonChanges;
  session.Step(view.TimeStep);
  session.Step(view.TimeStep);
  EXPECT_EQ(buttonChanges, changes);
  EXPECT_EQ(model.StepCount, 2);
  EXPECT_GE(model.FreeVortexFrames.size(), 1u);
}

TEST_F(RunLoopTest, RunOutOfMemoryStopsBackInIdle) {
  model.AvailableMemory = &TinyMemory;
  int passes = 0;
  run.ProcessEvents = [&] {
    if (++passes == 3) model.FreeVortexFrames.resize(20000, model.FreeVortexFrames[0]);
  };
  EXPECT_THROW(session.StartRun(Field()), EResourceError);
  EXPECT_EQ(model.StepCount, 2);
  EXPECT_EQ(run.Buttons(), (TRunButtons{true, false, true}));
  EXPECT_FALSE(run.Running());
}

}  // namespace

namespace {

// A series started on the session is written by its runs; a folder that
// cannot be written ends the run after its first step and the series with
// it, and the failure is told once.
TEST_F(RunLoopTest, SeriesIsWrittenDuringRunsAndAFailureEndsTheRun) {
  const std::string folder = ::testing::TempDir() + "quarnel-runloop-series";
  std::filesystem::remove_all(folder);
  session.StartVtpSeries(folder, 2);
  EXPECT_EQ(session.RunSteps(5, Field()), 5);
  EXPECT_TRUE(session.WritesVtpSeries());
  EXPECT_FALSE(session.TakeSeriesFailure().has_value());
  for (const char* name : {"series.pvd", "step_000002.vtp", "step_000004.vtp", "open_in_paraview.py"})
    EXPECT_TRUE(std::filesystem::exists(folder + "/" + name)) << name;
  EXPECT_FALSE(std::filesystem::exists(folder + "/step_000005.vtp"));
  session.StopVtpSeries();
  std::filesystem::remove_all(folder);

  const std::string blocked = ::testing::TempDir() + "quarnel-runloop-blocked";
  std::ofstream(blocked) << "a file, not a folder";
  session.StartVtpSeries(blocked, 1);
  const Integer before = model.StepCount;
  int passes = 0;
  run.ProcessEvents = [&] {
    if (++passes > 5) session.StopRun();  // the series should have ended it
  };
  session.ContinueRun(Field());
  EXPECT_EQ(model.StepCount, before + 1) << "the run ends at the step whose file failed";
  EXPECT_FALSE(session.WritesVtpSeries());
  const std::optional<TMessage> failure = session.TakeSeriesFailure();
  ASSERT_TRUE(failure.has_value());
  EXPECT_NE(MessageText(*failure).find("quarnel-runloop-blocked"), std::string::npos) << MessageText(*failure);
  EXPECT_FALSE(session.TakeSeriesFailure().has_value());
  std::filesystem::remove(blocked);
}

}  // namespace
