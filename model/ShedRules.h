// The arithmetic of the opt-in shedding and motion variants (ModelVariants.h)
// that a time step applies: the convect rule's shed intensity and the number
// of sub-steps a fast corner moves in.
#pragma once

#include "numerics/MathUtils.h"

namespace quarnel {

/// The intensity the convect rule sheds in a step of dt.
///
/// The ring frames stand for a vortex sheet on the walls whose strength is
/// the ring intensity per unit length, gamma / dx (dx the ring spacing,
/// L / ring count). A sheet between the flow (speed Vx) and the still region
/// behind the wall moves at the mean of the two, Vx / 2, so in dt the length
/// Vx dt / 2 of it passes the rim: gamma * Vx * dt / (2 dx). gamma is the
/// outlet ring's intensity before the step's re-solution (the one the whole
/// rule sheds), Vx the axial velocity at the centre of the outlet section
/// (L/2, 0, 0) at the start of the step, the speed of the core flow past the
/// rim. The sign is kept: the shed frame has the ring's orientation, and a
/// backward flow at the outlet (Vx < 0) sheds the opposite intensity, the
/// sheet carried back in. Evaluated as ((gamma * Vx) * dt) / (2 * dx).
Extended ConvectedShedGamma(Extended gamma, Extended vx, Extended dt, Extended dx);

/// The intensity the Kutta rule sheds in a step of dt: a shear layer leaving
/// an edge with the speed U_e on one side and still fluid on the other
/// carries circulation away at the rate U_e² / 2 (the flux of its vorticity,
/// the integral of ω u across it), the same for every length of the rim, so
/// a frame around the rim takes ½ U_e² dt. U_e is the speed at the centre
/// of the outlet section (L/2, 0, 0) at the start of the step (the monitors'
/// outlet_speed): the rim itself lies on the ring's ribs, where no velocity
/// is defined, and the centre is the core flow the layer separates from.
/// The sign is the outlet ring's (the shed frame has its orientation), 0
/// for a ring of intensity 0. Evaluated as ((U_e · U_e) / 2) · dt, signed.
/// To leading order it is the convect rule, whose sheet strength gamma / dx
/// is the jump U_e across the wall.
Extended KuttaShedGamma(Extended gamma, const T3dVector& centre, Extended dt);

/// The most sub-steps a corner moves in; a corner faster than that moves
/// farther than h in each of its sub-steps.
inline constexpr int kMaxSubsteps = 64;

/// How many sub-steps a corner whose step is `step` (its velocity times dt)
/// moves in: 1 unless the step is longer than h, then ceil(|step| / h), at
/// most kMaxSubsteps (1 for a step that is no finite number: the plain
/// step's rules take it as they always have).
int SubstepCount(const T3dVector& step, Extended h);

}  // namespace quarnel
