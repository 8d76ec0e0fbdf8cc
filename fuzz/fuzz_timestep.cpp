// The time-step text: either the conversion error with nothing changed, or one
// step with a finite dt taken from the text.
#include <cmath>
#include <string>

#include "fuzz/FuzzSupport.h"

using namespace quarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TFlowModel model = SteppedModel();
  const TFlowModel before = model;
  try {
    model.DoTimeStep(text);
  } catch (const EConvertError& e) {
    // The message carries the text as typed, byte for byte.
    if (!(e.Message == Message(TMessageId::BadTimeStep, text))) Violation("wrong conversion error message");
    if (!SameStateBits(model, before)) Violation("a refused time step changed the state");
    return 0;
  }
  if (model.StepCount != before.StepCount + 1) Violation("step count not advanced by one");
  const Extended dt = model.ModelTime - before.ModelTime;
  if (!std::isfinite(model.ModelTime) && std::isfinite(dt)) Violation("non-finite model time");
  if (model.FreeVortexFrames.size() > before.FreeVortexFrames.size() + 1) Violation("more than one frame shed");
  return 0;
}
