/*
 * Samples a model's present state into one row of monitor numbers and turns rows into CSV text.
 * ComputeMonitors gathers its sample points in one list, evaluates them in a single call and reads
 * the velocities back by position, so filling and reading must keep the same order. It leaves the
 * row's Divergence and Passes unset; FrameDivergence and ComputeCornerPasses compute those
 * separately. The header and row writers share one column order, so a column changed in one must
 * change in the other. The model is only read.
 */
#include "diagnostics/Monitors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "model/FieldFrames.h"
#include "model/Model.h"
#include "model/NumberText.h"
#include "numerics/GaussLegendre.h"
#include "runtime/WorkerPool.h"

namespace quarnel {

std::vector<Extended> MonitorSections(const TFlowModel& model, const TMonitorSettings& settings) {
  if (!settings.FluxSections.empty()) return settings.FluxSections;
  // The middle of the ring cell that holds L/4 (or starts there): between
  // the inflow grid and the outlet, and on no frame's plane.
  const Extended quarter = model.TubeLength / 4;
  const std::vector<Extended> edges = CellEdges(model);
  // Fewer than two edges make no cell, so L/4 itself has to serve.
  if (edges.size() < 2) return {quarter};
  // The tolerance scales with the tube, so an edge that rounding leaves just above L/4 still
  // counts as the start of the next cell.
  const Extended onEdge = std::fabs(model.TubeLength) * 1e-9L;
  // Stopping at cell + 2 keeps edges[cell + 1] valid below. With L = 4 and edges -2, -1, 0, 1, 2
  // the edge at 1 equals L/4, so the walk ends at cell 3 and the section lies at 1.5.
  std::size_t cell = 0;
  while (cell + 2 < edges.size() && edges[cell + 1] <= quarter + onEdge) ++cell;
  return {(edges[cell] + edges[cell + 1]) / 2};
}

TMonitorRow ComputeMonitors(const TFlowModel& model, const TMonitorSettings& settings, Extended previousTime) {
  TMonitorRow row;
  row.Step = {model.StepCount, model.ModelTime};
  row.Dt = model.ModelTime - previousTime;
  row.FreeFrames = model.FreeVortexFrames.size();
  for (const TVortexFrame& frame : model.FreeVortexFrames) {
    row.Circulation = row.Circulation + frame.Gamma;
    // The state at step 0 counts nothing as shed, whatever ShedStep its frames carry.
    if (model.StepCount > 0 && frame.ShedStep == model.StepCount) row.Shed = row.Shed + frame.Gamma;
  }
  // The first row has Dt = 0; its rate stays at the default instead of dividing by zero.
  if (row.Dt > 0) row.ShedPerSecond = row.Shed / row.Dt;

  const Extended L = model.TubeLength, halfH = model.TubeHeight / 2, halfW = model.TubeWidth / 2;
  const TGaussLegendreRule rule = GaussLegendreRule(kMonitorOrder);
  const std::size_t m = kMonitorOrder, perSection = m * m;
  const std::vector<Extended> fluxSections = MonitorSections(model, settings);
  const std::vector<Extended> symmetrySections = {-L / 4, L / 4, L / 2 + L / 4};
  // Points: the outlet's centre, the flux sections' nodes, the symmetry
  // sections' nodes.
  std::vector<T3dPoint> points{Point3d(L / 2, 0, 0)};
  // Node (i, j) of section s lands at index 1 + s * m * m + i * m + j, with i along y and j along
  // z. For m = 8, node (2, 3) of section 1 is point 84.
  auto addSection = [&](Extended x) {
    for (std::size_t i = 0; i < m; ++i)
      for (std::size_t j = 0; j < m; ++j) points.push_back(Point3d(x, halfH * rule.Nodes[i], halfW * rule.Nodes[j]));
  };
  for (const Extended x : fluxSections) addSection(x);
  for (const Extended x : symmetrySections) addSection(x);
  const std::vector<T3dVector> v = model.VelocitiesAt(points);

  row.OutletVx = v[0].x;
  row.OutletSpeed = VectorLength(v[0]);
  row.HalfUe2 = row.OutletSpeed * row.OutletSpeed / 2;
  // The half sizes stretch the rule from -1..1 to the section. Its weights sum to 2 in each
  // direction, so a uniform Vx of U gives 4 * halfH * halfW * U = U H W.
  for (std::size_t s = 0; s < fluxSections.size(); ++s) {
    Extended sum = 0;
    const std::size_t base = 1 + s * perSection;
    for (std::size_t i = 0; i < m; ++i)
      for (std::size_t j = 0; j < m; ++j)
        sum = sum + ((halfH * rule.Weights[i]) * (halfW * rule.Weights[j])) * v[base + i * m + j].x;
    row.Fluxes.push_back(sum);
  }
  const bool square = model.TubeHeight == model.TubeWidth;
  // Setting 0 also gives the optional a value, which the loop dereferences; for H != W it stays
  // empty.
  if (square) row.SymmetryDefectDiagonal = 0;
  for (std::size_t s = 0; s < symmetrySections.size(); ++s) {
    // The symmetry sections follow all the flux sections in the point list.
    const std::size_t base = 1 + (fluxSections.size() + s) * perSection;
    for (std::size_t i = 0; i < m; ++i)
      for (std::size_t j = 0; j < m; ++j) {
        const T3dVector& a = v[base + i * m + j];
        // Gauss-Legendre nodes are symmetric about 0, so index m - 1 - i holds the node at -y and
        // no extra evaluation is needed.
        const T3dVector& my = v[base + (m - 1 - i) * m + j];  // the node mirrored in y
        const T3dVector& mz = v[base + i * m + (m - 1 - j)];  // the node mirrored in z
        // Mirroring flips the sign of the normal component, hence the plus: a = (1, 0.2, 0)
        // against my = (1, -0.2, 0) gives a defect of 0.
        row.SymmetryDefectY = std::max(row.SymmetryDefectY, VectorLength(Vector3d(a.x - my.x, a.y + my.y, a.z - my.z)));
        row.SymmetryDefectZ = std::max(row.SymmetryDefectZ, VectorLength(Vector3d(a.x - mz.x, a.y - mz.y, a.z + mz.z)));
        if (square) {
          // Swapping i and j reaches the mirrored node only because halfH equals halfW here.
          const T3dVector& d = v[base + j * m + i];  // the node mirrored in y = z
          row.SymmetryDefectDiagonal =
              std::max(*row.SymmetryDefectDiagonal, VectorLength(Vector3d(a.x - d.x, a.y - d.z, a.z - d.y)));
        }
      }
  }
  return row;
}

std::string MonitorCsvHeader(const std::vector<Extended>& sections, bool divergence, bool passes) {
  std::string s = "step,time,dt,free_frames,circulation,shed,shed_per_second,half_ue2,outlet_speed,outlet_vx";
  // The column names give the sections as labels; their exact positions are
  // in the table's sidecar (MonitorSidecar).
  for (const Extended x : sections) s += ",flux_at_" + LabelNumberText(x);
  // The two flags must match what the rows hold, since MonitorCsvRow adds these columns only when
  // its optionals are set.
  return s + ",symmetry_defect_y,symmetry_defect_z,symmetry_defect_yz" + (divergence ? ",divergence" : "") +
         (passes ? ",fast_corners,fastest_corner_u,closest_pass_h" : "") + "\n";
}

// The negated comparison makes a NaN count as flung; exactly kFlungCornerSpeed does not.
bool CornerFlung(Extended fastest) { return !(fastest <= kFlungCornerSpeed); }

TMessage FlungCornerWarning(Integer step, Extended fastest) {
  return Message(TMessageId::CornerFlung, step, FormatGeneral(fastest), FormatGeneral(kFlungCornerSpeed));
}

TCornerPasses ComputeCornerPasses(const TFlowModel& model) {
  TCornerPasses passes;
  const TVortexFrameArray& free = model.FreeVortexFrames;
  // Returning here leaves Closest empty; going on would store an infinite distance.
  if (free.empty()) return passes;
  // The velocities the corners move with, the cores of a study with a
  // vortex core included.
  const TFieldFrames frames =
      ExactFrames(model.VortexFrames, model.Gammas, free, model.FreeRibCore(), model.BoundRibCoreInMotion());
  struct TCorner {
    std::size_t frame;
    T3dPoint p;
  };
  std::vector<TCorner> corners;
  // Taking only the end b of each rib gives one corner per rib.
  for (std::size_t i = 0; i < free.size(); ++i)
    for (const TRib& rib : free[i].Ribs) corners.push_back({i, rib.b});
  std::vector<Extended> speed(corners.size()), closest(corners.size());
  const Extended h = model.ActiveDiscrStep;
  // Each corner writes only its own slots, and the totals are formed afterwards in corner order,
  // so the result does not depend on the threads.
  ParallelFor(corners.size(), [&](std::size_t c) {
    const TCorner& corner = corners[c];
    speed[c] = VectorLength(frames.VelocityAt(corner.p, h));
    Extended nearest = std::numeric_limits<Extended>::infinity();
    for (const TVortexFrame& bound : model.VortexFrames)
      for (const TRib& rib : bound.Ribs) nearest = std::min(nearest, SegmentDistance(corner.p, rib.a, rib.b));
    for (std::size_t j = 0; j < free.size(); ++j) {
      // The corner is an end of a rib of its own frame, which would make the distance 0.
      if (j == corner.frame) continue;
      for (const TRib& rib : free[j].Ribs) nearest = std::min(nearest, SegmentDistance(corner.p, rib.a, rib.b));
    }
    closest[c] = nearest;
  });
  // Without an inflow the speeds are compared as they are.
  const Extended unit = model.InflowSpeed != 0 ? std::fabs(model.InflowSpeed) : Extended(1);
  Extended nearest = std::numeric_limits<Extended>::infinity();
  for (std::size_t c = 0; c < corners.size(); ++c) {
    const Extended relative = speed[c] / unit;
    // A speed that is no number counts as the fastest (nothing compares above it).
    if (!(relative <= kFastCornerSpeed)) ++passes.FastCorners;
    // Once Fastest is NaN it stays so; otherwise a later ordinary speed would replace it and hide
    // the failure from CornerFlung.
    if (!std::isnan(passes.Fastest) && !(relative <= passes.Fastest)) passes.Fastest = relative;
    nearest = std::min(nearest, closest[c]);
  }
  // With h = 0 the plain distance is reported.
  passes.Closest = h > 0 ? nearest / h : nearest;
  return passes;
}

Extended FrameDivergence(const TFlowModel& a, const TFlowModel& b) {
  // Both runs shed one frame a step and cull by the same rules, so their
  // frames keep the order of their shed steps: a merge matches them.
  Extended largest = 0;
  const TVortexFrameArray &fa = a.FreeVortexFrames, &fb = b.FreeVortexFrames;
  std::size_t i = 0, j = 0;
  while (i < fa.size() && j < fb.size()) {
    // The side with the older frame advances alone: shed steps 1, 3, 4 against 1, 2, 4 compare
    // only 1 and 4.
    if (fa[i].ShedStep < fb[j].ShedStep) {
      ++i;
    } else if (fb[j].ShedStep < fa[i].ShedStep) {
      ++j;
    } else {
      // Corners are paired by rib index, up to the shorter of the two frames.
      const std::size_t ribs = std::min(fa[i].Ribs.size(), fb[j].Ribs.size());
      for (std::size_t k = 0; k < ribs; ++k)
        largest = std::max(largest, PointDistance(fa[i].Ribs[k].a, fb[j].Ribs[k].a));
      ++i;
      ++j;
    }
  }
  return largest / a.TubeLength;
}

Extended PerturbedTimeStep(Extended dt, int ulps) {
  const Extended towards =
      ulps < 0 ? -std::numeric_limits<Extended>::infinity() : std::numeric_limits<Extended>::infinity();
  // Each pass moves to the neighbouring representable number, so -2 ends two below dt and 0
  // returns it unchanged.
  for (int k = 0; k < std::abs(ulps); ++k) dt = std::nextafter(dt, towards);
  return dt;
}

std::string MonitorCsvRow(const TMonitorRow& row) {
  // The comma goes in front of the number, so the first column is written without this helper.
  auto n = [](Extended v) { return "," + ShortestRoundTrip(v); };
  std::string s = std::to_string(row.Step.StepCount) + n(row.Step.ModelTime) + n(row.Dt) + "," +
                  std::to_string(row.FreeFrames) + n(row.Circulation) + n(row.Shed) + n(row.ShedPerSecond) +
                  n(row.HalfUe2) + n(row.OutletSpeed) + n(row.OutletVx);
  for (const Extended f : row.Fluxes) s += n(f);
  // An empty diagonal defect or Closest keeps its comma and leaves a blank field, while an unset
  // Divergence or Passes drops its columns altogether.
  return s + n(row.SymmetryDefectY) + n(row.SymmetryDefectZ) + "," +
         (row.SymmetryDefectDiagonal ? ShortestRoundTrip(*row.SymmetryDefectDiagonal) : std::string()) +
         (row.Divergence ? n(*row.Divergence) : std::string()) +
         (row.Passes ? "," + std::to_string(row.Passes->FastCorners) + n(row.Passes->Fastest) + "," +
                           (row.Passes->Closest ? ShortestRoundTrip(*row.Passes->Closest) : std::string())
                     : std::string()) +
         "\n";
}

}  // namespace quarnel
