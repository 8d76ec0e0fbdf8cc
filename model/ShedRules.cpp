#include "model/ShedRules.h"

#include <cmath>

namespace quarnel {

Extended ConvectedShedGamma(Extended gamma, Extended vx, Extended dt, Extended dx) {
  return gamma * vx * dt / (2 * dx);
}

int SubstepCount(const T3dVector& step, Extended h) {
  const Extended length = VectorLength(step);
  if (!std::isfinite(length) || !(h > 0) || !(length > h)) return 1;
  const Extended count = std::ceil(length / h);
  return count < kMaxSubsteps ? static_cast<int>(count) : kMaxSubsteps;
}

}  // namespace quarnel
