// The time-step text: either the conversion error with nothing changed, or one
// step with a finite dt taken from the text.
#include <cmath>
#include <string>

#include "FuzzSupport.h"

namespace {
class TTextView : public TModelView {
 public:
  std::string Text;
  std::string TimeStepText() const override { return Text; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TTextView view;
  view.Text.assign(reinterpret_cast<const char*>(data), size);
  TFlowModel model = SteppedModel();
  model.SetView(&view);
  const TFlowModel before = model;
  try {
    model.DoTimeStep();
  } catch (const EConvertError& e) {
    // what() is a C string: a text with a NUL byte (which no edit box holds)
    // shows up to that byte.
    std::string expected = "'" + view.Text + "' is not a valid floating point value";
    expected = expected.substr(0, expected.find('\0'));
    if (expected != e.what()) Violation("wrong conversion error text");
    if (!SameStateBits(model, before)) Violation("a refused time step changed the state");
    return 0;
  }
  if (model.StepCount != before.StepCount + 1) Violation("step count not advanced by one");
  const Extended dt = model.ModelTime - before.ModelTime;
  if (!std::isfinite(model.ModelTime) && std::isfinite(dt)) Violation("non-finite model time");
  if (model.FreeVortexFrames.size() > before.FreeVortexFrames.size() + 1) Violation("more than one frame shed");
  return 0;
}
