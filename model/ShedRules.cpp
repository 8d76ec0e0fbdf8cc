/*
 * Stateless arithmetic for one time step: two alternative intensities for the shed frame, and a
 * capped count of sub-steps for a corner's move.
 */
#include "model/ShedRules.h"

#include <cmath>

namespace quarnel {

Extended ConvectedShedGamma(Extended gamma, Extended vx, Extended dt, Extended dx) {
  return gamma * vx * dt / (2 * dx);
}

Extended KuttaShedGamma(Extended gamma, const T3dVector& centre, Extended dt) {
  const Extended speed = VectorLength(centre);
  const Extended shed = speed * speed / 2 * dt;
  return gamma < 0 ? -shed : (gamma > 0 ? shed : Extended(0));
}

int SubstepCount(const T3dVector& step, Extended h) {
  const Extended length = VectorLength(step);
  // Written negated so that a NaN h also gives 1.
  if (!std::isfinite(length) || !(h > 0) || !(length > h)) return 1;
  const Extended count = std::ceil(length / h);
  // Compared before the cast, so a huge quotient cannot overflow int: with h = 1, length 2.5 gives
  // 3 and 1000 gives 64.
  return count < kMaxSubsteps ? static_cast<int>(count) : kMaxSubsteps;
}

}  // namespace quarnel
