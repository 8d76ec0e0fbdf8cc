// ApplyParameters over eight texts: a failed apply leaves the state bit for
// bit as it was; a successful one stores finite, valid values only.
#include <cmath>

#include "fuzz/FuzzSupport.h"
#include "model/NumberText.h"

using namespace quarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> t = SplitTexts(data, size, 8);
  // Large systems are legitimate but take long to solve; keep each run short.
  const long long rings = TextToIntegerOrZero(t[4]);
  const long long rows = TextToIntegerOrZero(t[5]);
  const long long cols = TextToIntegerOrZero(t[6]);
  if (rings > 80 || rows > 10 || cols > 10) return 0;

  TFlowModel model = SteppedModel();
  const TFlowModel before = model;
  TParameterTexts texts{t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]};
  const auto message = model.ApplyParameters(texts);
  if (message) {
    if (MessageText(*message).empty()) Violation("empty failure message");
    if (!SameStateBits(model, before)) Violation("a failed apply changed the state");
    return 0;
  }
  const Extended values[] = {model.TubeLength, model.TubeHeight, model.TubeWidth, model.InflowSpeed, model.DiscrStep};
  for (Extended v : values)
    if (!std::isfinite(v)) Violation("a non-finite parameter was taken from a text");
  if (!(model.TubeLength > 0 && model.TubeHeight > 0 && model.TubeWidth > 0 && model.DiscrStep > 0))
    Violation("a non-positive size was taken");
  if (model.RectCount <= 0 || model.RectCount % 2 != 0 || model.HeightRibsCount <= 0 || model.WidthRibsCount <= 0)
    Violation("an invalid count was taken");
  if (!model.FreeVortexFrames.empty() || model.StepCount != 0) Violation("an apply did not reset the run");
  const size_t n =
      static_cast<size_t>(model.RectCount) + static_cast<size_t>(model.HeightRibsCount) * model.WidthRibsCount;
  if (model.VortexFrames.size() != n || model.CalcPoints.size() != n || model.Gammas.size() != n)
    Violation("the rebuilt system has the wrong size");
  return 0;
}
