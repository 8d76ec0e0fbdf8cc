// The study session: one study with every command on it. It owns the flow
// model, the texts the user keeps with the study (the time step, the point
// and streamline fields), the streamlines drawn since the last rebuild, the
// study's file and whether anything is unsaved. The window, the batch driver
// and the Python module are front ends on it: they hand it the texts as the
// user has them, show what its listener hears and render its messages.
//
// Every operation that changes the study sets the modified flag itself
// (apply, steps, a run, the wake length, a streamline); opening and saving
// clear it. Typing into a field is not a change of the study.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "messages/Message.h"
#include "model/Commands.h"
#include "model/Model.h"
#include "runtime/Progress.h"
#include "session/MessageCatalogue.h"
#include "session/RunLoop.h"
#include "study/Exports.h"
#include "study/StudyFile.h"

namespace quarnel {

/// Told after every step of StepMany with the steps done so far; returning
/// false ends the steps there (the study whole, the step just done kept).
using TStepObserver = std::function<bool(long done)>;

/// The time-step text of each step of a run, as the user has it at the
/// moment the step begins (the window reads its edit box).
using TTimeStepSource = std::function<std::string()>;

class TStudySession {
 public:
  /// A session whose model is not built yet: Start builds it.
  explicit TStudySession(TModelListener* listener = nullptr);
  TStudySession(const TStudySession&) = delete;
  TStudySession& operator=(const TStudySession&) = delete;

  /// The program's start-up: the rebuild sequence with the initial
  /// parameters, told to the listener; nothing unsaved, no file.
  void Start();

  // --- The study ------------------------------------------------------------
  const TFlowModel& Model() const { return model_; }
  /// The texts and streamlines the study keeps besides the model.
  const TStudyExtras& Extras() const { return extras_; }
  /// The study's file: the one last opened or saved; empty before.
  const std::string& FilePath() const { return path_; }
  /// True when the study has changed since it was last opened or saved (or
  /// since the start).
  bool Modified() const { return modified_; }
  /// Who is told of every change the model makes; may be null.
  void SetListener(TModelListener* listener) { model_.SetListener(listener); }
  /// The model itself, for tests that set up states no command makes (a
  /// memory probe replaced, a corner flung far). No front end uses it: every
  /// change goes through the commands here. Changing it directly bypasses
  /// the modified flag.
  TFlowModel& MutableModel() { return model_; }

  // --- The fields the study keeps ------------------------------------------------
  void SetTimeStep(std::string text) { extras_.TimeStep = std::move(text); }
  void SetPointTexts(const std::array<std::string, 3>& texts) { extras_.PointTexts = texts; }
  void SetFlowLineTexts(const std::array<std::string, 5>& texts) { extras_.FlowLineTexts = texts; }

  // --- Commands ------------------------------------------------------------------
  /// Applies the eight parameter texts (see TFlowModel::ApplyParameters);
  /// the drawn streamlines go with the rebuild.
  std::optional<TMessage> Apply(const TParameterTexts& texts, const TProgressCallback& progress = {});
  std::optional<TApplyCost> EstimateApply(const TParameterTexts& texts) const { return model_.EstimateApply(texts); }
  /// The same with the given model variants taken over with the texts (or
  /// not at all, when the apply is refused).
  std::optional<TMessage> Apply(const TParameterTexts& texts, const TModelVariants& variants,
                                const TProgressCallback& progress = {});
  std::optional<TApplyCost> EstimateApply(const TParameterTexts& texts, const TModelVariants& variants) const {
    return model_.EstimateApply(texts, variants);
  }
  /// The fast mode (see TFlowModel::SetFastMode); a change counts as a
  /// change of the study.
  void SetFastMode(const TFastSettings& settings);
  /// The model variants (ModelVariants.h), used from the next time step or
  /// velocity on; a change counts as a modification. A change of the
  /// collocation changes the discretization: the study is rebuilt from its
  /// texts as an apply rebuilds it (the free frames go), and the apply's
  /// refusal or cancellation is returned with the study as it was.
  std::optional<TMessage> SetVariants(const TModelVariants& variants, const TProgressCallback& progress = {});
  /// In the fast mode, the fast sums' error measured now against the exact
  /// ones and recorded (see TFlowModel::MeasureFastError); -1 in the exact
  /// mode. The record is not a change of the study.
  double MeasureFastError() { return model_.MeasureFastError(); }
  /// The wake length's text ("" or 0: no limit); a change of its value
  /// counts as a change of the study.
  std::optional<TMessage> SetWakeLength(const std::string& text);
  /// One time step with the time-step text, which the study keeps, read as
  /// the step begins. Throws EConvertError or EResourceError with the study
  /// as it was.
  void Step(const std::string& timeStepText);
  /// One time step with the time-step text the study keeps.
  void Step() { Step(std::string(extras_.TimeStep)); }
  /// Count time steps, observer told after each; returns the steps made.
  /// Throws as Step does, the steps before kept.
  long StepMany(long count, const TStepObserver& observer = {});
  /// The point-velocity command on the three texts, which the study keeps.
  TCommandResult Velocity(const std::array<std::string, 3>& texts, T3dVector* velocity = nullptr);
  /// The streamline command on the five texts, which the study keeps; a
  /// traced line is kept with the study.
  TCommandResult Streamline(const std::array<std::string, 5>& texts, TFlowLine* line = nullptr);

