/*
 * Computes velocities, assembles and solves the linear system for the bound intensities, and
 * advances the free frames, all with plain loops over ribs. VelocityAt weights bound frames by
 * Gammas and free frames by their own Gamma, and DoTimeStepWith moves corners with it. The moved
 * frames then enter the right-hand side in UpdateMatrix, and SolveGammas yields the Gammas that
 * the next step reads. BuildMatrix has to size InfluenceMatr before UpdateMatrix first writes to
 * it.
 */
#include "tests/reference/ReferenceModel.h"

#include <cmath>
#include <utility>

#include "tests/reference/ReferenceMotion.h"

namespace quarnel::reference {

T3dVector FrameVelocity(const TVortexFrame& frame, T3dPoint p) {
  T3dVector v = Vector3d(0, 0, 0);
  for (const TRib& rib : frame.Ribs) v = VectorAdd(v, RibVelocity(rib.a, rib.b, p));
  return v;
}

T3dVector VelocityAt(const TFlowModel& m, T3dPoint P) {
  const Extended h = m.ActiveDiscrStep;
  T3dVector V = Vector3d(0, 0, 0);
  // A frame with any rib start closer than h to P drops out whole; a distance of exactly h still
  // counts. Frames are added in storage order, since another order could round differently.
  auto addFrame = [&](const TVortexFrame& frame, Extended gamma) {
    for (const TRib& rib : frame.Ribs)
      if (PointDistance(P, rib.a) < h) return;
    V = VectorAdd(V, VectorScale(FrameVelocity(frame, P), gamma));
  };
  for (std::size_t i = 0; i < m.VortexFrames.size(); ++i) addFrame(m.VortexFrames[i], m.Gammas[i]);
  for (const TVortexFrame& f : m.FreeVortexFrames) addFrame(f, f.Gamma);
  return V;
}

namespace {

void FillBoundRow(TFlowModel& m, std::size_t i) {
  const std::size_t n = m.CalcPoints.size();
  TFloatArray& row = m.InfluenceMatr[i];
  const TCalcPoint& cp = m.CalcPoints[i];
  for (std::size_t j = 0; j < n; ++j) row[j] = DotProduct(FrameVelocity(m.VortexFrames[j], cp.p), cp.n);
  // The inflow calc points are the ones whose normal points upstream; every
  // other one stands on a wall.
  row[n] = cp.n.x < 0 ? -m.InflowSpeed : Extended(0);
}

}  // namespace

void BuildMatrix(TFlowModel& m) {
  const std::size_t n = m.CalcPoints.size();
  m.InfluenceMatr.assign(n, TFloatArray(n + 1, 0));
  for (std::size_t i = 0; i < n; ++i) FillBoundRow(m, i);
}

void UpdateMatrix(TFlowModel& m) {
  const std::size_t n = m.CalcPoints.size();
  for (std::size_t i = 0; i < n; ++i) {
    FillBoundRow(m, i);
    const TCalcPoint& cp = m.CalcPoints[i];
    // FillBoundRow has just reset column n, so free-frame terms do not pile up from step to step.
    for (const TVortexFrame& f : m.FreeVortexFrames)
      m.InfluenceMatr[i][n] = m.InfluenceMatr[i][n] - DotProduct(FrameVelocity(f, cp.p), cp.n) * f.Gamma;
  }
}

std::int16_t SolveGammas(TFlowModel& m) {
  const std::size_t n = m.CalcPoints.size();
  m.Gammas.resize(n, 0);
  return GaussSolve(static_cast<Integer>(n), m.InfluenceMatr, m.Gammas);
}

void DoTimeStepWith(TFlowModel& m, Extended dt) {
  const StepBounds bounds = BoundsOf(m);
  const Extended margin = m.DiscrStepMargin;

  // New corners go to a separate array because VelocityAt reads the free frames; moving them in
  // place would let later corners see a half-moved field.
  TVortexFrameArray moved(m.FreeVortexFrames.size());
  for (std::size_t i = 0; i < m.FreeVortexFrames.size(); ++i) {
    const TVortexFrame& frame = m.FreeVortexFrames[i];
    TVortexFrame& copy = moved[i];
    copy.Ribs.resize(frame.Ribs.size());
    const std::size_t n = frame.Ribs.size();
    for (std::size_t k = 0; k < n; ++k) {
      const T3dPoint P = frame.Ribs[k].b;
      const T3dVector V = VelocityAt(m, P);
      const T3dPoint N = MovedFreeCorner(P, T3dVector{V.x * dt, V.y * dt, V.z * dt}, bounds, margin);
      copy.Ribs[k].b = N;
      copy.Ribs[(k + 1) % n].a = N;
    }
  }

  const std::size_t outlet = static_cast<std::size_t>(m.RectCount - 1);
  const TVortexFrame& ring = m.VortexFrames[outlet];
  TVortexFrame shed;
  shed.Ribs.resize(4);
  shed.RibsCount = 4;
  shed.Gamma = m.Gammas[outlet];
  for (std::size_t k = 0; k < 4; ++k) {
    const T3dPoint P = ring.Ribs[k].a;
    const T3dVector V = VelocityAt(m, P);
    const T3dPoint N =
        MovedShedCorner(Point3d(V.x * dt + P.x, V.y * dt + P.y, V.z * dt + P.z), bounds, margin, m.DiscrStepSqr);
    shed.Ribs[k].a = N;
    // Rib k starts where the previous rib ends: for k = 0, (0 + 3) % 4 gives rib 3, which closes
    // the quad.
    shed.Ribs[(k + 3) % 4].b = N;
  }

  const Extended halfH = m.TubeHeight / 2, halfW = m.TubeWidth / 2;
  std::size_t j = 0;
  for (std::size_t i = 0; i < moved.size(); ++i) {
    const std::vector<TRib>& ribs = moved[i].Ribs;
    bool allUpstream = true;
    // The negated test keeps a frame with a NaN x. Without ribs allUpstream stays true but
    // firstWithin is false, so that frame is kept too.
    for (const TRib& rib : ribs)
      if (!(rib.a.x <= 0)) allUpstream = false;
    const bool firstWithin = !ribs.empty() && std::fabs(ribs[0].a.y) <= halfH && std::fabs(ribs[0].a.z) <= halfW;
    if (allUpstream && firstWithin) continue;
    // j never exceeds i, so survivors close up in order without overwriting a frame still to be
    // read.
    m.FreeVortexFrames[j].Ribs = std::move(moved[i].Ribs);
    m.FreeVortexFrames[j].RibsCount = m.FreeVortexFrames[i].RibsCount;
    m.FreeVortexFrames[j].Gamma = m.FreeVortexFrames[i].Gamma;
    ++j;
  }
  m.FreeVortexFrames.resize(j);
  m.FreeVortexFrames.push_back(std::move(shed));

  m.StepCount = m.StepCount + 1;
  m.ModelTime = m.ModelTime + dt;
}

void TimeStep(TFlowModel& m, Extended dt) {
  DoTimeStepWith(m, dt);
  UpdateMatrix(m);
  SolveGammas(m);
}

}  // namespace quarnel::reference
