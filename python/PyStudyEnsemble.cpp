// Study.monitors: the run monitors of the study's next steps, as the batch
// driver's --monitor writes them, and with ensemble=M their figures over M
// realisations, as --ensemble M writes them: the study itself is
// realisation 0 and makes the steps; the others are copies of its state,
// their time steps k units in the last place off (k = 0, +K, -K, ...).
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/Monitors.h"
#include "python/PyErrors.h"
#include "python/PyNumbersIn.h"
#include "python/PyNumbersOut.h"
#include "python/PyResults.h"
#include "python/PyStudy.h"
#include "session/EnsembleRun.h"

namespace quarnel::python {

namespace {

py::dict Monitors(TPyStudy& s, long steps, py::object ensemble, long ulps, bool passes, py::object divergence) {
  const int m = ensemble.is_none() ? 0 : static_cast<int>(IntegerArgument(ensemble, "ensemble", 1, 1000));
  // divergence=K: a shadow run from the same state, its time step K units
  // in the last place off, as quarnel-batch --monitor-divergence=K runs it.
  int shadowUlps = 0;
  if (!divergence.is_none()) {
    if (m > 0) throw py::value_error("divergence and ensemble do not go together");
    shadowUlps = static_cast<int>(IntegerArgument(divergence, "divergence", -1000, 1000));
    if (shadowUlps == 0) throw py::value_error("divergence must be 1 to 1000 or -1 to -1000, not 0");
  }
  std::optional<TFlowModel> shadow;
  if (shadowUlps != 0) {
    shadow.emplace(s.Model());
    shadow->SetListener(nullptr);
  }
  std::vector<Extended> distances;
  auto distance = [&] {
    if (shadow) distances.push_back(FrameDivergence(s.Model(), *shadow));
  };
  TEnsembleRun run(s.Model(), m > 0 ? m : 1, static_cast<int>(ulps), {}, passes);
  const std::vector<std::string>& names = run.Columns();
  std::vector<std::vector<std::optional<TEnsembleFigures>>> table;
  auto rows = [&] {
    table.push_back(WithoutGil([&] { return run.Figures(s.Model()); }));
    distance();
  };
  rows();
  for (long k = 0; k < steps; ++k) {
    if (s.Step(1, py::none(), py::none()) != 1 || PyErr_Occurred()) break;
    const Extended dt = TimeStepOfText(s.Session().Extras().TimeStep);
    try {
      WithoutGil([&] {
        run.Step(dt);
        if (shadow) shadow->TimeStep(PerturbedTimeStep(dt, shadowUlps));
        return true;
      });
    } catch (const EResourceError& e) {
      RaiseMessage(PyExc_MemoryError, e.Message, s.Language());
    }
    rows();
  }
  if (PyErr_Occurred()) throw py::error_already_set();

  // The columns: the monitors' own for a plain run, else step,
  // realisations and the four figures of every other column.
  py::dict columns;
  const std::size_t n = table.size();
  auto figure = [&](std::size_t c, Extended TEnsembleFigures::*member) {
    return Column<Extended>(n, [&](std::size_t i) {
      return table[i][c] ? (*table[i][c]).*member : std::numeric_limits<Extended>::quiet_NaN();
    });
  };
  columns["step"] =
      Column<std::int64_t>(n, [&](std::size_t i) { return static_cast<std::int64_t>(table[i][0]->Mean); });
  if (m == 0) {
    // The divergence column stands where the batch driver's does: after the
    // monitors' own, before the passes'.
    auto addDivergence = [&] {
      if (shadow) columns["divergence"] = Column<Extended>(n, [&](std::size_t i) { return distances[i]; });
    };
    for (std::size_t c = 1; c < names.size(); ++c) {
      if (names[c] == "fast_corners") addDivergence();
      columns[py::str(names[c])] = figure(c, &TEnsembleFigures::Mean);
    }
    if (!passes) addDivergence();
    return AsTable(columns);
  }
  columns["realisations"] = Column<std::int64_t>(n, [&](std::size_t) { return static_cast<std::int64_t>(m); });
  for (std::size_t c = 1; c < names.size(); ++c) {
    columns[py::str(names[c] + "_mean")] = figure(c, &TEnsembleFigures::Mean);
    columns[py::str(names[c] + "_spread")] = figure(c, &TEnsembleFigures::Spread);
    columns[py::str(names[c] + "_min")] = figure(c, &TEnsembleFigures::Min);
    columns[py::str(names[c] + "_max")] = figure(c, &TEnsembleFigures::Max);
  }
  return AsTable(columns);
}

}  // namespace

void BindStudyEnsemble(py::class_<TPyStudy>& study) {
  study.def(
      "monitors",
      [](TPyStudy& s, py::object steps, py::object ensemble, py::object ulps, bool passes, py::object divergence) {
        return Monitors(s, static_cast<long>(IntegerArgument(steps, "steps", 0, 10000000)), ensemble,
                        static_cast<long>(IntegerArgument(ulps, "ulps", 1, 1000000)), passes, divergence);
      },
      py::arg("steps"), py::kw_only(), py::arg("ensemble") = py::none(), py::arg("ulps") = 1, py::arg("passes") = false,
      py::arg("divergence") = py::none(),
      R"(monitors(steps, *, ensemble=None, ulps=1, passes=False, divergence=None): makes steps time steps
and returns the run monitors of the state before them and after each, as a
Table (to_frame() gives a pandas.DataFrame): the columns of quarnel-batch
--monitor (step, time, dt, free_frames, circulation, shed, ..., and with
passes=True fast_corners, fastest_corner_u, closest_pass_h), numpy.longdouble.
With divergence=K (1 to 1000 or -1 to -1000) a shadow run from the same
state, its time step K units in the last place off, follows the steps, and
a column divergence before the passes' holds the largest distance between a
corner of the study and of the shadow in tube lengths, as quarnel-batch
--monitor-divergence=K (the shadow is not kept; not with ensemble).

With ensemble=M the steps are those of M realisations, as quarnel-batch
--ensemble M,ulps: the study itself (realisation 0, which keeps its steps)
and M - 1 copies of its state whose time steps are 0, +ulps, -ulps,
+2 ulps, ... units in the last place off; the columns are then step,
realisations and, for every monitor, NAME_mean, NAME_spread (the standard
deviation over M - 1; 0 where they agree, nan for M = 1), NAME_min and
NAME_max over the realisations. The
copies are not kept. Ctrl+C ends the steps after the one in progress with
KeyboardInterrupt; the study keeps the steps it made.)");
}

}  // namespace quarnel::python