  // --- Runs ----------------------------------------------------------------------
  // A run is a loop of passes: the front end's events (Run().ProcessEvents),
  // then one Step with the text the source gives at that moment, then the
  // run's figures (Run().StepMeasured); it ends at the top of a pass once
  // StopRun has been asked for (a continuous run still makes that pass's
  // step, a counted one does not). A text that does not convert ends a run
  // with EConvertError, its controls left running (StopRun returns them); a
  // step that would exhaust memory ends it with EResourceError, stopped.

  /// The hooks and states of the runs; a front end sets its event pump and
  /// listeners there.
  TRunLoop& Run() { return run_; }
  const TRunLoop& Run() const { return run_; }
  /// "Старт": a new run (the counters from zero, the free frames gone); it
  /// counts as a change of the study at once. Asked for while a run does its
  /// last pass (in the same round of events as the stop before it), it
  /// starts once that run has returned, rather than inside it.
  void StartRun(const TTimeStepSource& timeStepText);
  /// The run on from the study as it stands, without removing the free
  /// frames or counting anew, so a study opened and continued steps as one
  /// never stopped.
  void ContinueRun(const TTimeStepSource& timeStepText);
  /// Exactly count steps on from the study as it stands, ended earlier only
  /// by StopRun; returns the steps made. The controls are back in Idle when
  /// it returns, an exception included. Does nothing (returns 0) while a run
  /// is going on.
  long RunSteps(long count, const TTimeStepSource& timeStepText);
  /// The request to end the run going on; the controls change at once.
  void StopRun() { run_.Stop(); }
  /// From now on every run writes FOLDER/step_NNNNNN.vtp after every step
  /// whose count is a multiple of every, with the index series.pvd (see
  /// TVtpSeries). A file that cannot be written ends the run after its step
  /// and the series with it; TakeSeriesFailure then says why.
  void StartVtpSeries(const std::string& folder, long every);
  void StopVtpSeries() { series_.reset(); }
  bool WritesVtpSeries() const { return series_ != nullptr; }
  /// Why the series ended during a run, once; nullopt when it did not.
  std::optional<TMessage> TakeSeriesFailure() { return std::exchange(seriesFailure_, std::nullopt); }

  // --- Files ---------------------------------------------------------------------
  /// Saves to path; the study's file becomes path and nothing is unsaved.
  std::optional<TMessage> Save(const std::string& path);
  /// Opens the study in path in place of this one, its apply telling
  /// progress (which may cancel: kOpenCancelledMessage); on failure nothing
  /// changes.
  std::optional<TMessage> Open(const std::string& path, const TProgressCallback& progress = {});
  /// Open in two halves, so a front end can weigh the apply (from
  /// record.Parameters) between them: the file read and checked, then the
  /// record built and put in place.
  std::optional<TMessage> ReadStudy(const std::string& path, TStudyRecord& record) const;
  std::optional<TMessage> OpenRecord(const std::string& path, TStudyRecord& record,
                                     const TProgressCallback& progress = {});
  /// The study as the text of its file, as Save writes it, in text; the
  /// reason Save would refuse it otherwise (see CheckedStudyText).
  std::optional<TMessage> FileText(std::string& text) const;
  /// Opens the study a file's text holds, as Open does the file, the
  /// failures named for path; then the study's file is path (may be empty)
  /// and its unsaved flag is modified, so a copy is what its original was.
  std::optional<TMessage> OpenText(const std::string& text, const std::string& path, bool modified,
                                   const TProgressCallback& progress = {});
  std::optional<TMessage> ExportVtp(const std::string& path) const;
  std::optional<TMessage> ExportCsv(const std::string& path) const;
  /// The velocity on a grid as VTK ImageData (see quarnel::ExportVti): the
  /// progress may cancel it (ECancelled, nothing written).
  std::optional<TMessage> ExportVti(const std::string& path, const TVtiGrid& grid,
                                    const TProgressCallback& progress = {}) const;

 private:
  /// Runs change with the study marked modified while it runs, so listeners
  /// told inside see the flag; an exception restores the flag.
  template <typename F>
  auto Changing(F change) {
    const bool was = modified_;
    modified_ = true;
    try {
      return change();
    } catch (...) {
      modified_ = was;
      throw;
    }
  }

  /// The passes of a run: at most limit steps (0: until stopped).
  long RunPasses(long limit, const TTimeStepSource& timeStepText);
  void RunContinuous(TRunLoop::TRunKind kind, const TTimeStepSource& timeStepText);

  TFlowModel model_;
  TStudyExtras extras_;
  TRunLoop run_;
  std::unique_ptr<TVtpSeries> series_;
  std::optional<TMessage> seriesFailure_;
  std::string path_;
  bool modified_ = false;
};

/// The inflow report as text, its lines joined with "\n" (no newline after
/// the last), in the language.
std::string InflowReportText(const TFlowModel& model, TMessageLanguage language = TMessageLanguage::Russian);

}  // namespace quarnel
