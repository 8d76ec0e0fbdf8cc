// The straightforward algorithm of the flow model, kept as the yardstick of
// the optimised model: every velocity summed directly rib by rib, the whole
// influence matrix assembled and the whole augmented matrix eliminated at
// every solve, on one thread, and the corners moved by the motion written
// anew in ReferenceMotion. The optimised path must give the same bits.
//
// The functions work on a TFlowModel's public state and never call its view.
#pragma once

#include <cstdint>

#include "model/Model.h"
#include "numerics/MathUtils.h"

namespace quarnel::reference {

/// V(F, p): the velocity of frame F with unit intensity, rib by rib.
T3dVector FrameVelocity(const TVortexFrame& frame, T3dPoint p);
/// The velocity at P: bound frames with Gammas, then free frames with their
/// own Gamma, each frame left out when a corner lies closer than h.
T3dVector VelocityAt(const TFlowModel& m, T3dPoint P);

void BuildMatrix(TFlowModel& m);
void UpdateMatrix(TFlowModel& m);
/// Resizes Gammas and eliminates the whole augmented InfluenceMatr.
std::int16_t SolveGammas(TFlowModel& m);

/// One time step of the free frames with the time step dt (no drawing).
void DoTimeStepWith(TFlowModel& m, Extended dt);
/// DoTimeStepWith, UpdateMatrix, SolveGammas.
void TimeStep(TFlowModel& m, Extended dt);

}  // namespace quarnel::reference
