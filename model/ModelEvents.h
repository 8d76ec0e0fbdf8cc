// What the flow model tells whoever shows it. The model never draws and
// never reads anything back: it reports each change once it is complete, and
// a front end (the window's scene and labels, the batch driver's progress)
// shows what it wants of it. Every event has a do-nothing default.
#pragma once

#include "numerics/MathUtils.h"

namespace quarnel {

class TFlowModel;
struct TFlowLine;

class TModelListener {
 public:
  virtual ~TModelListener() = default;

  /// The bound frames, the calc points and the tube were built anew (the
  /// start-up, an apply, an opened study); the free frames and the drawn
  /// streamlines are gone unless told again right after.
  virtual void Rebuilt(const TFlowModel& /*model*/) {}
  /// The free frames changed (a time step, the start of a run, an opened
  /// study).
  virtual void FreeFramesChanged(const TFlowModel& /*model*/) {}
  /// The step counter and the model time now read step and time; step 0
  /// after a rebuild (no step counted yet).
  virtual void StepCounted(Integer /*step*/, Extended /*time*/) {}
  /// A streamline was traced.
  virtual void FlowLineAdded(const TFlowLine& /*line*/) {}
};

}  // namespace quarnel
