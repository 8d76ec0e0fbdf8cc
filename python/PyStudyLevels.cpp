// The studies over refinement levels: the convergence of a diagnostic and
// its half-resolution error estimate, through the session's level pass as
// quarnel-batch --convergence and --error-estimate make them, returned as
// Tables of 1-D numpy columns (to_frame() makes a pandas.DataFrame of them).
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "python/PyErrors.h"
#include "python/PyNumbersIn.h"
#include "python/PyNumbersOut.h"
#include "python/PyResults.h"
#include "python/PyStudy.h"
#include "session/DiagnosticRequests.h"
#include "session/LevelStudies.h"

namespace quarnel::python {

namespace {

/// The request of a diagnostic a level study follows, from the command's
/// arguments.
TDiagnosticRequest LevelRequest(const std::string& diagnostic, py::object p1, py::object p2, py::object n,
                                py::object order, TMessageLanguage language) {
  // Each branch looks only at the arguments its diagnostic uses; the others are ignored without an
  // error, so an order given with a profile changes nothing.
  TDiagnosticRequest request;
  if (diagnostic == "profile") {
    if (p1.is_none() || p2.is_none() || n.is_none()) throw py::value_error("a profile takes p1, p2 and n");
    // The single points checked before either is taken: an empty array reads as no point at all.
    bool single1 = false, single2 = false;
    // ToPoints reports through its flag whether the argument was one point or an array of them.
    // Element 0 may be read only after both flags have been found true.
    const std::vector<T3dPoint> ends1 = ToPoints(p1, single1, language);
    const std::vector<T3dPoint> ends2 = ToPoints(p2, single2, language);
    if (!single1 || !single2) throw py::value_error("p1 and p2 must be single points (x, y, z)");
    request.From = ends1[0];
    request.To = ends2[0];
    // A true result is the refusal here. Two ends that are each finite can still lie so far apart
    // that the distance between them overflows.
    if (CheckProfileEnds(request.From, request.To))
      throw py::value_error("the distance between p1 and p2 must be finite");
    request.Kind = TDiagnosticKind::Profile;
    // The count is checked against the limits of the request field named here, so a profile's n
    // and a flux's n each have their own field although they share one Python argument.
    request.Count = CountArgument(n, "n", TRequestField::ProfileCount);
  } else if (diagnostic == "flux" || diagnostic == "cell_flux") {
    if (n.is_none() || order.is_none()) throw py::value_error("a " + diagnostic + " takes n and order");
    request.Kind = diagnostic == "flux" ? TDiagnosticKind::Flux : TDiagnosticKind::CellFlux;
    request.Count = CountArgument(n, "n", TRequestField::FluxSections);
    request.Order = CountArgument(order, "order", TRequestField::FluxOrder);
  } else if (diagnostic == "wall_panels") {
    // The wall panels need no further input: p1, p2, n and order are not looked at.
    request.Kind = TDiagnosticKind::WallPanels;
  } else {
    throw py::value_error("diagnostic must be 'profile', 'flux', 'cell_flux' or 'wall_panels', not '" + diagnostic +
                          "'");
  }
  return request;
}

/// The pass over the plan's levels without the GIL, Ctrl+C giving it up;
/// with present, the request's values on the study's own model after it.
TLevelPass Pass(TPyStudy& s, const TLevelPlan& plan, const TDiagnosticRequest& request, TNamedValues* present,
                std::vector<long>* presentSkipped = nullptr) {
  // The guard is held until the function returns, so it covers the level solutions as well as the
  // values on the study's own model.
  TPyStudy::TBusy busy(s);
  // The flag and the callbacks that capture it live on this stack frame. That is enough because
  // Compute returns the finished pass, so the control is no longer needed once the frame goes.
  std::atomic<bool> cancel{false};
  TLevelControl control;
  control.Cancel = &cancel;
  // Solving a level and evaluating its values are stopped in different ways: this callback asks
  // for a stop by returning false, while the value callbacks return nothing and set the shared
  // cancel flag instead.
  control.ApplyProgress = [](std::size_t, double) { return !PythonSignalRaised(); };
  control.ValueProgress = [&cancel](std::size_t, std::size_t, std::size_t, std::size_t) {
    if (PythonSignalRaised()) cancel = true;
  };
  // Starts as true so that a call without present, or one whose levels did not finish, is not
  // judged by a step that was never run.
  bool presentDone = true;
  // Everything slow happens inside this one call, so no Python object may be created or touched in
  // it; the results leave through the returned pass, present and presentSkipped.
  TLevelPass pass = s.Compute([&] {
    TLevelPass p = RunLevels(plan, {request}, control);
    // The study's own values are computed only when the caller wants them and every level is done;
    // after a failed or cancelled pass they would have nothing to be compared with.
    if (present && p.Outcome == TLevelOutcome::Done) {
      TDiagnosticsControl values;
      values.Cancel = &cancel;
      values.Progress = [&cancel](std::size_t, std::size_t) {
        if (PythonSignalRaised()) cancel = true;
      };
      // The request is taken back from the pass, so the study's values and the levels' values
      // answer the same question. Entry 0 is the only one, as RunLevels was given a single
      // request.
      presentDone = DiagnosticValues(s.Session().Model(), p.Requests[0], *present, values, presentSkipped);
    }
    return p;
  });
  // Failure is read only for this outcome, which has to come with a message. A cancelled apply is
  // not a bad argument, so it is kept out of the ValueError; if control gets this far with one,
  // the next check raises RuntimeError.
  if (pass.Outcome == TLevelOutcome::ApplyFailed && !(*pass.Failure == kApplyCancelledMessage))
    RaiseMessage(PyExc_ValueError, *pass.Failure, s.Language());
  if (pass.Outcome != TLevelOutcome::Done || !presentDone) throw std::runtime_error("the diagnostic was not computed");
  return pass;
}

// The dtype is named because numpy would make a float64 array of an empty list; with it the column
// holds text even when there are no rows.
py::object Names(const TNamedValues& values) {
  py::list names;
  for (const auto& v : values) names.append(v.first);
  return Numpy().attr("array")(names, py::arg("dtype") = "str");
}

// The member pointer picks the column, so one function serves the order, the extrapolated value,
// the index and the ratio. A row without a value becomes NaN, which keeps all columns equally
// long.
LongArray OptionalColumn(const std::vector<TConvergenceValue>& values,
                         std::optional<Extended> TConvergenceValue::*member) {
  return Column<long double>(values.size(), [&](std::size_t i) {
    const std::optional<Extended>& v = values[i].*member;
    return v ? *v : std::numeric_limits<long double>::quiet_NaN();
  });
}

}  // namespace

// Both commands take the same path: the arguments become a request, the model's parameters become
// a plan of levels, Pass solves and evaluates them, and the analysis fills a dict column by
// column. A Python dict keeps insertion order, so moving an assignment moves its column.
void BindStudyLevels(py::class_<TPyStudy>& study) {
  study.def(
      "convergence",
      [](TPyStudy& s, const std::string& diagnostic, py::object levels, py::object p1, py::object p2, py::object n,
         py::object order, const std::string& ladderName) {
        const TDiagnosticRequest request = LevelRequest(diagnostic, p1, p2, n, order, s.Language());
        // The argument counts refinements, not solutions: levels=2 solves levels 0, 1 and 2 and
        // gives the columns level_0 to level_2.
        const int refinements = CountArgument(levels, "levels", TRequestField::ConvergenceLevels);
        const std::optional<TLadder> ladder = LadderOfName(ladderName);
        if (!ladder)
          throw py::value_error("ladder must be 'diagonal', 'rings', 'grid', 'h' or 'h-faster', not '" + ladderName +
                                "'");
        std::string reason;
        // The plan comes from the study's parameters alone. When none can be made the result is
        // empty and reason holds the text for the error.
        const std::optional<TLevelPlan> plan = PlanConvergence(s.Model(), refinements, reason, *ladder);
        if (!plan) throw py::value_error("no convergence study: " + reason);
        // The finest level's counts checked as the apply checks them, so that
        // a ladder that would not fit is refused with the apply's message.
        if (std::optional<TMessage> refusal = TFlowModel::CheckParameters(plan->Parameters.back()))
          RaiseMessage(PyExc_ValueError, *refusal, s.Language());
        // No values of the study's own model are asked for: level 0 is a fresh solution of the
        // same parameters, so free frames from earlier steps have no part in the comparison.
        const TLevelPass pass = Pass(s, *plan, request, nullptr);
        // The values judged against the scale quarnel-batch --convergence takes.
        const std::optional<std::vector<TConvergenceValue>> analysed =
            AnalyseLevels(pass.Values[0], DiagnosticScale(s.Model(), request.Kind), &pass.Flags[0]);
        // The columns below index every row at every level and take the row names from level 0,
        // which is meaningful only when all levels gave the same values; otherwise there is no
        // table.
        if (!analysed) throw std::runtime_error("the levels give different values; no convergence study");
        const std::vector<TConvergenceValue>& values = *analysed;
        py::dict table;
        // The first index of Values is the request and the second the level, so this is the
        // coarsest level's list of names.
        table["value"] = Names(pass.Values[0][0]);
        for (std::size_t k = 0; k < plan->Parameters.size(); ++k)
          table[py::str("level_" + std::to_string(k))] =
              Column<long double>(values.size(), [&](std::size_t i) { return values[i].Levels[k]; });
        // These three are NaN in rows where the analysis found no such number; the note and the
        // verdict columns are the place to look for why.
        table["observed_order"] = OptionalColumn(values, &TConvergenceValue::ObservedOrder);
        table["extrapolated"] = OptionalColumn(values, &TConvergenceValue::Extrapolated);
        table["gci"] = OptionalColumn(values, &TConvergenceValue::Gci);
        py::list notes;
        for (const TConvergenceValue& v : values) notes.append(v.Note);
        table["note"] = Numpy().attr("array")(notes, py::arg("dtype") = "str");
        // The order of every three neighbouring levels (order_j from levels
        // j, j + 1, j + 2), the asymptotic check and the verdict.
        const std::size_t triples = plan->Parameters.size() >= 3 ? plan->Parameters.size() - 2 : 0;
        // Three levels (levels=2) give the one column order_0, and two levels give none. The size
        // test above also keeps the unsigned subtraction from wrapping to a huge count if there
        // were fewer than two levels.
        for (std::size_t j = 0; j < triples; ++j)
          table[py::str("order_" + std::to_string(j))] = Column<long double>(values.size(), [&](std::size_t i) {
            const std::vector<std::optional<Extended>>& orders = values[i].Orders;
            // A row may carry fewer orders than there are columns, or an empty entry among them;
            // both read as NaN, and the index is tested before the entry is touched.
            return j < orders.size() && orders[j] ? *orders[j] : std::numeric_limits<long double>::quiet_NaN();
          });
        table["asymptotic_ratio"] = OptionalColumn(values, &TConvergenceValue::AsymptoticRatio);
        py::list verdicts;
        for (const TConvergenceValue& v : values) verdicts.append(VerdictText(v.Verdict));
        table["verdict"] = Numpy().attr("array")(verdicts, py::arg("dtype") = "str");
        // The column exists only for a ladder other than the default, so a reader of the table has
        // to allow for its absence.
        if (*ladder != TLadder::Diagonal) {
          py::list names;
          // The name is repeated for each row because every column must have one entry per value.
          for (std::size_t i = 0; i < values.size(); ++i) names.append(LadderName(*ladder));
          table["ladder"] = Numpy().attr("array")(names, py::arg("dtype") = "str");
        }
        // What the proximity rule did at each level, and the note of a value
        // whose left-out share does not fall.
        auto flag = [&](std::size_t i, std::size_t k) {
          // A row may have flags for fewer levels than the plan has; a default TValueFlags stands
          // in for a missing one, so the three columns of each level can be filled without a test
          // of their own.
          return k < values[i].LevelFlags.size() ? values[i].LevelFlags[k] : TValueFlags{};
        };
        for (std::size_t k = 0; k < plan->Parameters.size(); ++k) {
          const std::string level = std::to_string(k);
          table[py::str("on_frame_" + level)] =
              Column<bool>(values.size(), [&](std::size_t i) { return flag(i, k).OnFrame; });
          table[py::str("skipped_frames_" + level)] =
              Column<long long>(values.size(), [&](std::size_t i) { return (long long)flag(i, k).SkippedFrames; });
          table[py::str("skipped_share_" + level)] =
              Column<long double>(values.size(), [&](std::size_t i) { return flag(i, k).SkippedShare; });
        }
        py::list proximity;
        for (const TConvergenceValue& v : values) proximity.append(VerdictNote(v));
        table["verdict_note"] = Numpy().attr("array")(proximity, py::arg("dtype") = "str");
        return AsTable(table);
      },
      py::arg("diagnostic"), py::arg("levels") = 2, py::kw_only(), py::arg("p1") = py::none(),
      py::arg("p2") = py::none(), py::arg("n") = py::none(), py::arg("order") = py::none(),
      py::arg("ladder") = "diagonal",
      R"(The convergence of a diagnostic with the discretization, as quarnel-batch --convergence
computes it: the study's parameters solved afresh at levels 0 to levels (1 to
6), each doubling the rings, rows and cols and halving h (free frames are not
carried over), the diagnostic ('profile' with p1, p2, n; 'flux' or
'cell_flux' with n, order; 'wall_panels') evaluated on each. ladder (as
quarnel-batch --ladder) says what the levels refine: 'diagonal' (all
together), 'rings', 'grid' (rows and cols), 'h' (h alone) or 'h-faster'
(rings, rows, cols doubled and h quartered). Returns a dict of 1-D numpy
arrays, one row per value: value (its name), level_0 ... level_K,
observed_order, extrapolated, gci (longdouble, NaN where there is none),
note, order_0 ... (the order of each three neighbouring levels),
asymptotic_ratio and verdict, for a ladder other than 'diagonal' a column
ladder with its name, then what the proximity rule did at each level:
on_frame_K, skipped_frames_K, skipped_share_K (as the diagnostic's columns),
and verdict_note (why a value is not asymptotic, and 'proximity rule does not
refine' where the left-out share stays above 1 % and does not fall below 0.7
of the level before's). Each level is solved once.)");

  study.def(
      "error_estimate",
      [](TPyStudy& s, const std::string& diagnostic, py::object p1, py::object p2, py::object n, py::object order,
         py::object levels) {
        const TDiagnosticRequest request = LevelRequest(diagnostic, p1, p2, n, order, s.Language());
        // Two levels are the study and its half-resolution model; three add a model refined once,
        // from which an order can be observed instead of assumed.
        const int count = levels.is_none() ? 2 : static_cast<int>(IntegerArgument(levels, "levels", 2, 3));
        std::string reason;
        const std::optional<TLevelPlan> plan = PlanErrorEstimate(s.Model(), count, reason);
        if (!plan) throw py::value_error("no error estimate: " + reason);
        // Filled by Pass during its computation and read by EstimateOfPass after it, so both must
        // be declared here and outlive the two calls.
        TNamedValues present;
        std::vector<long> presentSkipped;
        // Unlike convergence, this asks for values on the model as it stands, free frames
        // included, while the plan's levels are solved afresh.
        const TLevelPass pass = Pass(s, *plan, request, &present, &presentSkipped);
        // The 0 selects the pass's only request. Values and skipped-frame counts go in together,
        // since the mark of a row compares what was left out at the two resolutions.
        const std::optional<std::vector<TErrorEstimateValue>> estimates =
            EstimateOfPass(pass, 0, present, presentSkipped, DiagnosticScale(s.Model(), request.Kind));
        if (!estimates) throw std::runtime_error("the levels give different values; no error estimate");
        const std::vector<TErrorEstimateValue>& e = *estimates;
        // Works for members that convert directly to long double; the optional refined value
        // cannot go through it and has its own loop below.
        auto column = [&](auto member) {
          return Column<long double>(e.size(), [&](std::size_t i) { return e[i].*member; });
        };
        auto texts = [&](auto text) {
          py::list list;
          for (const TErrorEstimateValue& v : e) list.append(text(v));
          return Numpy().attr("array")(list, py::arg("dtype") = "str");
        };
        // The integer type is named so that the column is int64 on every platform and also when
        // there are no rows.
        auto counts = [&](long TErrorEstimateValue::*member) {
          py::list list;
          for (const TErrorEstimateValue& v : e) list.append(v.*member);
          return Numpy().attr("array")(list, py::arg("dtype") = "int64");
        };
        py::dict table;
        // The names come from the study's own values, and the rows of the estimates must stand in
        // the same order.
        table["value"] = Names(present);
        table["present"] = column(&TErrorEstimateValue::Value);
        table["half_resolution"] = column(&TErrorEstimateValue::Half);
        table["difference"] = column(&TErrorEstimateValue::Difference);
        // With present 1.00 and half_resolution 1.10 the difference is -0.10; at order 1 the
        // estimated error is 0.10 / (2 - 1) = 0.10, and at order 2 it is 0.10 / (4 - 1), about
        // 0.033.
        table["estimated_error"] = column(&TErrorEstimateValue::EstimatedError);
        table["order"] = column(&TErrorEstimateValue::Order);
        table["order_source"] = texts([](const TErrorEstimateValue& v) { return OrderSourceText(v.Source); });
        // Empty in a two-level estimate, where no refined model is solved, and then given as NaN.
        table["finer"] = Column<long double>(e.size(), [&](std::size_t i) {
          return e[i].Finer ? *e[i].Finer : std::numeric_limits<long double>::quiet_NaN();
        });
        table["skipped_frames"] = counts(&TErrorEstimateValue::Skipped);
        table["half_skipped_frames"] = counts(&TErrorEstimateValue::HalfSkipped);
        table["mark"] = texts([](const TErrorEstimateValue& v) { return SkipMarkText(v.Mark); });
        // After steps the half model is still steady: said as a warning.
        if (!s.Model().FreeVortexFrames.empty() &&
            PyErr_WarnEx(PyExc_UserWarning, SteadyHalfNote(s.Model().StepCount).c_str(), 1) != 0)
          throw py::error_already_set();
        // A warnings filter that turns the warning into an exception makes PyErr_WarnEx return
        // nonzero; the Python error already set is then thrown on and the finished table is
        // dropped.
        return AsTable(table);
      },
      py::arg("diagnostic"), py::kw_only(), py::arg("p1") = py::none(), py::arg("p2") = py::none(),
      py::arg("n") = py::none(), py::arg("order") = py::none(), py::arg("levels") = py::none(),
      R"(The diagnostic's values (as for convergence) on the study as it is and on its parameters
at half the resolution (rings, rows and cols halved, h doubled; a steady
solution of its own), as quarnel-batch --error-estimate computes them;
levels=3 solves the model refined once as well, for the order.
Returns a dict of 1-D numpy arrays, one row per value: value (its name),
present, half_resolution, difference (present - half_resolution) and
estimated_error = (half_resolution - present) / (2^order - 1), which
estimates present - exact (the difference has the opposite sign), as
longdouble; order (1 assumed with two levels, or where the three levels
give none in 0.5..4), order_source ('assumed', 'observed' or
'not_usable'), finer (the refined level's value, NaN with two levels),
skipped_frames and half_skipped_frames (the frames the proximity rule left
out at each level) and mark ('half_skips_more', 'present_skips_more' or
''). After steps a UserWarning says that the half model is steady, so the
difference includes the wake.)");
}

}  // namespace quarnel::python
