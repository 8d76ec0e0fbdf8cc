/*
 * Samples the model's velocity field along a line, over cross-sections, through cells and on the
 * walls, and reduces the samples to speeds, pressure coefficients and fluxes. Each Compute
 * function checks its arguments, lays out all its points in a fixed order, has EvaluateVelocities
 * fill velocities and proximity for them in parallel, and then reads both arrays back by the same
 * index arithmetic. Layout and reduction must therefore change together. Beside each sampled value
 * stands the part owed to frames left out near the point, and section and cell fluxes also get a
 * value from a line integral that needs no sampling. A refused or cancelled computation returns
 * false with an empty result.
 */
#include "diagnostics/FlowDiagnostics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/FieldFrames.h"
#include "model/Model.h"
#include "numerics/GaussLegendre.h"
#include "numerics/SegmentPotential.h"
#include "runtime/WorkerPool.h"

namespace quarnel {

namespace {

// Points per batch, at the least (eight a thread with more threads): small
// enough that a cancel is seen soon and a time step waiting for the pool gets
// it between batches, large enough to keep every thread busy.
constexpr std::size_t kBatch = 64;

/// velocities[i] = model.VelocityAt(points[i]) for every i (on the run
/// kernel, the frames prepared once), and
/// proximity[i] = ProximityAt(model, points[i]); false when cancelled before
/// the end.
bool EvaluateVelocities(const TFlowModel& model, const std::vector<T3dPoint>& points,
                        std::vector<T3dVector>& velocities, std::vector<TProximity>& proximity,
                        const TDiagnosticsControl& control) {
  const std::size_t total = points.size();
  velocities.assign(total, T3dVector{});
  proximity.assign(total, TProximity{});
  const TFieldFrames field = model.ExactField();
  // With 4 threads this is max(64, 32) = 64 points, with 16 threads 128.
  const std::size_t batch = std::max<std::size_t>(kBatch, 8 * static_cast<std::size_t>(WorkerThreadCount()));
  for (std::size_t begin = 0; begin < total; begin += batch) {
    if (control.Cancel && control.Cancel->load()) return false;
    const std::size_t end = std::min(total, begin + batch);
    // Each k writes just its own slots of the two arrays, which were sized beforehand, so the
    // threads need no lock and the result does not depend on their order.
    ParallelFor(end - begin, [&](std::size_t k) {
      velocities[begin + k] = field.VelocityAt(points[begin + k], model.ActiveDiscrStep);
      proximity[begin + k] = ProximityAt(model, points[begin + k]);
    });
    if (control.Progress) control.Progress(end, total);
  }
  // Catches a cancel that arrived during the last batch, so that true means the caller did not ask
  // to stop.
  if (control.Cancel && control.Cancel->load()) return false;
  // With no points the loop does not run, so completion is reported here once.
  if (total == 0 && control.Progress) control.Progress(0, 0);
  return true;
}

/// a + (b - a) * t, coordinate by coordinate.
Extended Between(Extended a, Extended b, Extended t) { return a + (b - a) * t; }

/// exact[k] = ExactSectionFlux(model, xs[k]), spread over the worker
/// threads; false when cancelled.
bool ExactFluxes(const TFlowModel& model, const std::vector<Extended>& xs, std::vector<Extended>& exact,
                 const TDiagnosticsControl& control) {
  // Progress is not reported from here: the velocity pass that comes first has already counted up
  // to its total.
  exact.assign(xs.size(), 0);
  for (std::size_t begin = 0; begin < xs.size(); begin += kBatch) {
    if (control.Cancel && control.Cancel->load()) return false;
    const std::size_t end = std::min(xs.size(), begin + kBatch);
    ParallelFor(end - begin, [&](std::size_t k) { exact[begin + k] = ExactSectionFlux(model, xs[begin + k]); });
  }
  return !(control.Cancel && control.Cancel->load());
}

// Merges the count and the near flag alone. The left-out velocity must be weighted by quadrature
// first, so the callers sum Skipped themselves and set the share afterwards.
void Add(TProximity& sum, const TProximity& p) {
  sum.SkippedFrames += p.SkippedFrames;
  sum.Near = sum.Near || p.Near;
}

}  // namespace

// Projects p on the line through a and b and clamps the parameter to the segment. For a = (0,0,0),
// b = (2,0,0) and p = (3,1,0), t = 6 / 4 is clamped to 1, so the distance is that to b, sqrt(2). A
// segment of zero length takes t = 0 and gives the distance to a.
Extended SegmentDistance(const T3dPoint& p, const T3dPoint& a, const T3dPoint& b) {
  const T3dVector ab = PointsToVector(a, b), ap = PointsToVector(a, p);
  const Extended length2 = SqrLength(ab);
  Extended t = length2 > 0 ? DotProduct(ap, ab) / length2 : 0;
  t = std::clamp(t, Extended(0), Extended(1));
  return PointDistance(p, Point3d(a.x + ab.x * t, a.y + ab.y * t, a.z + ab.z * t));
}

// The left-out frames' velocity is their own sum in frame order, each frame
// rib by rib times its intensity as VelocityAt would have added it.
TProximity ProximityAt(const TFlowModel& model, const T3dPoint& p) {
  const Extended h = model.ActiveDiscrStep;
  TProximity result;
  // A free frame's ribs with the study's vortex core, if any.
  auto visit = [&](const TVortexFrame& frame, Extended gamma, const TRibCore& core) {
    bool skipped = false;
    // Testing the start of each rib covers all corners of a frame as long as each rib begins where
    // another ends. The comparison is strict: a corner at exactly h does not leave the frame out.
    for (const TRib& rib : frame.Ribs) skipped = skipped || PointDistance(p, rib.a) < h;
    if (skipped) {
      // The frame is counted whatever its intensity, even when gamma is 0 and it adds nothing to
      // Skipped.
      ++result.SkippedFrames;
      result.Near = true;
      // A corner within h lies on a rib within h, so Near holds without the segment test below.
      result.Skipped = VectorAdd(result.Skipped, VectorScale(CoredFrameVelocity(frame, p, core), gamma));
    } else if (!result.Near) {
      for (const TRib& rib : frame.Ribs) result.Near = result.Near || SegmentDistance(p, rib.a, rib.b) < h;
    }
  };
  // Bound frames take their intensity from Gammas by index; a frame beyond the end of that list,
  // as before a solution exists, counts with intensity 0.
  for (std::size_t i = 0; i < model.VortexFrames.size(); ++i)
    visit(model.VortexFrames[i], i < model.Gammas.size() ? model.Gammas[i] : Extended(0), TRibCore{});
  const TRibCore core = model.FreeRibCore();
  for (const TVortexFrame& frame : model.FreeVortexFrames) visit(frame, frame.Gamma, core);
  return result;
}

void SetSkippedShare(TProximity& proximity, Extended weight, Extended scale) {
  // No left-out part gives share 0 even when the scale is 0 too, so the infinite share is kept for
  // something left out against nothing.
  const Extended w = std::fabs(weight), s = std::fabs(scale);
  proximity.SkippedShare = w == 0 ? Extended(0) : (s == 0 ? std::numeric_limits<Extended>::infinity() : w / s);
  // Written as a negated "not above" so that a NaN share, which fails every comparison, counts as
  // mattering.
  proximity.SkippedMatters = !(proximity.SkippedShare <= kSkippedShareThreshold);
}

// By Stokes' theorem the flux through the section equals the circulation of the vector potential
// around its rim. For a frame that is the double line integral over its ribs and the four rim
// edges, divided by 4 pi and multiplied by the intensity. No point of the section is sampled, so
// the proximity rule does not enter and every frame counts.
Extended ExactSectionFlux(const TFlowModel& model, Extended x) {
  const Extended halfH = model.TubeHeight / 2, halfW = model.TubeWidth / 2;
  // The rim counter-clockwise seen from +x: +y along z = -W/2, +z along
  // y = +H/2, -y along z = +W/2, -z along y = -H/2.
  const T3dPoint c0 = Point3d(x, -halfH, -halfW), c1 = Point3d(x, halfH, -halfW), c2 = Point3d(x, halfH, halfW),
                 c3 = Point3d(x, -halfH, halfW);
  // The direction of the rim sets the sign of the result: this order makes flow towards +x
  // positive, matching the sampled fluxes, which sum the x component.
  const T3dPoint rim[4][2] = {{c0, c1}, {c1, c2}, {c2, c3}, {c3, c0}};
  Extended total = 0;
  auto add = [&](const TVortexFrame& frame, Extended gamma) {
    Extended sum = 0;
    for (const TRib& rib : frame.Ribs)
      for (const auto& edge : rim) sum = sum + NeumannIntegral(rib.a, rib.b, edge[0], edge[1]);
    total = total + gamma * (sum / kFourPi);
  };
  for (std::size_t i = 0; i < model.VortexFrames.size(); ++i)
    add(model.VortexFrames[i], i < model.Gammas.size() ? model.Gammas[i] : Extended(0));
  for (const TVortexFrame& frame : model.FreeVortexFrames) add(frame, frame.Gamma);
  return total;
}

bool ComputeProfile(const TFlowModel& model, T3dPoint from, T3dPoint to, int count, TProfile& profile,
                    const TDiagnosticsControl& control) {
  profile = TProfile{};
  // At least two points are needed, since the parameter below divides by count - 1.
  if (count < 2 || count > kMaxProfilePoints) return false;
  profile.Step = {model.StepCount, model.ModelTime, VariantLabels(model.Variants)};
  profile.From = from;
  profile.To = to;
  profile.InflowSpeed = model.InflowSpeed;
  std::vector<T3dPoint> points(count);
  for (int k = 0; k < count; ++k) {
    // For count = 5 the parameter runs 0, 0.25, 0.5, 0.75, 1, so both ends of the line are
    // sampled.
    const Extended t = Extended(k) / Extended(count - 1);
    points[k] = Point3d(Between(from.x, to.x, t), Between(from.y, to.y, t), Between(from.z, to.z, t));
  }
  std::vector<T3dVector> velocities;
  std::vector<TProximity> proximity;
  if (!EvaluateVelocities(model, points, velocities, proximity, control)) {
    profile = TProfile{};
    return false;
  }
  const Extended u2 = model.InflowSpeed * model.InflowSpeed;
  profile.Points.resize(count);
  for (int k = 0; k < count; ++k) {
    TProfilePoint& p = profile.Points[k];
    p.P = points[k];
    p.V = velocities[k];
    const Extended v2 = SqrLength(p.V);
    p.Speed = std::sqrt(v2);
    // Fluid at rest gives 1, the inflow speed gives 0, and twice the inflow speed gives 1 - 4 =
    // -3. The ratio needs a nonzero inflow speed.
    p.Cp = 1 - v2 / u2;
    p.Proximity = proximity[k];
    // At a single point the left-out velocity is measured against the speed found there; sections
    // and panels use the through-flow instead.
    SetSkippedShare(p.Proximity, std::sqrt(SqrLength(p.Proximity.Skipped)), p.Speed);
  }
  return true;
}

bool ComputeFlux(const TFlowModel& model, int sections, int order, TFlux& flux, const TDiagnosticsControl& control) {
  flux = TFlux{};
  // The first and last sections lie on the ends of the tube, so there must be two, and sections -
  // 1 is a divisor below.
  if (sections < 2 || sections > kMaxFluxSections || order < 1 || order > kMaxGaussLegendreOrder) return false;
  const TGaussLegendreRule rule = GaussLegendreRule(order);
  const Extended L = model.TubeLength, H = model.TubeHeight, W = model.TubeWidth;
  const Extended halfH = H / 2, halfW = W / 2;
  const std::size_t m = static_cast<std::size_t>(order), perSection = m * m;

  // The planes of the bound frames whose corners all share one x.
  std::vector<Extended> planes;
  for (const TVortexFrame& frame : model.VortexFrames) {
    if (frame.Ribs.empty()) continue;
    bool flat = true;
    // The test is exact equality: a frame counts as a plane when all its corners carry the very
    // same x. A frame that extends along the tube is not entered.
    for (const TRib& rib : frame.Ribs) flat = flat && rib.a.x == frame.Ribs[0].a.x;
    if (flat) planes.push_back(frame.Ribs[0].a.x);
  }
  // Ring positions come from a running sum and the sections from their
  // indices: a section counts as on a frame within a billionth of the length.
  const Extended onFrameDistance = std::fabs(L) * 1e-9L;

  flux.Step = {model.StepCount, model.ModelTime, VariantLabels(model.Variants)};
  flux.Order = order;
  // The flow of the undisturbed inflow through the whole section; for speed 2, height 1 and width
  // 3 it is 6.
  flux.Reference = model.InflowSpeed * H * W;
  flux.Sections.resize(sections);
  std::vector<T3dPoint> points;
  points.reserve(sections * perSection);
  for (int k = 0; k < sections; ++k) {
    // Laying out the points of many sections takes a while of its own.
    if (control.Cancel && control.Cancel->load()) {
      flux = TFlux{};
      return false;
    }
    // With L = 10 and 5 sections x takes the values -5, -2.5, 0, 2.5 and 5.
    const Extended x = -L / 2 + L * (Extended(k) / Extended(sections - 1));
    flux.Sections[k].X = x;
    for (const Extended plane : planes)
      if (std::fabs(x - plane) <= onFrameDistance) flux.Sections[k].OnFrame = true;
    // The nodes span -1 to 1 and are scaled by the half sizes. Within a section point (i, j) lands
    // at i * m + j, the index with which the sums below read it.
    for (std::size_t i = 0; i < m; ++i)
      for (std::size_t j = 0; j < m; ++j) points.push_back(Point3d(x, halfH * rule.Nodes[i], halfW * rule.Nodes[j]));
  }
  std::vector<T3dVector> velocities;
  std::vector<TProximity> proximity;
  if (!EvaluateVelocities(model, points, velocities, proximity, control)) {
    flux = TFlux{};
    return false;
  }
  std::vector<Extended> xs(sections);
  for (int k = 0; k < sections; ++k) xs[k] = flux.Sections[k].X;
  std::vector<Extended> exact;
  if (!ExactFluxes(model, xs, exact, control)) {
    flux = TFlux{};
    return false;
  }
  for (int k = 0; k < sections; ++k) {
    Extended sum = 0, skipped = 0;
    const std::size_t base = static_cast<std::size_t>(k) * perSection;
    for (std::size_t i = 0; i < m; ++i)
      for (std::size_t j = 0; j < m; ++j) {
        // The weights of the rule add up to 2 in each direction, so these products add up to H *
        // W, and a uniform velocity U along x integrates to U * H * W, the reference.
        const Extended weight = (halfH * rule.Weights[i]) * (halfW * rule.Weights[j]);
        sum = sum + weight * velocities[base + i * m + j].x;
        skipped = skipped + weight * proximity[base + i * m + j].Skipped.x;
      }
    TFluxSection& section = flux.Sections[k];
    section.Flux = sum;
    section.SkippedFlux = skipped;
    for (std::size_t q = 0; q < perSection; ++q) Add(section.Proximity, proximity[base + q]);
    // The left-out flux is a signed sum over the nodes, so contributions of opposite sign cancel
    // before the share is taken.
    SetSkippedShare(section.Proximity, skipped, flux.Reference);
    // On the plane of a bound frame the line integral is not reported: NaN takes its place, while
    // the sampled flux is still given.
    section.ExactFlux = section.OnFrame ? std::numeric_limits<Extended>::quiet_NaN() : exact[k];
  }
  return true;
}

std::string WallName(TWall wall) {
  switch (wall) {
    case TWall::Top: return "y = +H/2";
    case TWall::SidePlusZ: return "z = +W/2";
    case TWall::Bottom: return "y = -H/2";
    case TWall::SideMinusZ: return "z = -W/2";
  }
  return "";
}

bool ComputeWallLeak(const TFlowModel& model, int count, TWallLeak& leak, const TDiagnosticsControl& control,
                     int across) {
  leak = TWallLeak{};
  // 0 asks for as many cells across as along. It is replaced before the range check, which would
  // otherwise refuse it.
  if (across == 0) across = count;
  if (count < 1 || count > kMaxWallLeakCount || across < 1 || across > kMaxWallLeakCount) return false;
  const Extended L = model.TubeLength, H = model.TubeHeight, W = model.TubeWidth;
  // Centre of cell i of `cells` equal cells over -size/2..size/2.
  auto centre = [](Extended size, int cells, int i) {
    // For size 4 and 2 cells the centres are -2 + 4 * 1/4 = -1 and -2 + 4 * 3/4 = 1. Centres stay
    // half a cell away from the edges where two walls meet.
    return -size / 2 + size * (Extended(2 * i + 1) / Extended(2 * cells));
  };
  const std::size_t n = static_cast<std::size_t>(count), m = static_cast<std::size_t>(across);
  leak.Step = {model.StepCount, model.ModelTime, VariantLabels(model.Variants)};
  leak.Count = count;
  leak.Across = across;
  leak.TubeLength = L;
  leak.TubeHeight = H;
  leak.TubeWidth = W;
  // The points run wall by wall, then along x, then across, so point (w, i, j) sits at (w * count
  // + i) * across + j.
  leak.Points.resize(kWallCount * n * m);
  std::vector<T3dPoint> points(leak.Points.size());
  std::size_t index = 0;
  for (int w = 0; w < kWallCount; ++w) {
    const TWall wall = static_cast<TWall>(w);
    for (int i = 0; i < count; ++i) {
      const Extended x = centre(L, count, i);
      for (int j = 0; j < across; ++j, ++index) {
        T3dPoint p;
        switch (wall) {
          case TWall::Top: p = Point3d(x, H / 2, centre(W, across, j)); break;
          case TWall::SidePlusZ: p = Point3d(x, centre(H, across, j), W / 2); break;
          case TWall::Bottom: p = Point3d(x, -H / 2, centre(W, across, j)); break;
          case TWall::SideMinusZ: p = Point3d(x, centre(H, across, j), -W / 2); break;
        }
        leak.Points[index].Wall = wall;
        leak.Points[index].I = i;
        leak.Points[index].J = j;
        leak.Points[index].P = p;
        points[index] = p;
      }
    }
  }
  std::vector<T3dVector> velocities;
  std::vector<TProximity> proximity;
  if (!EvaluateVelocities(model, points, velocities, proximity, control)) {
    leak = TWallLeak{};
    return false;
  }
  // Starting below 0 lets the first point win even when all normal velocities are 0. The strict
  // comparison keeps the earliest of equal values and passes over NaN.
  Extended largest = -1;
  for (std::size_t k = 0; k < leak.Points.size(); ++k) {
    TWallPoint& p = leak.Points[k];
    const T3dVector& v = velocities[k];
    p.Proximity = proximity[k];
    const T3dVector& s = p.Proximity.Skipped;
    // The component is taken along the outward normal, hence the minus signs on the two walls at
    // negative coordinates: a positive Vn is flow leaving the tube on every wall.
    switch (p.Wall) {
      case TWall::Top: p.Vn = v.y, p.SkippedVn = s.y; break;
      case TWall::SidePlusZ: p.Vn = v.z, p.SkippedVn = s.z; break;
      case TWall::Bottom: p.Vn = -v.y, p.SkippedVn = -s.y; break;
      case TWall::SideMinusZ: p.Vn = -v.z, p.SkippedVn = -s.z; break;
    }
    // Both lengths are those of the full vectors. Measured against Vn, which should be near 0 at a
    // wall, even a tiny left-out part would look large.
    SetSkippedShare(p.Proximity, std::sqrt(SqrLength(s)), std::sqrt(SqrLength(v)));
    if (std::fabs(p.Vn) > largest) {
      largest = std::fabs(p.Vn);
      leak.Largest = k;
    }
  }
  return true;
}

// Collects the x positions where bound frames begin or end, which divide the tube into cells. The
// order of the frames in the model does not matter, as the positions are sorted at the end.
std::vector<Extended> CellEdges(const TFlowModel& model) {
  std::vector<Extended> edges;
  for (const TVortexFrame& frame : model.VortexFrames) {
    if (frame.Ribs.empty()) continue;
    bool flat = true;
    for (const TRib& rib : frame.Ribs) flat = flat && rib.a.x == frame.Ribs[0].a.x;
    if (flat) {
      edges.push_back(frame.Ribs[0].a.x);
    } else {
      // A wall panel (collocation on every wall) spans its station: both
      // ends are edges.
      Extended from = frame.Ribs[0].a.x, to = from;
      for (const TRib& rib : frame.Ribs) {
        from = std::min(from, rib.a.x);
        to = std::max(to, rib.a.x);
      }
      edges.push_back(from);
      edges.push_back(to);
    }
  }
  std::sort(edges.begin(), edges.end());
  // unique drops neighbours alone, so the sort must come first: 0, 1, 1, 2 becomes 0, 1, 2. Values
  // must match to the bit to be merged.
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  return edges;
}

bool ComputeCellFlux(const TFlowModel& model, int sections, int order, TCellFlux& flux,
                     const TDiagnosticsControl& control) {
  flux = TCellFlux{};
  if (sections < 2 || sections > kMaxFluxSections || order < 1 || order > kMaxGaussLegendreOrder) return false;
  const std::vector<Extended> edges = CellEdges(model);
  // One edge bounds no cell; the cell search below also relies on there being at least two.
  if (edges.size() < 2) return false;
  const TGaussLegendreRule rule = GaussLegendreRule(order);
  const Extended L = model.TubeLength, H = model.TubeHeight, W = model.TubeWidth;
  const Extended halfH = H / 2, halfW = W / 2;
  const std::size_t m = static_cast<std::size_t>(order), perSection = m * m * m;
  const Extended onEdgeDistance = std::fabs(L) * 1e-9L;

  flux.Step = {model.StepCount, model.ModelTime, VariantLabels(model.Variants)};
  flux.Order = order;
  flux.Reference = model.InflowSpeed * H * W;
  flux.Sections.resize(sections);
  std::vector<T3dPoint> points;
  points.reserve(sections * perSection);
  for (int k = 0; k < sections; ++k) {
    TCellFluxSection& section = flux.Sections[k];
    section.X = -L / 2 + L * (Extended(k) / Extended(sections - 1));
    // Ring positions come from a running sum and the sections from their
    // indices: a section within a billionth of the length of an edge is on it.
    std::size_t cell = 0;
    while (cell + 2 < edges.size() && edges[cell + 1] <= section.X + onEdgeDistance) ++cell;
    // With edges 0, 1, 2, 3 a section at 1 gets the cell 1 to 2, and one at 3 keeps the last cell,
    // 2 to 3. A section before the first edge gets the first cell, so From and To need not enclose
    // X.
    section.From = edges[cell];
    section.To = edges[cell + 1];
    const Extended mid = (section.From + section.To) / 2, half = (section.To - section.From) / 2;
    // Point (a, i, j) of a section is at (a * m + i) * m + j, with a along x; the reduction below
    // reads it back by that formula.
    for (std::size_t a = 0; a < m; ++a)
      for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = 0; j < m; ++j)
          points.push_back(Point3d(mid + half * rule.Nodes[a], halfH * rule.Nodes[i], halfW * rule.Nodes[j]));
  }
  std::vector<T3dVector> velocities;
  std::vector<TProximity> proximity;
  if (!EvaluateVelocities(model, points, velocities, proximity, control)) {
    flux = TCellFlux{};
    return false;
  }
  // The exact section flux at every x node of every cell.
  std::vector<Extended> xs;
  xs.reserve(sections * m);
  for (const TCellFluxSection& section : flux.Sections) {
    // The same expressions as in the layout above, so the line integral is taken at exactly the x
    // of the sampled nodes.
    const Extended mid = (section.From + section.To) / 2, half = (section.To - section.From) / 2;
    for (std::size_t a = 0; a < m; ++a) xs.push_back(mid + half * rule.Nodes[a]);
  }
  std::vector<Extended> exact;
  if (!ExactFluxes(model, xs, exact, control)) {
    flux = TCellFlux{};
    return false;
  }
  for (int k = 0; k < sections; ++k) {
    const std::size_t base = static_cast<std::size_t>(k) * perSection;
    Extended mean = 0, skippedMean = 0, exactMean = 0;
    for (std::size_t a = 0; a < m; ++a) {
      Extended sum = 0, skipped = 0;
      for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = 0; j < m; ++j) {
          const Extended weight = (halfH * rule.Weights[i]) * (halfW * rule.Weights[j]);
          const std::size_t q = base + (a * m + i) * m + j;
          sum = sum + weight * velocities[q].x;
          skipped = skipped + weight * proximity[q].Skipped.x;
        }
      // Half the weights add up to 1, so this averages the section fluxes over the cell's length
      // instead of integrating them. With order 1 the weight is 2 and the mean is the flux at the
      // middle of the cell.
      mean = mean + (rule.Weights[a] / 2) * sum;
      skippedMean = skippedMean + (rule.Weights[a] / 2) * skipped;
      exactMean = exactMean + (rule.Weights[a] / 2) * exact[static_cast<std::size_t>(k) * m + a];
    }
    TCellFluxSection& section = flux.Sections[k];
    section.Flux = mean;
    section.SkippedFlux = skippedMean;
    // No NaN case is needed as in ComputeFlux: Gauss-Legendre nodes lie strictly inside the cell,
    // while the planes of flat frames are its edges.
    section.ExactFlux = exactMean;
    for (std::size_t q = 0; q < perSection; ++q) Add(section.Proximity, proximity[base + q]);
    SetSkippedShare(section.Proximity, skippedMean, flux.Reference);
  }
  return true;
}

