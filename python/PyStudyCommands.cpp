// The commands of a study: apply, step, velocity, streamline, the
// diagnostics, the inflow report, the fast mode's measurement, save and the
// exports.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "model/Commands.h"
#include "model/FieldFrames.h"
#include "model/NumberText.h"
#include "python/PyErrors.h"
#include "python/PyNumbersIn.h"
#include "python/PyPaths.h"
#include "python/PyResults.h"
#include "python/PyStudy.h"
#include "runtime/Interruption.h"
#include "runtime/WorkerPool.h"
#include "session/DiagnosticRequests.h"
#include "study/StudyDescription.h"

namespace quarnel::python {

namespace {

/// A diagnostic's table computed on the study, as numpy columns.
template <typename TResult>
py::dict Table(TPyStudy& s, const TDiagnosticTable<TResult>& table, const TDiagnosticRequest& request) {
  // Filled by reference from the computing lambda. Diagnostic raises when the computation returns
  // false, so a partly filled result never reaches the numpy conversion.
  TResult result;
  // Diagnostic takes the TBusy itself. A caller of Table must not hold one already, or this call
  // would be refused as busy even from the same thread.
  s.Diagnostic(
      [&](const TFlowModel& model, const TDiagnosticsControl& c) { return table.Compute(model, request, result, c); });
  // Runs after Diagnostic has taken the GIL back, which making numpy arrays needs. The study is no
  // longer marked busy, but result is local, so another thread's command cannot change it.
  return NumpyTable(table, result);
}

/// A flux or a cell flux of n sections by Gauss-Legendre of the order.
TDiagnosticRequest FluxRequest(TDiagnosticKind kind, py::object n, py::object order) {
  // Shared by flux and cell_flux, which differ in the kind only. Both counts are read before the
  // study is marked busy, so a bad argument raises without starting a command.
  TDiagnosticRequest request;
  request.Kind = kind;
  request.Count = CountArgument(n, "n", TRequestField::FluxSections);
  request.Order = CountArgument(order, "order", TRequestField::FluxOrder);
  return request;
}

/// The velocities at the points on the run kernel (the frames prepared
/// once) over the worker threads, in batches of
/// about a tenth of a second with a look for Ctrl+C after each; false when
/// it came (the rest not computed). Each point's velocity is its own: the
/// batches change no bit.
bool VelocitiesInBatches(const TFlowModel& model, const std::vector<T3dPoint>& p, std::vector<T3dVector>& v) {
  using TClock = std::chrono::steady_clock;
  constexpr double kBatchSeconds = 0.1;
  // A first guess in proportion to the threads: 8 workers start with 2048 points. Later batches
  // follow the measured time.
  std::size_t batch = 256 * static_cast<std::size_t>(WorkerThreadCount());
  const TFieldFrames field = model.ExactField();
  // Both subspans use the same offset and count, so v[i] belongs to p[i]. With no points the loop
  // is skipped and the answer is true.
  for (std::size_t done = 0; done < p.size();) {
    const std::size_t count = std::min(batch, p.size() - done);
    const TClock::time_point start = TClock::now();
    model.VelocitiesAt(field, std::span(p).subspan(done, count), std::span(v).subspan(done, count));
    done += count;
    // Asked only while points remain: after the last batch the answer is complete and is returned.
    if (done < p.size() && PythonSignalRaised()) return false;
    // The next batch sized for the time the last one took, growing at
    // most fourfold.
    const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
    // The last batch's points per second times 0.1 s. 2048 points in 0.05 s give 4096; in 0.01 s
    // they give 20480, which the next line cuts to 8192. A measured time of zero takes the
    // fourfold cap and avoids dividing by zero.
    const double fit = seconds > 0 ? static_cast<double>(count) * kBatchSeconds / seconds : 4.0 * count;
    // The floor of 64 keeps the batch from rounding down to zero, with which the loop would never
    // advance: 2048 points in 10 s give a fit of 20.48, raised to 64. The cap is applied in
    // double, before the cast to an integer.
    batch = std::max<std::size_t>(64, static_cast<std::size_t>(std::min(fit, 4.0 * count)));
  }
  return true;
}

}  // namespace

// The commands that compute convert their arguments first, then take a TBusy (directly or through
// Diagnostic), run the work in Compute, and make Python objects or raise only after it returns
// with the GIL. s.Model() has to be called before Compute, since it checks that the study is at
// rest and would throw inside the body; the non-const s.Session() makes no such check and may be
// used there.
void BindStudyCommands(py::class_<TPyStudy>& study) {
  // TextsWith builds the whole set of eight texts before Apply sees any: apply(h=0.1) passes the
  // new h with the seven current texts. The signature takes every keyword, so names are left to
  // TextsWith.
  study.def(
      "apply", [](TPyStudy& s, const py::kwargs& parameters) { s.Apply(s.TextsWith(parameters)); },
      R"(apply(**parameters): the program's Apply with the given parameters changed (length, height, width,
speed, rings, rows, cols, h; numbers or texts), the others as they are. The
free frames, the step count and the model time start anew. A refused text
raises ValueError and changes nothing.)");

