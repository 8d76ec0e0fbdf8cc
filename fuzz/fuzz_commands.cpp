// The point-velocity and streamline commands on arbitrary texts: they never
// change the model, and a streamline always ends within its point bound.
#include <array>
#include <chrono>

#include "fuzz/FuzzSupport.h"
#include "model/Commands.h"

using namespace quarnel;

// The first three texts go to the velocity command and the other five to the streamline; both run
// on one model, so the final comparison covers both.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> t = SplitTexts(data, size, 8);
  // A copy, because SteppedModel hands out one static model shared by every run.
  TFlowModel model = SteppedModel();
  const TFlowModel before = model;

  T3dVector v;
  const TCommandResult speed = CountSpeedCommand(model, t[0], t[1], t[2], &v);
  // Equality includes the arguments, so a refusal must carry this identifier and no arguments.
  if (!speed.Ok && !(speed.Message && *speed.Message == Message(TMessageId::BadPointCoordinates)))
    Violation("unexpected velocity message");

  TFlowLine line;
  const auto start = std::chrono::steady_clock::now();
  const TCommandResult flow = FlowLineCommand(model, {t[3], t[4], t[5], t[6], t[7]}, &line);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (flow.Ok && static_cast<long>(line.Points.size()) > kMaxFlowLineSteps + 2)
    Violation("streamline beyond its bound");
  if (flow.Ok && line.Points.size() != line.Rows.size()) Violation("rows and points differ");
  if (!flow.Ok && !flow.Message) Violation("no streamline message");
  if (seconds > 30) Violation("a streamline took more than 30 s");
  // Comparing bits rather than values also catches a zero that changed sign, and lets an unchanged
  // NaN count as equal.
  if (!SameStateBits(model, before)) Violation("a command changed the model");
  return 0;
}