bool ComputeWallPanels(const TFlowModel& model, TWallPanels& panels, const TDiagnosticsControl& control,
                       const std::vector<Extended>& givenEdges) {
  panels = TWallPanels{};
  // Given edges are used as they come, without sorting, and must ascend: the length of a panel
  // enters its weights with its sign.
  const std::vector<Extended> edges = givenEdges.empty() ? CellEdges(model) : givenEdges;
  if (edges.size() < 2) return false;
  const TGaussLegendreRule rule = GaussLegendreRule(kWallPanelOrder);
  const Extended H = model.TubeHeight, W = model.TubeWidth;
  // The edge count was checked above; without that check, no edges would make this unsigned
  // subtraction wrap round.
  const std::size_t m = kWallPanelOrder, perPanel = m * m, cells = edges.size() - 1;
  panels.Step = {model.StepCount, model.ModelTime, VariantLabels(model.Variants)};
  panels.Panels.resize(kWallCount * cells);
  std::vector<T3dPoint> points;
  points.reserve(panels.Panels.size() * perPanel);
  for (int w = 0; w < kWallCount; ++w) {
    const TWall wall = static_cast<TWall>(w);
    for (std::size_t c = 0; c < cells; ++c) {
      // Panels run wall by wall; with 3 cells, cell 1 of wall 2 is panel 2 * 3 + 1 = 7.
      TWallPanel& panel = panels.Panels[w * cells + c];
      panel.Wall = wall;
      panel.Index = static_cast<int>(c);
      panel.From = edges[c];
      panel.To = edges[c + 1];
      const Extended mid = (panel.From + panel.To) / 2, half = (panel.To - panel.From) / 2;
      for (std::size_t a = 0; a < m; ++a) {
        const Extended x = mid + half * rule.Nodes[a];
        for (std::size_t b = 0; b < m; ++b) {
          switch (wall) {
            case TWall::Top: points.push_back(Point3d(x, H / 2, W / 2 * rule.Nodes[b])); break;
            case TWall::SidePlusZ: points.push_back(Point3d(x, H / 2 * rule.Nodes[b], W / 2)); break;
            case TWall::Bottom: points.push_back(Point3d(x, -H / 2, W / 2 * rule.Nodes[b])); break;
            case TWall::SideMinusZ: points.push_back(Point3d(x, H / 2 * rule.Nodes[b], -W / 2)); break;
          }
        }
      }
    }
  }
  std::vector<T3dVector> velocities;
  std::vector<TProximity> proximity;
  if (!EvaluateVelocities(model, points, velocities, proximity, control)) {
    panels = TWallPanels{};
    return false;
  }
  // All panels are measured against the flow through the tube's section rather than their own
  // flow, which may be close to 0.
  const Extended throughFlow = model.InflowSpeed * H * W;
  for (std::size_t k = 0; k < panels.Panels.size(); ++k) {
    TWallPanel& panel = panels.Panels[k];
    const bool topOrBottom = panel.Wall == TWall::Top || panel.Wall == TWall::Bottom;
    // Half the panel's extent in each direction: the top and bottom walls run across z over W, the
    // side walls across y over H.
    const Extended across = (topOrBottom ? W : H) / 2, along = (panel.To - panel.From) / 2;
    // Outward component, with the same signs as in ComputeWallLeak. It serves the sampled and the
    // left-out velocity alike, so the two flows can be compared.
    auto normal = [&panel](const T3dVector& v) {
      return panel.Wall == TWall::Top         ? v.y
             : panel.Wall == TWall::SidePlusZ ? v.z
             : panel.Wall == TWall::Bottom    ? -v.y
                                              : -v.z;
    };
    Extended flow = 0, skipped = 0;
    for (std::size_t a = 0; a < m; ++a)
      for (std::size_t b = 0; b < m; ++b) {
        const std::size_t q = k * perPanel + a * m + b;
        // These weights add up to the panel's area, (To - From) times W or H, so Flow is a volume
        // flow and not a mean velocity.
        const Extended weight = (along * rule.Weights[a]) * (across * rule.Weights[b]);
        flow = flow + weight * normal(velocities[q]);
        skipped = skipped + weight * normal(proximity[q].Skipped);
      }
    panel.Flow = flow;
    panel.SkippedFlow = skipped;
    for (std::size_t q = 0; q < perPanel; ++q) Add(panel.Proximity, proximity[k * perPanel + q]);
    SetSkippedShare(panel.Proximity, skipped, throughFlow);
  }
  return true;
}

}  // namespace quarnel