  study.def(
      "step",
      [](TPyStudy& s, py::object n, py::object dt, py::object progress, py::object series, py::object every,
         py::object grid, py::object box) {
        // Zero steps are accepted, and the upper bound is long's own maximum, so the cast loses
        // nothing.
        const long count = static_cast<long>(IntegerArgument(n, "n", 0, std::numeric_limits<long>::max()));
        if (series.is_none()) {
          if (!grid.is_none() || !box.is_none()) throw py::value_error("grid and box go with series");
          return s.Step(count, dt, progress);
        }
        // As quarnel-batch --vtp-series DIR [--every K] [--grid ...]: the
        // folder checked before the first step, each due step's files
        // written after it. An empty name is refused as the option refuses
        // it: the files would land in whatever folder the interpreter is in.
        const std::string folder = PathOf(series);
        if (folder.empty()) throw py::value_error("series needs a folder");
        // Step gets a pointer to this local object and returns before it is destroyed. every
        // starts at 1, since a step count cannot be tested as a multiple of 0.
        TVtpSeries files(folder, static_cast<long>(IntegerArgument(every, "every", 1, 10000000)));
        // The model is needed for box=None, where the box is taken around the tube and its wake.
        // The grid is set before CheckWritable and the steps, so a bad one raises with no step
        // made.
        if (!grid.is_none()) files.SetGrid(GridArgument(s.Model(), grid, box));
        CheckFile(files.CheckWritable(), s);
        return s.Step(count, dt, progress, &files);
      },
      py::arg("n") = 1, py::arg("dt") = py::none(), py::arg("progress") = py::none(), py::kw_only(),
      py::arg("series") = py::none(), py::arg("every") = 1, py::arg("grid") = py::none(), py::arg("box") = py::none(),
      R"(Makes n time steps and returns the number made.

dt, when given, becomes the study's time step (a number or a text; a
refused one raises ValueError and changes nothing); by default the study's
own time step is used (0.04 in a new study). progress(done, n) is called
after every step; a false value it returns other than None (False, 0,
numpy.False_) stops there. Ctrl+C ends the steps after
the step in progress with KeyboardInterrupt, the study whole: steps go on
from it with the same bits as if never stopped. A step without memory left
raises MemoryError and changes nothing.

series=FOLDER writes FOLDER/step_NNNNNN.vtp after every step whose count is
a multiple of every, with the index series.pvd for ParaView, and with
grid=(nx, ny, nz) (and box=) the velocity on that grid as step_NNNNNN.vti
with grid.pvd, as quarnel-batch --vtp-series FOLDER --every K --grid writes
them; a file that cannot be written raises OSError after the step before it.)");

  study.def(
      "velocity",
      [](TPyStudy& s, py::object points) -> py::object {
        // Set by ToPoints when the input is one point; it decides the shape of the result below.
        bool single = false;
        const std::vector<T3dPoint> p = ToPoints(points, single, s.Language());
        std::vector<T3dVector> v(p.size());
        {
          // The inner block frees the study as soon as v is filled; the conversion after it works
          // on local data only.
          TPyStudy::TBusy busy(s);
          const TFlowModel& model = s.Model();
          const bool done = s.Compute([&] { return VelocitiesInBatches(model, p, v); });
          // Thrown once Compute has returned, with the GIL held and the computing mark cleared.
          // The partly filled v is dropped and unwinding releases busy.
          if (!done) throw EInterrupted();
        }
        std::vector<T3dPoint> rows(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) rows[i] = Point3d(v[i].x, v[i].y, v[i].z);
        LongArray out = PointRows(rows);
        // PointRows gives one row of three here; reshape drops the outer dimension, so a (3,)
        // input gets a (3,) result.
        if (single) return out.attr("reshape")(3);
        return out;
      },
      py::arg("points"),
      R"(The velocity at points: an array-like of shape (N, 3) (or one point (3,)) in, an (N, 3)
numpy.longdouble array out (or (3,)), each row the program's point velocity
command at that point. Coordinates read as the module reads every number; a
coordinate that is no finite number raises ValueError.)");

  study.def(
      "streamline",
      [](TPyStudy& s, py::object start, py::object length, py::object step) {
        bool single = false;
        const std::vector<T3dPoint> p = ToPoints(start, single, s.Language());
        if (!single) throw py::value_error("start must be one point (x, y, z)");
        Extended values[2];
        // The order matters: the values are tested for being finite only after both conversions
        // have succeeded. Zero and negative numbers pass here and are left to the streamline
        // command.
        if (!TryToExtended(length, values[0]) || !TryToExtended(step, values[1]) || !std::isfinite(values[0]) ||
            !std::isfinite(values[1]))
          RaiseMessage(PyExc_ValueError, Message(TMessageId::BadFlowLineInput), s.Language());
        // The session's command takes texts, in the order x, y, z, length, step. The shortest
        // round-trip form reads back as the same number, so the detour costs no precision.
        const std::array<std::string, 5> texts{ShortestRoundTrip(p[0].x), ShortestRoundTrip(p[0].y),
                                               ShortestRoundTrip(p[0].z), ShortestRoundTrip(values[0]),
                                               ShortestRoundTrip(values[1])};
        TPyStudy::TBusy busy(s);
        TFlowLine line;
        // line receives the traced points for the return value. The command changes the session,
        // so TBusy is held until the lambda ends.
        const TCommandResult result = s.Compute([&] { return s.Session().Streamline(texts, &line); });
        if (!result.Ok) RaiseMessage(PyExc_ValueError, *result.Message, s.Language());
        if (result.Message) PyErr_WarnEx(PyExc_RuntimeWarning, MessageText(*result.Message, s.Language()).c_str(), 1);
        return PointRows(line.Points);
      },
      py::arg("start"), py::arg("length"), py::arg("step"),
      R"(Traces a streamline from start over length in steps of step, as the program's streamline
command does, and keeps it with the study (saved and exported with it).
Returns its points, the start first, as an (M, 3) numpy.longdouble array. A
line ended at the tracing's bound warns (RuntimeWarning).)");

  study.def(
      "profile",
      [](TPyStudy& s, py::object p1, py::object p2, py::object n) {
        bool single1 = false, single2 = false;
        const std::vector<T3dPoint> ends1 = ToPoints(p1, single1, s.Language());
        const std::vector<T3dPoint> ends2 = ToPoints(p2, single2, s.Language());
        // Tested before element 0 of either list is read, so an empty list is never indexed.
        if (!single1 || !single2) throw py::value_error("p1 and p2 must be single points (x, y, z)");
        const T3dPoint from = ends1[0], to = ends2[0];
        // Finite coordinates are not enough: two points near opposite ends of the number range can
        // lie too far apart for their distance to be represented.
        if (CheckProfileEnds(from, to)) throw py::value_error("the distance between p1 and p2 must be finite");
        TDiagnosticRequest request;
        request.Kind = TDiagnosticKind::Profile;
        request.From = from;
        request.To = to;
        request.Count = CountArgument(n, "n", TRequestField::ProfileCount);
        return Table(s, ProfileTable(), request);
      },
      py::arg("p1"), py::arg("p2"), py::arg("n"),
      R"(The velocity at n points (2 to 100000) equally spaced from p1 to p2, both included, as
quarnel-batch --profile computes it. Returns a dict of 1-D numpy arrays, one
row per point (a quarnel.Table: .to_frame() makes a DataFrame): x, y, z, vx, vy, vz,
speed, cp (1 - |V|^2/U^2) as longdouble; skipped_frames (frames the proximity
rule left out), near_frame (within h of a frame), skipped_vx, skipped_vy,
skipped_vz, skipped_speed (the left-out frames' velocity), skipped_share (its
size over speed) and skipped_matters (share above 1 %: not to be trusted).)");

  study.def(
      "flux",
      [](TPyStudy& s, py::object n, py::object order) {
        return Table(s, FluxTable(), FluxRequest(TDiagnosticKind::Flux, n, order));
      },
      py::arg("n"), py::arg("order"),
      R"(The volume flux through n cross-sections (2 to 10000) from x = -L/2 to +L/2, both
included, each by Gauss-Legendre of the order (1 to 64), as quarnel-batch
--flux computes it. Returns a dict of 1-D numpy arrays, one row per section:
x, flux, reference (U*H*W, what the inlet lets in) as longdouble; on_frame
(the section lies in a bound frame's plane), skipped_frames, near_frame,
skipped_flux (the left-out frames' flux), skipped_share (over U*H*W),
skipped_matters (above 1 %), exact_flux (every frame's flux without quadrature,
by the vector potential around the rim; nan on a frame).)");

  study.def(
      "cell_flux",
      [](TPyStudy& s, py::object n, py::object order) {
        // The table and the kind must match and be changed together: Table hands the request to
        // this table's Compute without comparing them.
        return Table(s, CellFluxTable(), FluxRequest(TDiagnosticKind::CellFlux, n, order));
      },
      py::arg("n"), py::arg("order"),
      R"(The flux of each of n sections (2 to 10000, as flux places them) averaged over the ring
cell that holds it, by Gauss-Legendre of the order (1 to 64) along x and
across, as quarnel-batch --cell-flux computes it. Returns a dict of 1-D numpy
arrays, one row per section: x, cell_from, cell_to, cell_flux, reference
(U*H*W) as longdouble; skipped_frames, near_frame, skipped_flux, skipped_share,
skipped_matters, exact_cell_flux (the cell mean of every frame's exact section
flux).)");

  study.def(
      "wall_panels",
      [](TPyStudy& s) {
        // There is no count to read: the panels follow the study's own ring cells, so the request
        // carries only its kind.
        TDiagnosticRequest request;
        request.Kind = TDiagnosticKind::WallPanels;
        return Table(s, WallPanelsTable(), request);
      },
      R"(The net outward flow through the wall panels: on each of the four walls, every ring cell
along x across the whole wall, as quarnel-batch --wall-panels computes it.
Returns a dict of 1-D numpy arrays, one row per panel (walls in turn, then
along x): wall ("y = +H/2", ...), panel, x_from, x_to, flow (volume per
second, positive out) as longdouble; skipped_frames, near_frame, skipped_flow,
skipped_share (over U*H*W), skipped_matters.)");

  study.def(
      "wall_leak",
      [](TPyStudy& s, py::object n, py::object across) {
        TDiagnosticRequest request;
        request.Kind = TDiagnosticKind::WallLeak;
        request.Count = CountArgument(n, "n", TRequestField::WallCount);
        // With None the request keeps its default for Across, and the grid is n by n. n=10 with
        // across=4 gives 4 walls x 10 x 4 = 160 rows. Both counts are read against the same field.
        if (!across.is_none()) request.Across = CountArgument(across, "across", TRequestField::WallCount);
        return Table(s, WallLeakTable(), request);
      },
      py::arg("n"), py::arg("across") = py::none(),
      R"(The outward normal velocity on an n x n grid (1 to 1000) of cell centres on each of the four
walls (n along and across points across, when given), as quarnel-batch --wall-leak computes it. Returns a dict of 1-D numpy
arrays, one row per point (walls in turn, then along x, then across): wall
("y = +H/2", ...), i, j, x, y, z, vn (positive leaks out) as longdouble,
largest (True at the first point of largest |vn|), skipped_frames, near_frame,
skipped_vn, skipped_share (over the point's speed), skipped_matters.)");

  study.def(
      "describe",
      [](TPyStudy& s) {
        // No Compute here, so the GIL stays held; TBusy refuses the call when another thread's
        // command has released the GIL midway.
        TPyStudy::TBusy busy(s);
        const std::string line = StudyDescriptionLine(s.Model(), s.Session().Extras().TimeStep);
        // The description is built as one line of JSON and parsed by Python's own json module, so
        // the line has to stay valid JSON with an object at the top.
        return py::module_::import("json").attr("loads")(py::str(line));
      },
      "What the study is, as a dict: the program, its version, the units, the step, the exact model time and "
      "its label, every setting as a study file holds it (and the model variants, the fast mode's error "
      "record), as every CSV export's sidecar \"study\" and quarnel-batch --describe give it.");

  study.def(
      "report",
      [](TPyStudy& s) {
        TPyStudy::TBusy busy(s);
        const TFlowModel& model = s.Model();
        // Read before Compute because Language() may fall back on the module's setting; the body
        // then uses this copy and the model reference alone.
        const TMessageLanguage language = s.Language();
        // The text is built without the GIL, but TextObject runs after Compute has returned, as
        // making a Python object needs the GIL.
        return TextObject(s.Compute([&] { return InflowReportText(model, language); }));
      },
      "The inflow report as the program shows it (the calc points with their velocities, the bound frames' "
      "intensities), in the study's language.");

  study.def(
      "measure_fast_error",
      [](TPyStudy& s) -> py::object {
        TPyStudy::TBusy busy(s);
        const double error = s.Compute([&] { return s.Session().MeasureFastError(); });
        // A negative value means that nothing was measured and becomes None; zero is a real result
        // and returns as 0.0.
        if (error < 0) return py::none();
        return py::float_(error);
      },
      "In the fast mode, measures its error now against the exact sums, records it (fast_error) and returns it; "
      "None in the exact mode.");

  study.def(
      "save",
      [](TPyStudy& s, py::object pathLike) {
        const std::string path = PathOf(pathLike);
        TPyStudy::TBusy busy(s);
        // Compute hands back an optional failure, and CheckFile raises from it with the GIL held
        // again. TBusy lasts to the end of the lambda, so no other command can change the study
        // while it is being written.
        CheckFile(s.Compute([&] { return s.Session().Save(path); }), s);
      },
      py::arg("path"),
      "Saves the study to path (the program's study file, which quarnel-batch --load and the window open), "
      "replacing it whole. A file that cannot be written raises OSError; nothing is half written.");
  study.def(
      "export_vtp",
      [](TPyStudy& s, py::object pathLike) {
        const std::string path = PathOf(pathLike);
        TPyStudy::TBusy busy(s);
        // The same order as in save: path first, then TBusy, then the writing without the GIL, so
        // the file shows one state of the study.
        CheckFile(s.Compute([&] { return s.Session().ExportVtp(path); }), s);
      },
      py::arg("path"), "Writes the frames, calc points and streamlines as VTK PolyData (.vtp) for ParaView.");
  // The path serves as a stem for two names: out/a.csv gives out/a-streamlines.csv and
  // out/a-inflow.csv. Both are written within one TBusy, so they describe the same state.
  study.def(
      "export_csv",
      [](TPyStudy& s, py::object pathLike) {
        const std::string path = PathOf(pathLike);
        TPyStudy::TBusy busy(s);
        CheckFile(s.Compute([&] { return s.Session().ExportCsv(path); }), s);
      },
      py::arg("path"), "Writes NAME-streamlines.csv and NAME-inflow.csv, NAME being path without its extension.");
}

}  // namespace quarnel::python
