// The corner motion of the free frames written a second time, from the rules
// alone, for the reference model and the motion tests: it shares nothing with
// the model's motion code but the value records (points, vectors and the
// StepBounds record). The coordinates are handled by axis index here, so that
// a slip in one coordinate of either version shows as a difference.
#pragma once

#include "model/Model.h"

namespace quarnel::reference {

/// The bounds of one step from the tube's size and the margin m: halves first,
/// then the margin added or subtracted.
StepBounds BoundsOf(Extended length, Extended height, Extended width, Extended m);
/// BoundsOf with the model's size and DiscrStepMargin.
StepBounds BoundsOf(const TFlowModel& model);

/// N moved from the rim point E to the distance m when it lies closer than m
/// (and is not on E itself, where the push has no direction).
T3dPoint PushedFromRim(T3dPoint N, T3dPoint E, Extended m);

/// A corner of an existing free frame at P after the free step S = V dt.
T3dPoint MovedFreeCorner(T3dPoint P, T3dVector S, const StepBounds& B, Extended m);

/// A corner of the frame being shed, from its free new position N = P + V dt;
/// hSqr is the square of the discretization step.
T3dPoint MovedShedCorner(T3dPoint N, const StepBounds& B, Extended m, Extended hSqr);

}  // namespace quarnel::reference
