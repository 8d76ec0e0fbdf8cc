// The batch driver's command line: any argument list parses or is refused with
// status 64; a run ends with status 0 or 2 and prints the same output twice.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "app/batch/BatchDriver.h"
#include "fuzz/FuzzSupport.h"
#include "model/NumberText.h"

using namespace quarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Arguments are separated by newlines.
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n')
      args.emplace_back();
    else
      args.back().push_back(static_cast<char>(data[i]));
  }
  if (args.size() > 40) return 0;

  TBatchOptions options;
  std::string error;
  if (!ParseBatchArguments(args, options, error)) {
    std::ostringstream out, err;
    if (BatchMain(args, out, err) != kBatchUsageError) Violation("a malformed command line did not give 64");
    return 0;
  }
  // Keep each run short: few steps, few diagnostic points, small grids and
  // small systems in every apply, the first one and those that follow an
  // action. An apply's cost grows with the cube of its frames (rings plus
  // rows times cols): under the sanitizers one of 244 frames takes some 4 s.
  // Every apply counts, and so does every opening of a study, which applies
  // again.
  const auto frames = [](const TParameterTexts& p) {
    return static_cast<long long>(TextToIntegerOrZero(p.edRectCount)) +
           static_cast<long long>(TextToIntegerOrZero(p.edHeightRibsCount)) * TextToIntegerOrZero(p.edWidthRibsCount);
  };
  const auto smallSystem = [&frames](const TParameterTexts& p) {
    return TextToIntegerOrZero(p.edRectCount) <= 100 && TextToIntegerOrZero(p.edHeightRibsCount) <= 12 &&
           TextToIntegerOrZero(p.edWidthRibsCount) <= 12 && frames(p) <= 150;
  };
  const auto gridCells = [](const int counts[3]) { return long(counts[0]) * counts[1] * counts[2]; };
  long steps = 0, diagnosticPoints = 0, applies = 1;
  long long largest = frames(options.Parameters);
  bool small = smallSystem(options.Parameters) && gridCells(options.GridCounts) <= 4000;
  // The wall panels integrate over every panel of every ring: count them as
  // points at the rings in force where they stand.
  long rings = TextToIntegerOrZero(options.Parameters.edRectCount);
  for (const TBatchAction& a : options.Actions) {
    if (a.Kind == TBatchActionKind::Apply) rings = TextToIntegerOrZero(a.Parameters.edRectCount);
    if (a.Kind == TBatchActionKind::Steps) steps += a.Count;
    if (a.Kind == TBatchActionKind::Diagnostic) {
      const TDiagnosticRequest& r = a.Request;
      if (r.Kind == TDiagnosticKind::WallPanels) diagnosticPoints += 64 * std::max(rings, 1L);
      if (r.Kind == TDiagnosticKind::Profile) diagnosticPoints += r.Count;
      if (r.Kind == TDiagnosticKind::Flux || r.Kind == TDiagnosticKind::CellFlux)
        diagnosticPoints += long(r.Count) * r.Order * r.Order;
      if (r.Kind == TDiagnosticKind::WallLeak) diagnosticPoints += 4L * r.Count * r.Count;
    }
    // A streamline of up to its bound of points is legitimate but slow under
    // the sanitizers in a system this size: keep it to the diagnostics' share.
    if (a.Kind == TBatchActionKind::Streamline && a.Texts.size() == 5) {
      Extended length = 0, step = 0;
      if (TryTextToExtended(a.Texts[3], length) && TryTextToExtended(a.Texts[4], step) && step != 0) {
        if (!(std::fabs(length) <= 2000 * std::fabs(step)))
          small = false;
        else
          diagnosticPoints += static_cast<long>(std::fabs(length / step));
      }
    }
    if (a.Kind == TBatchActionKind::Apply && !smallSystem(a.Parameters)) small = false;
    if (a.Kind == TBatchActionKind::Apply || a.Kind == TBatchActionKind::Load) ++applies;
    if (a.Kind == TBatchActionKind::Apply) largest = std::max(largest, frames(a.Parameters));
    if (a.Kind == TBatchActionKind::ExportVti && gridCells(a.GridCounts) > 4000) small = false;
  }
  // Every level of a convergence study has four times the frames of the one
  // before: one level only, and on small systems.
  if (options.ConvergenceLevels > 1 && diagnosticPoints > 0) return 0;
  if (options.ConvergenceLevels == 1 && diagnosticPoints > 0 && largest > 60) return 0;
  if (applies > 4) return 0;
  if (!small || steps > 4 || diagnosticPoints > 2000) return 0;
  // An ensemble makes every step once per realisation.
  if (steps * std::max(options.Ensemble, 1) > 8) return 0;

  std::ostringstream out1, err1, out2, err2;
  const int s1 = BatchMain(args, out1, err1);
  const int s2 = BatchMain(args, out2, err2);
  if (s1 != kBatchOk && s1 != kBatchCommandFailed) Violation("unexpected exit status");
  if (s1 != s2 || out1.str() != out2.str() || err1.str() != err2.str()) Violation("a run is not reproducible");
  if (s1 == kBatchCommandFailed && err1.str().empty()) Violation("a failure without a message");
  return 0;
}
