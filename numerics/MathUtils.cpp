#include "numerics/MathUtils.h"

#include <utility>

namespace quarnel {

T3dVector RibVelocity(T3dPoint a, T3dPoint b, T3dPoint p) {
  const T3dVector r0 = PointsToVector(a, b);
  const T3dVector r1 = PointsToVector(a, p);
  const T3dVector r2 = PointsToVector(b, p);
  const T3dVector c = CrossProduct(r0, r1);
  // On the rib's line (or its extension) the direction is undefined: no velocity.
  if (std::fabs(c.x) < kTinyThreshold && std::fabs(c.y) < kTinyThreshold && std::fabs(c.z) < kTinyThreshold)
    return Vector3d(0, 0, 0);
  const Extended d1 = DotProduct(r0, r1);
  const Extended s0 = SqrLength(r0);
  const Extended s1 = SqrLength(r1);
  const Extended t = -DotProduct(r0, r2) / VectorLength(r2);
  const Extended u = d1 / std::sqrt(s1) + t;
  // |c|^2 by Lagrange's identity; near the line it may cancel to 0 or below,
  // and the result is then passed on as computed.
  const Extended k = (u / kFourPi) / (s0 * s1 - d1 * d1);
  return {c.x * k, c.y * k, c.z * k};
}

std::int16_t GaussSolve(Integer n, TFloatMatr& M, TFloatArray& x) {
  for (Integer k = 0; k < n; ++k) {
    Integer pivot = k;
    Extended pivotMagnitude = std::fabs(M[k][k]);
    for (Integer i = k + 1; i < n; ++i) {
      if (std::fabs(M[i][k]) > pivotMagnitude) {
        pivot = i;
        pivotMagnitude = std::fabs(M[i][k]);
      }
    }
    if (pivotMagnitude < kTinyThreshold) return -1;
    if (pivot != k) std::swap(M[k], M[pivot]);  // swaps the row buffers only
    const TFloatArray& rowK = M[k];
    for (Integer i = k + 1; i < n; ++i) {
      TFloatArray& rowI = M[i];
      const Extended f = -rowI[k] / rowK[k];
      for (Integer j = k; j <= n; ++j) rowI[j] = rowK[j] * f + rowI[j];
    }
  }
  for (Integer k = n - 1; k >= 0; --k) {
    Extended s = 0;
    for (Integer j = k + 1; j < n; ++j) s = M[k][j] * x[j] + s;
    x[k] = (M[k][n] - s) / M[k][k];
  }
  return 0;
}

}  // namespace quarnel
