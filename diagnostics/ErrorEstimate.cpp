/*
 * Estimates the error of each diagnostic value by comparing it with the same value on a coarser
 * model and, when given, a finer one. EstimateErrors pairs the lists by position, takes the order
 * from AnalyseConvergence where three levels allow it, and marks values whose levels left out
 * different numbers of frames. The text functions and ErrorEstimateCsv turn the finished records
 * into output.
 */
#include "diagnostics/ErrorEstimate.h"

#include <cmath>

#include "model/NumberText.h"

namespace quarnel {

std::optional<std::vector<TErrorEstimateValue>> EstimateErrors(
    const std::vector<std::pair<std::string, Extended>>& present,
    const std::vector<std::pair<std::string, Extended>>& half,
    const std::vector<std::pair<std::string, Extended>>* finer, const std::vector<long>& presentSkipped,
    const std::vector<long>& halfSkipped, Extended scale, bool pointwise) {
  // Just the sizes are compared, not the names: entry k of each list must be the same quantity,
  // and the name is taken from the present level.
  if (half.size() != present.size() || (finer && finer->size() != present.size())) return std::nullopt;
  std::vector<TErrorEstimateValue> estimates;
  estimates.reserve(present.size());
  for (std::size_t k = 0; k < present.size(); ++k) {
    TErrorEstimateValue e;
    e.Name = present[k].first;
    e.Value = present[k].second;
    e.Half = half[k].second;
    e.Difference = e.Value - e.Half;
    if (finer) {
      e.Finer = (*finer)[k].second;
      // The three values go in from coarsest to finest.
      const TConvergenceValue c = AnalyseConvergence(e.Name, {e.Half, e.Value, *e.Finer}, scale);
      if (c.ObservedOrder && c.NoteKind == TConvergenceNote::None) {
        // With Value 10, Half 13 and order 2 the estimate below is (13 - 10) / (4 - 1) = 1, which
        // puts the exact value near 9. When the order is not usable, Order keeps its default 1 and
        // the estimate equals the two-level one, 3.
        e.Order = *c.ObservedOrder;
        e.Source = TOrderSource::Observed;
      } else {
        e.Source = TOrderSource::NotUsable;
        e.OrderNote = c.Note;
      }
    }
    // 2^1 - 1 is exactly 1: with p assumed 1 the estimate is Half - Value.
    e.EstimatedError = (e.Half - e.Value) / (std::exp2(e.Order) - 1);
    // A count list may be shorter than the values; a missing count is taken as 0.
    e.Skipped = k < presentSkipped.size() ? presentSkipped[k] : 0;
    e.HalfSkipped = k < halfSkipped.size() ? halfSkipped[k] : 0;
    e.Mark = SkipMarkOf(e.Skipped, e.HalfSkipped, pointwise);
    estimates.push_back(std::move(e));
  }
  return estimates;
}

TSkipMark SkipMarkOf(long present, long half, bool pointwise) {
  // Counts of 3 and 5 are marked for a pointwise value but not for a sum, as both levels leave
  // some out; 0 and 2 are marked in either case.
  const bool differ = pointwise ? half != present : (half > 0) != (present > 0);
  if (!differ) return TSkipMark::None;
  // The counts are unequal here in both modes, so whatever is not "half more" is "present more".
  return half > present ? TSkipMark::HalfSkips : TSkipMark::PresentSkips;
}

bool PointwiseValues(TDiagnosticKind kind) {
  return kind == TDiagnosticKind::Profile || kind == TDiagnosticKind::WallLeak;
}

std::string SkipMarkText(TSkipMark mark) {
  switch (mark) {
    case TSkipMark::None: return "";
    case TSkipMark::HalfSkips: return "half_skips_more";
    case TSkipMark::PresentSkips: return "present_skips_more";
  }
  return "";
}

std::string OrderSourceText(TOrderSource source) {
  switch (source) {
    case TOrderSource::Assumed: return "assumed";
    case TOrderSource::Observed: return "observed";
    case TOrderSource::NotUsable: return "not_usable";
  }
  return "";
}

std::string SteadyHalfNote(Integer steps) {
  return "the half-resolution values are those of the steady solution; the present ones include the free frames of " +
         std::to_string(steps) + " steps, so the difference includes the wake";
}

// The columns must stay in the order of the header text. OrderNote is not among them, so a reader
// sees that an order was rejected but not why.
std::string ErrorEstimateCsv(const std::vector<TErrorEstimateValue>& values) {
  std::string s =
      "name,value,half_resolution,difference,estimated_error,order,order_source,finer,skipped_frames,"
      "half_skipped_frames,mark\n";
  for (const TErrorEstimateValue& e : values)
    s += e.Name + "," + ShortestRoundTrip(e.Value) + "," + ShortestRoundTrip(e.Half) + "," +
         ShortestRoundTrip(e.Difference) + "," + ShortestRoundTrip(e.EstimatedError) + "," +
         ShortestRoundTrip(e.Order) + "," + OrderSourceText(e.Source) + "," +
         (e.Finer ? ShortestRoundTrip(*e.Finer) : std::string()) + "," + std::to_string(e.Skipped) + "," +
         std::to_string(e.HalfSkipped) + "," + SkipMarkText(e.Mark) + "\n";
  return s;
}

}  // namespace quarnel
