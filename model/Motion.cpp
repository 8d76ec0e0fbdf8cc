// The motion of free-frame corners over one time step: an explicit Euler step
// with the velocity of the flow, then the corrections that hold points back
// from the tube walls and push them away from the rim of the outlet. Every
// comparison is strict or not exactly as the rules were derived; do not
// "tidy" a < into a <=.
#include <cmath>
#include <limits>
#include <vector>

#include "model/FieldFrames.h"
#include "model/Model.h"
#include "model/ShedRules.h"
#include "runtime/WorkerPool.h"

namespace quarnel {

namespace {

Extended Sign(Extended a) { return a < 0 ? Extended(-1) : (a > 0 ? Extended(1) : Extended(0)); }

// The smaller-ratio rule: ty when ty < tz, otherwise tz (equal ratios give tz).
Extended Smaller(Extended ty, Extended tz) { return ty < tz ? ty : tz; }

// A ratio of the wall rules. A zero denominator means the coordinate does not
// move towards the bound in this step, so the bound is never reached: the
// ratio is +infinity whatever the numerator's sign, and the smaller-ratio rule
// then takes the other ratio. (Taken literally, a negative numerator would give
// -infinity here and make the point non-finite.)
Extended Ratio(Extended numerator, Extended denominator) {
  if (denominator == 0) return std::numeric_limits<Extended>::infinity();
  return numerator / denominator;
}

// P + S * t per coordinate, S being the free step V * dt: S.c * t + P.c.
T3dPoint Advance(T3dPoint P, T3dVector S, Extended t) { return {S.x * t + P.x, S.y * t + P.y, S.z * t + P.z}; }

}  // namespace

StepBounds TFlowModel::ComputeStepBounds() const {
  const Extended m = DiscrStepMargin;
  StepBounds B;
  B.EndX = TubeLength / 2;
  B.OuterEndX = TubeLength / 2 + m;
  B.WallY = TubeHeight / 2;
  B.InnerY = TubeHeight / 2 - m;
  B.OuterY = TubeHeight / 2 + m;
  B.WallZ = TubeWidth / 2;
  B.InnerZ = TubeWidth / 2 - m;
  B.OuterZ = TubeWidth / 2 + m;
  return B;
}

T3dPoint TFlowModel::PushFromRim(T3dPoint N, T3dPoint E) const {
  const Extended m = DiscrStepMargin;
  const Extended d = PointDistance(N, E);
  // At d = 0 the push has no direction; the point stays where it is (on the
  // rim), which keeps it finite.
  if (d < m && d > 0) {
    return {(N.x - E.x) * m / d + E.x, (N.y - E.y) * m / d + E.y, (N.z - E.z) * m / d + E.z};
  }
  return N;
}

T3dPoint TFlowModel::MoveFreePoint(T3dPoint P, Extended dt, const StepBounds& B) const {
  const T3dVector V = VelocityAt(P);
  return MoveFreePointBy(P, T3dVector{V.x * dt, V.y * dt, V.z * dt}, B);
}

T3dPoint TFlowModel::MoveFreePointBy(T3dPoint P, T3dVector S, const StepBounds& B) const {
  T3dPoint N{S.x + P.x, S.y + P.y, S.z + P.z};
  const Extended aPx = std::fabs(P.x), aPy = std::fabs(P.y), aPz = std::fabs(P.z);
  const bool pWithin = aPx < B.EndX;
  const bool nWithin = std::fabs(N.x) < B.EndX;

  // Walls.
  if (pWithin || nWithin) {
    const Extended aNy = std::fabs(N.y), aNz = std::fabs(N.z);
    const bool leavingInner = aPy < B.InnerY && aPz < B.InnerZ && (aNy > B.InnerY || aNz > B.InnerZ);
    const bool enteringOuter = (aPy > B.OuterY || aPz > B.OuterZ) && aNy < B.OuterY && aNz < B.OuterZ;
    if (pWithin && nWithin) {
      if (leavingInner) {
        const Extended ty = Ratio(B.InnerY - aPy, aNy - aPy);
        const Extended tz = Ratio(B.InnerZ - aPz, aNz - aPz);
        Extended t = Smaller(ty, tz);
        t = (1 - t) * 0.5L + t;
        N = Advance(P, S, t);
        if (std::fabs(N.y) > B.InnerY) N.y = Sign(N.y) * B.InnerY * 0.999L;
        if (std::fabs(N.z) > B.InnerZ) N.z = Sign(N.z) * B.InnerZ * 0.999L;
      } else if (enteringOuter) {
        const Extended ty = Ratio(aPy - B.OuterY, aPy - aNy);
        const Extended tz = Ratio(aPz - B.OuterZ, aPz - aNz);
        Extended t = Smaller(ty, tz);
        t = t * 0.999L;
        N = Advance(P, S, t);
      }
    } else {
      // The step crosses an end plane of the tube.
      if (leavingInner) {
        const Extended ty = Ratio(B.InnerY - 0.001L - aPy, aNy - aPy);
        const Extended tz = Ratio(B.InnerZ - 0.001L - aPz, aNz - aPz);
        const Extended t = Smaller(ty, tz);
        const T3dPoint Q = Advance(P, S, t);
        if (Q.x <= B.EndX) N = Q;
      } else if (enteringOuter) {
        const Extended ty = Ratio(aPy - B.OuterY, aPy - aNy);
        const Extended tz = Ratio(aPz - B.OuterZ, aPz - aNz);
        Extended t = Smaller(ty, tz);
        t = t * 0.999L;
        const T3dPoint Q = Advance(P, S, t);
        if (Q.x <= B.EndX) N = Q;
      }
    }
  }

  // Outlet rim.
  const Extended aNx = std::fabs(N.x);
  if (B.EndX < aNx && aNx < B.OuterEndX) {
    Extended aNy = std::fabs(N.y);
    if (B.InnerY < aNy && aNy < B.OuterY) N = PushFromRim(N, Point3d(B.EndX, N.y * B.WallY / aNy, N.z));
    const Extended aNz = std::fabs(N.z);
    if (B.InnerZ < aNz && aNz < B.OuterZ) N = PushFromRim(N, Point3d(B.EndX, N.y, N.z * B.WallZ / aNz));
  }
  return N;
}

T3dPoint TFlowModel::MoveShedPoint(T3dPoint P, Extended dt, const StepBounds& B) const {
  const T3dVector V = VelocityAt(P);
  return MoveShedPointFrom(Point3d(V.x * dt + P.x, V.y * dt + P.y, V.z * dt + P.z), B);
}

T3dPoint TFlowModel::MoveShedPointFrom(T3dPoint N, const StepBounds& B) const {
  if (N.x >= B.OuterEndX) return N;

  // Corner band: within the margin of both walls at once.
  {
    const Extended aNy = std::fabs(N.y), aNz = std::fabs(N.z);
    if (B.InnerY < aNy && aNy < B.WallY && B.InnerZ < aNz && aNz < B.WallZ) {
      if (N.x <= B.EndX) {
        N.y = Sign(N.y) * (B.InnerY * 0.999L);
        N.z = Sign(N.z) * (B.InnerZ * 0.999L);
      } else {
        const Extended gap = B.EndX - N.x;
        const Extended r = DiscrStepSqr - gap * gap;
        if (!(r < 0)) {
          const Extended s = std::sqrt(r);
          N.y = Sign(N.y) * ((B.InnerY - s) * 1.001L);
          N.z = Sign(N.z) * ((B.InnerZ - s) * 1.001L);
        }
      }
      return N;
    }
  }

  // Wall bands: top and bottom first, then the sides.
  Extended aNy = std::fabs(N.y);
  if (B.InnerY < aNy && aNy < B.OuterY) {
    N = PushFromRim(N, Point3d(B.EndX, N.y * B.WallY / aNy, N.z));
    aNy = std::fabs(N.y);
    if (N.x < B.EndX && B.InnerY < aNy && aNy < B.OuterY) {
      const Extended f = aNy < B.WallY ? B.InnerY / aNy : B.OuterY / aNy;
      N.y = N.y * f;
      N.z = N.z * f;
    }
  }
  Extended aNz = std::fabs(N.z);
  if (B.InnerZ < aNz && aNz < B.OuterZ) {
    N = PushFromRim(N, Point3d(B.EndX, N.y, N.z * B.WallZ / aNz));
    aNz = std::fabs(N.z);
    if (N.x < B.EndX && B.InnerZ < aNz && aNz < B.OuterZ) {
      const Extended f = aNz < B.WallZ ? B.InnerZ / aNz : B.OuterZ / aNz;
      N.y = N.y * f;
      N.z = N.z * f;
    }
  }
  return N;
}

// Sub-steps. A corner whose step V dt is longer than h moves in n =
// SubstepCount(V dt, h) sub-steps of dt / n each: the first with the velocity
// the plain step has (at the corner's place at the start of the step), each
// later one with the velocity at the place the sub-step before reached, and
// every sub-step through the corner rules (MoveFreePointBy) on its own. The
// field of those velocities is the state at the start of the step, every
// other frame where it was; the corner's own frame is left out (at its own
// corner the proximity rule always leaves it out, and it must not start
// counting once the corner has moved more than h from where it was). These
// velocities are the exact sums in either mode. Each corner's sub-steps are
// computed alone, in their own order, so the result is the same on any
// number of threads or processes; a corner whose step is h or shorter moves
// exactly as in the plain step. With a vortex core the frames' ribs take it
// as in the step's own velocities.
T3dVector TFlowModel::VelocityWithoutFreeFrame(T3dPoint p, std::size_t own) const {
  const Extended h = ActiveDiscrStep;
  const TRibCore freeCore = FreeRibCore(), boundCore = BoundRibCoreInMotion();
  T3dVector V = Vector3d(0, 0, 0);
  T3dVector v;
  for (std::size_t i = 0; i < VortexFrames.size(); ++i)
    if (CoredFrameVelocityOutside(VortexFrames[i], p, h, boundCore, v)) V = VectorAdd(V, VectorScale(v, Gammas[i]));
  for (std::size_t i = 0; i < FreeVortexFrames.size(); ++i)
    if (i != own && CoredFrameVelocityOutside(FreeVortexFrames[i], p, h, freeCore, v))
      V = VectorAdd(V, VectorScale(v, FreeVortexFrames[i].Gamma));
  return V;
}

std::vector<T3dPoint> TFlowModel::SubsteppedCorners(const std::vector<T3dVector>& velocities, Extended dt,
                                                    const StepBounds& bounds) const {
  struct TCorner {
    std::size_t point, frame;
    int substeps;
  };
  const Extended h = ActiveDiscrStep;
  std::vector<TCorner> fast;
  std::size_t point = 0;
  for (std::size_t i = 0; i < FreeVortexFrames.size(); ++i)
    for (std::size_t k = 0; k < FreeVortexFrames[i].Ribs.size(); ++k, ++point) {
      const T3dVector& V = velocities[point];
      const int n = SubstepCount(T3dVector{V.x * dt, V.y * dt, V.z * dt}, h);
      if (n > 1) fast.push_back({point, i, n});
    }
  if (fast.empty()) return {};

  std::vector<T3dPoint> moved(point);
  point = 0;
  for (const TVortexFrame& frame : FreeVortexFrames)
    for (std::size_t k = 0; k < frame.Ribs.size(); ++k, ++point) {
      const T3dVector& V = velocities[point];
      moved[point] = MoveFreePointBy(frame.Ribs[k].b, T3dVector{V.x * dt, V.y * dt, V.z * dt}, bounds);
    }
  std::vector<T3dPoint> start(point);
  point = 0;
  for (const TVortexFrame& frame : FreeVortexFrames)
    for (const TRib& rib : frame.Ribs) start[point++] = rib.b;
  ParallelFor(fast.size(), [&](std::size_t c) {
    const TCorner& corner = fast[c];
    const Extended sub = dt / corner.substeps;
    T3dPoint Q = start[corner.point];
    T3dVector V = velocities[corner.point];
    for (int j = 0; j < corner.substeps; ++j) {
      if (j > 0) V = VelocityWithoutFreeFrame(Q, corner.frame);
      Q = MoveFreePointBy(Q, T3dVector{V.x * sub, V.y * sub, V.z * sub}, bounds);
    }
    moved[corner.point] = Q;
  });
  return moved;
}

}  // namespace quarnel
