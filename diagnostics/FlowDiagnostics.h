// Diagnostics of a computed flow: the velocity along a segment, the volume
// flux through cross-sections and the normal velocity on the walls. Every
// value comes from the model's VelocityAt. The evaluations are spread over the
// worker threads, each into its own slot, and every sum is formed afterwards
// in a fixed order, so the results do not depend on the number of threads.
//
// The computations only read the model; a window hands them a copy taken
// between two time steps and runs them on a thread of its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "numerics/MathUtils.h"

namespace quarnel {

class TFlowModel;

/// How a long computation is watched and stopped. Progress is called on the
/// computing thread after every batch of evaluations (and once at the end);
/// Cancel, when set (from any thread), stops the work at the next batch.
struct TDiagnosticsControl {
  const std::atomic<bool>* Cancel = nullptr;
  std::function<void(std::size_t done, std::size_t total)> Progress;
};

// Limits of the requests; the batch driver and the window refuse larger ones.
inline constexpr int kMaxProfilePoints = 100000;
inline constexpr int kMaxFluxSections = 10000;
inline constexpr int kMaxWallLeakCount = 1000;

/// A left-out share above this matters: a point whose skipped frames' speed
/// exceeds this fraction of its speed, a section or wall panel whose skipped
/// frames' flux exceeds this fraction of U H W.
inline constexpr Extended kSkippedShareThreshold = 0.01L;

/// What the proximity rule did at a point: VelocityAt leaves out every frame
/// with a corner closer than h to it. Near is set when the point lies within h
/// of a rib of any frame (a left-out frame's corner included). Skipped is
/// the velocity of the left-out frames at the point (their sum in frame order,
/// each frame rib by rib times its intensity); for a section or a panel it
/// stays zero (their skipped flux is a member of their own).
struct TProximity {
  long SkippedFrames = 0;
  bool Near = false;
  T3dVector Skipped{0, 0, 0};
  /// What the left-out frames weigh: at a point |Skipped| over the point's
  /// speed, for a section or panel the skipped flux over |U| H W.
  Extended SkippedShare = 0;
  /// SkippedShare above kSkippedShareThreshold: the value is not to be trusted.
  bool SkippedMatters = false;
};

/// The proximity of p to the bound and free frames of the model, with its h
/// (SkippedShare and SkippedMatters left for the caller, who knows the scale).
TProximity ProximityAt(const TFlowModel& model, const T3dPoint& p);

/// Sets share and matters from the left-out weight and the scale it is
/// measured against: |weight| / |scale| (0 for a weight of 0, infinite for a
/// scale of 0).
void SetSkippedShare(TProximity& proximity, Extended weight, Extended scale);

/// The flux through the cross-section x = const of the whole tube (normal +x)
/// of every bound and free frame, the ones the proximity rule would leave
/// out included, computed without quadrature: the circulation of the frames'
/// vector potential around the section's rim (Stokes), each rib and rim edge
/// a closed form (NeumannIntegral). Not a number where a rib lies on the rim.
Extended ExactSectionFlux(const TFlowModel& model, Extended x);

/// The distance from p to the segment from a to b.
Extended SegmentDistance(const T3dPoint& p, const T3dPoint& a, const T3dPoint& b);

struct TProfilePoint {
  T3dPoint P;
  T3dVector V;
  Extended Speed = 0;  ///< |V|
  Extended Cp = 0;     ///< 1 - |V|^2 / U^2, U the inflow speed
  TProximity Proximity;
};

/// The time step a result belongs to.
struct TDiagnosticsStep {
  Integer StepCount = 0;
  Extended ModelTime = 0;
  /// The study's model variants' labels (VariantLabels); empty for the
  /// model as defined.
  std::vector<std::string> Variants = {};
};

struct TProfile {
  TDiagnosticsStep Step;
  T3dPoint From, To;
  Extended InflowSpeed = 0;
  std::vector<TProfilePoint> Points;
};

/// Count points (2 to kMaxProfilePoints) equally spaced from `from` to `to`,
/// both included: point k is from + (to - from) * (k / (count - 1)),
/// coordinate by coordinate. Returns false when cancelled (profile then
/// incomplete) or when count is out of range.
bool ComputeProfile(const TFlowModel& model, T3dPoint from, T3dPoint to, int count, TProfile& profile,
                    const TDiagnosticsControl& control = {});

struct TFluxSection {
  Extended X = 0;
  Extended Flux = 0;     ///< sum of the weighted Vx over the order x order nodes
  bool OnFrame = false;  ///< the section lies in the plane of a bound frame
  /// Summed over the quadrature nodes; Near when any node is near a frame.
  TProximity Proximity;
  /// The same quadrature of the left-out frames' Vx: the flux the proximity
  /// rule leaves out of Flux.
  Extended SkippedFlux = 0;
  /// ExactSectionFlux at X: every frame, no quadrature (not a number on a frame).
  Extended ExactFlux = 0;
};

struct TFlux {
  TDiagnosticsStep Step;
  int Order = 0;
  Extended Reference = 0;  ///< U * H * W, what the inflow section lets in
  std::vector<TFluxSection> Sections;
};

/// Sections (2 to kMaxFluxSections) cross-sections x = -L/2 + L * (k /
/// (sections - 1)), each integrated over -H/2..H/2 x -W/2..W/2 with the
/// tensor-product Gauss-Legendre rule of the given order (1 to
/// kMaxGaussLegendreOrder). Returns false when cancelled or out of range.
bool ComputeFlux(const TFlowModel& model, int sections, int order, TFlux& flux,
                 const TDiagnosticsControl& control = {});

/// The four walls in the order they follow round the tube.
enum class TWall { Top = 0, SidePlusZ = 1, Bottom = 2, SideMinusZ = 3 };
inline constexpr int kWallCount = 4;
/// "y = +H/2", "z = +W/2", "y = -H/2", "z = -W/2".
std::string WallName(TWall wall);

struct TWallPoint {
  TWall Wall = TWall::Top;
  int I = 0, J = 0;  ///< index along x, index across the wall
  T3dPoint P;
  Extended Vn = 0;         ///< velocity along the outward normal: positive leaks out
  TProximity Proximity;    ///< SkippedShare over the point's speed |V|
  Extended SkippedVn = 0;  ///< the left-out frames' velocity along the outward normal
};

struct TWallLeak {
  TDiagnosticsStep Step;
  int Count = 0;   ///< points along x
  int Across = 0;  ///< points across each wall
  Extended TubeLength = 0, TubeHeight = 0, TubeWidth = 0;
  std::vector<TWallPoint> Points;  ///< wall by wall, then along x, then across
  std::size_t Largest = 0;         ///< index of the first point of largest |Vn|
};

/// The outward normal velocity on a count x across grid (each 1 to
/// kMaxWallLeakCount; across 0: count) on each wall, at the centres of equal
/// cells: x = -L/2 + L * ((2i + 1) / (2 count)) along the tube and likewise
/// across the wall. The model enforces no penetration only at its calc
/// points on the top wall (with collocation on every wall, at the centre of
/// each wall of every station: count = rings and across = 1 are those
/// points); the other points lie between them. Returns false when cancelled
/// or out of range.
bool ComputeWallLeak(const TFlowModel& model, int count, TWallLeak& leak, const TDiagnosticsControl& control = {},
                     int across = 0);

/// The x of the planes that hold a whole bound frame (the rings and the
/// inflow grid), ascending, each once: the edges of the ring cells.
std::vector<Extended> CellEdges(const TFlowModel& model);

struct TCellFluxSection {
  Extended X = 0;
  Extended From = 0, To = 0;  ///< the ring cell averaged over
  Extended Flux = 0;          ///< the mean section flux over From..To
  /// Summed over every quadrature node of the cell; Near when any is near.
  TProximity Proximity;
  /// The same mean of the left-out frames' flux.
  Extended SkippedFlux = 0;
  /// The mean over From..To, by the same Gauss-Legendre rule in x, of
  /// ExactSectionFlux: no quadrature across the sections, every frame.
  Extended ExactFlux = 0;
};

struct TCellFlux {
  TDiagnosticsStep Step;
  int Order = 0;
  Extended Reference = 0;  ///< U * H * W
  std::vector<TCellFluxSection> Sections;
};

/// For each of the sections of ComputeFlux, the mean of the section flux over
/// the ring cell that holds x: the cell From..To between two neighbouring
/// CellEdges with From <= x < To (the last cell for x on the last edge). The
/// mean is Gauss-Legendre of the given order in x over the cell, each node a
/// section integrated as ComputeFlux does with the same order, and added node
/// by node in ascending x. The flux ripples inside a cell; its mean is what
/// converges with the discretization. Returns false when cancelled or out of
/// range (order up to kMaxGaussLegendreOrder, sections as ComputeFlux).
bool ComputeCellFlux(const TFlowModel& model, int sections, int order, TCellFlux& flux,
                     const TDiagnosticsControl& control = {});

inline constexpr int kWallPanelOrder = 8;

struct TWallPanel {
  TWall Wall = TWall::Top;
  int Index = 0;              ///< the panel's place along x
  Extended From = 0, To = 0;  ///< its extent along x; across, the whole wall
  Extended Flow = 0;          ///< the net outward flow through it (volume per second)
  TProximity Proximity;       ///< summed over its quadrature nodes; the share against |U| H W
  Extended SkippedFlow = 0;   ///< the same quadrature of the left-out frames' outward velocity
};

struct TWallPanels {
  TDiagnosticsStep Step;
  std::vector<TWallPanel> Panels;  ///< wall by wall, then along x
};

/// The outward normal velocity integrated over wall panels: on each wall,
/// every interval between neighbouring edges (CellEdges when none are given)
/// across the whole wall, by kWallPanelOrder x kWallPanelOrder Gauss-Legendre
/// nodes. The pointwise leak between the calc points does not shrink with the
/// discretization; the net flow through a panel does.
bool ComputeWallPanels(const TFlowModel& model, TWallPanels& panels, const TDiagnosticsControl& control = {},
                       const std::vector<Extended>& edges = {});

}  // namespace quarnel
