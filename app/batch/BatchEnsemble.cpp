// --ensemble: realisations of the study beside its own run, each from the
// state the steps start from with its time step a few units in the last place
// off, and the monitors' figures over all of them.
//
// Realisation 0 is the run itself (what every other action prints); the
// others are copies stepped after it. With as many realisations as threads
// or more they are stepped side by side, one a thread, each step then
// computed on its one thread; with fewer, one after another on all threads.
// Over several processes each steps its own block of them (the run's own
// step is shared as ever) and their monitor rows are gathered. Every step is
// exact either way, so the figures are the same on any thread or process
// count.
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "app/batch/BatchRun.h"
#include "model/NumberText.h"
#include "runtime/BlockDistribution.h"
#include "session/MessageCatalogue.h"
#include "study/StudyFile.h"

namespace quarnel {

namespace {

// The number of columns of the run's monitor rows.
std::size_t MonitorColumnCount(const TBatchRun& run) {
  return MonitorColumns(MonitorCsvHeader(MonitorSections(run.Model(), run.MonitorSettings),
                                         run.Options.DivergenceUlps != 0, run.Options.MonitorPasses))
      .size();
}

// Realisation index's time step now: the study's, offset.
Extended RealisationTimeStep(const TBatchRun& run, std::size_t index) {
  const Extended dt = TimeStepOfText(run.Session.Extras().TimeStep);
  return PerturbedTimeStep(dt, static_cast<int>(RealisationOffset(index, run.Options.EnsembleUlps)));
}

// The first realisation of this process's block and the block's end, of
// the realisations 1 to M - 1.
void Block(const TBatchRun& run, std::size_t& begin, std::size_t& end) {
  const std::size_t others = static_cast<std::size_t>(run.Options.Ensemble - 1);
  const TBlockDistribution* d = BlockDistribution();
  begin = d ? BlockBegin(others, d->Part(), d->Parts()) : 0;
  end = d ? BlockBegin(others, d->Part() + 1, d->Parts()) : others;
}

// The distribution of the run switched off while this process works on its
// own realisations alone.
class TAlone {
 public:
  TAlone() : saved_(BlockDistribution()) { SetBlockDistribution(nullptr); }
  ~TAlone() { SetBlockDistribution(saved_); }
  TAlone(const TAlone&) = delete;
  TAlone& operator=(const TAlone&) = delete;

 private:
  TBlockDistribution* saved_;
};

// The rows of every realisation (1 to M - 1) into run.EnsembleRows, each
// process's own computed by step (which steps it first when asked to) and
// the others gathered. The message of the first realisation that failed.
std::optional<std::string> GatherRows(TBatchRun& run, bool step) {
  const std::size_t others = static_cast<std::size_t>(run.Options.Ensemble - 1);
  const std::size_t columns = MonitorColumnCount(run);
  // An item: the values, whether each is there, and the status (0 done, 1
  // failed).
  const std::size_t width = 2 * columns + 1;
  std::vector<Extended> items(others * width, 0);
  std::size_t begin = 0, end = 0;
  Block(run, begin, end);
  std::vector<std::string> failures(run.Realisations.size());
  Extended dtBase = 0;
  const bool timeStepKnown = TryTextToExtended(run.Session.Extras().TimeStep, dtBase);
  {
    TAlone alone;
    ForEachRealisation(run.Realisations.size(), [&](std::size_t j) {
      TBatchRun::TRealisation& r = run.Realisations[j];
      Extended* item = &items[(begin + j) * width];
      try {
        if (step) {
          if (!timeStepKnown) throw EConvertError(Message(TMessageId::BadTimeStep, run.Session.Extras().TimeStep));
          r.Model.TimeStep(RealisationTimeStep(run, r.Index));
        }
        const TMonitorValues values = MonitorValuesOf(run, r.Model, r.MonitoredTime);
        r.MonitoredTime = r.Model.ModelTime;
        for (std::size_t c = 0; c < columns && c < values.size(); ++c) {
          item[c] = values[c] ? *values[c] : 0;
          item[columns + c] = values[c] ? 1 : 0;
        }
      } catch (const EMessageError& e) {
        item[width - 1] = 1;
        failures[j] = MessageText(e.Message, BatchLanguage());
      } catch (const std::bad_alloc&) {
        item[width - 1] = 1;
        failures[j] = MessageText(kOutOfMemoryMessage, BatchLanguage());
      }
    });
  }
  if (TBlockDistribution* d = BlockDistribution()) d->Gather(items.data(), others, width * sizeof(Extended));
  run.EnsembleRows.assign(others, TMonitorValues(columns));
  for (std::size_t i = 0; i < others; ++i) {
    const Extended* item = &items[i * width];
    if (item[width - 1] != 0) {
      const std::string step = std::to_string(run.Model().StepCount);
      const bool local = i >= begin && i < end;
      return "quarnel-batch: realisation " + std::to_string(i + 1) + " of the ensemble could not make step " + step +
             (local ? ": " + failures[i - begin] : std::string(" (on another process)")) + "; the run ends there";
    }
    for (std::size_t c = 0; c < columns; ++c)
      if (item[columns + c] != 0) run.EnsembleRows[i][c] = item[c];
  }
  return std::nullopt;
}

std::string PatternPath(const std::string& pattern, std::size_t index) {
  std::string path = pattern;
  const std::string number = std::to_string(index);
  for (std::size_t at = path.find("{k}"); at != std::string::npos; at = path.find("{k}", at + number.size()))
    path.replace(at, 3, number);
  return path;
}

}  // namespace

TMonitorValues MonitorValuesOf(const TBatchRun& run, const TFlowModel& model, Extended previousTime) {
  TMonitorRow row = ComputeMonitors(model, run.MonitorSettings, previousTime);
  if (run.Options.MonitorPasses) row.Passes = ComputeCornerPasses(model);
  return MonitorRowValues(MonitorCsvRow(row));
}

void StartEnsemble(TBatchRun& run) {
  if (run.Options.Ensemble < 1 || run.EnsembleMade) return;
  std::size_t begin = 0, end = 0;
  Block(run, begin, end);
  run.Realisations.clear();
  run.Realisations.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    TBatchRun::TRealisation r;
    r.Index = i + 1;
    r.Model = run.Model();
    r.Model.SetListener(nullptr);
    r.MonitoredTime = run.MonitoredStep ? run.MonitoredTime : r.Model.ModelTime;
    run.Realisations.push_back(std::move(r));
  }
  run.EnsembleMade = true;
  GatherRows(run, false);
}

std::optional<std::string> StepEnsemble(TBatchRun& run) {
  if (run.Options.Ensemble < 1) return std::nullopt;
  return GatherRows(run, true);
}

std::optional<TMessage> SaveEnsemble(TBatchRun& run) {
  const std::string& pattern = run.Options.EnsembleSavePattern;
  if (pattern.empty() || run.Options.Ensemble < 1) return std::nullopt;
  const TBlockDistribution* d = BlockDistribution();
  if (!d || d->Part() == 0)
    if (std::optional<TMessage> failure = SaveStudy(run.Model(), run.Session.Extras(), PatternPath(pattern, 0)))
      return failure;
  for (const TBatchRun::TRealisation& r : run.Realisations) {
    TStudyExtras extras = run.Session.Extras();
    Extended dt = 0;
    if (TryTextToExtended(extras.TimeStep, dt)) extras.TimeStep = ShortestRoundTrip(RealisationTimeStep(run, r.Index));
    if (std::optional<TMessage> failure = SaveStudy(r.Model, extras, PatternPath(pattern, r.Index))) return failure;
  }
  return std::nullopt;
}

}  // namespace quarnel
