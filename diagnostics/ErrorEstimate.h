// The error estimate of a diagnostic's values from the same values on the
// half-resolution model (rings, inflow frames and 1/h halved), and, when
// asked, on the model refined once as well, whose three levels give the
// observed order. With error e = C h^p, f = f_exact + C h^p and f_half =
// f_exact + C (2h)^p, so
//   f - f_exact ~ (f_half - f) / (2^p - 1),
// the estimated error, which has the sign of the error and the opposite sign
// of the difference f - f_half. Two levels give no order: p is assumed 1, and
// the estimated error is then f_half - f.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/Convergence.h"

namespace quarnel {

/// Where the proximity rule leaves more frames out at one level than at the
/// other: the two levels then differ by those frames, not by refinement. At
/// a point (a profile's, a wall leak's) any difference of the counts marks
/// it; a sum over quadrature nodes (a flux, a cell, a panel) adds the counts
/// of its nodes, which differ wherever nodes lie near the walls' frames, so
/// it is marked only where one level leaves none out and the other some.
enum class TSkipMark {
  None,         ///< the levels leave out as many frames there
  HalfSkips,    ///< the half-resolution level leaves out more frames
  PresentSkips  ///< the present level leaves out more frames
};

/// How the order p of an estimate was found.
enum class TOrderSource {
  Assumed,    ///< two levels: p assumed 1
  Observed,   ///< from the three levels
  NotUsable,  ///< three levels, but their order was not usable (see OrderNote): p assumed 1
};

struct TErrorEstimateValue {
  std::string Name;
  Extended Value = 0, Half = 0;
  /// Value - Half, as the estimate has always printed it.
  Extended Difference = 0;
  /// The refined level's value (three levels only).
  std::optional<Extended> Finer;
  Extended Order = 1;
  TOrderSource Source = TOrderSource::Assumed;
  /// Why the observed order was not used (the convergence note); empty otherwise.
  std::string OrderNote;
  /// (Half - Value) / (2^Order - 1): the estimate of Value - exact.
  Extended EstimatedError = 0;
  long Skipped = 0, HalfSkipped = 0;
  TSkipMark Mark = TSkipMark::None;
};

/// The estimates of the present values from the half-resolution ones, and
/// from the refined ones when given (the same names in the same order;
/// empty when the counts differ). The skipped-frame counts belong to the
/// values (DiagnosticValues); `scale` as for AnalyseConvergence;
/// `pointwise` when each value is taken at one point (see TSkipMark).
std::optional<std::vector<TErrorEstimateValue>> EstimateErrors(
    const std::vector<std::pair<std::string, Extended>>& present,
    const std::vector<std::pair<std::string, Extended>>& half,
    const std::vector<std::pair<std::string, Extended>>* finer, const std::vector<long>& presentSkipped,
    const std::vector<long>& halfSkipped, Extended scale = 0, bool pointwise = false);

/// Whether a diagnostic's values are each taken at one point (a profile, a
/// wall leak), not summed over quadrature nodes.
bool PointwiseValues(TDiagnosticKind kind);

/// The mark of a value whose levels leave out `present` and `half` frames
/// (see TSkipMark).
TSkipMark SkipMarkOf(long present, long half, bool pointwise);

/// "half_skips_more", "present_skips_more", or "" for none.
std::string SkipMarkText(TSkipMark mark);
/// "assumed", "observed", "not_usable".
std::string OrderSourceText(TOrderSource source);

/// What the estimated error is, in the words every output states it with.
inline constexpr const char* kErrorEstimateSign =
    "estimated_error = (half_resolution - value) / (2^order - 1) estimates value - exact; difference = value - "
    "half_resolution has the opposite sign";
/// "the half-resolution values are those of the steady solution; the present
/// ones include the free frames of N steps, so the difference includes the
/// wake", for an estimate after steps.
std::string SteadyHalfNote(Integer steps);

/// The estimates as one CSV table, its columns named as the JSON's members:
/// name,value,half_resolution,difference,estimated_error,order,order_source,
/// finer,skipped_frames,half_skipped_frames,mark (finer empty with two
/// levels), numbers as the shortest texts that read back exactly.
std::string ErrorEstimateCsv(const std::vector<TErrorEstimateValue>& values);

}  // namespace quarnel
