// Monitors of an unsteady run: a few numbers per time step that show whether
// the run behaves as the flow it stands for should. The batch driver writes
// them as CSV rows (--monitor); the diagnostics window plots them over the
// model time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "diagnostics/FlowDiagnostics.h"
#include "messages/Message.h"

namespace quarnel {

/// The quadrature order of the monitor sections.
inline constexpr int kMonitorOrder = 8;

struct TMonitorSettings {
  /// The sections whose flux is followed; empty: the middle of the ring cell
  /// that holds x = L/4, between the inflow grid and the outlet.
  std::vector<Extended> FluxSections;
};

/// Corner speeds above this many times |U| count as fast passes.
inline constexpr Extended kFastCornerSpeed = 10;
/// A corner faster than this many times |U| is being flung: the batch driver
/// warns once.
inline constexpr Extended kFlungCornerSpeed = 1000;

/// Whether a fastest corner's speed over |U| is that of a corner being flung
/// (faster than kFlungCornerSpeed, or a speed that is no number): what
/// the batch driver, the window and Python all warn of.
bool CornerFlung(Extended fastest);
/// The warning of a corner flung at the state of step `step`: "at step N a
/// free corner moves at S U, faster than 1000 U: a close pass is flinging
/// it; the run goes on".
TMessage FlungCornerWarning(Integer step, Extended fastest);

/// How close the free frames pass each other, on the state as it is (the
/// velocities its next step moves the corners by).
struct TCornerPasses {
  std::size_t FastCorners = 0;  ///< free corners faster than kFastCornerSpeed |U|
  Extended Fastest = 0;         ///< the fastest free corner's speed over |U| (the speed itself when U = 0)
  /// The smallest distance from a free corner to a rib of another frame,
  /// bound or free, over h; empty without free frames.
  std::optional<Extended> Closest;
};

/// The passes of the model's free corners: their exact velocities (the
/// proximity rule applied, as in a step) and the distances to the other
/// frames' ribs.
TCornerPasses ComputeCornerPasses(const TFlowModel& model);

struct TMonitorRow {
  TDiagnosticsStep Step;
  Extended Dt = 0;  ///< model time since the previous row; 0 for the first
  std::size_t FreeFrames = 0;
  Extended Circulation = 0;      ///< sum of the free frames' intensities, in frame order
  Extended Shed = 0;             ///< intensities of the frames shed by the last step
  Extended ShedPerSecond = 0;    ///< Shed / Dt; 0 for the first row
  Extended OutletVx = 0;         ///< the axis velocity at the outlet's centre (L/2, 0, 0)
  Extended OutletSpeed = 0;      ///< U_e, the speed there
  Extended HalfUe2 = 0;          ///< U_e^2 / 2: what a shear layer sheds per second
  std::vector<Extended> Fluxes;  ///< one per section
  /// The largest |V(p) - M V(M p)| over the sample points, M the mirror
  /// y -> -y (resp. z -> -z); the sample points are the kMonitorOrder^2
  /// Gauss-Legendre nodes of the cross-sections at x = -L/4, L/4 and L/2 +
  /// L/4 (in the wake), a set that holds the mirror of each of its points.
  Extended SymmetryDefectY = 0, SymmetryDefectZ = 0;
  /// In a square tube (H = W) also the mirror in the diagonal plane y = z
  /// (V(x, y, z) against (Vx, Vz, Vy) at (x, z, y)); the shed frames break
  /// this one first. Empty when H != W.
  std::optional<Extended> SymmetryDefectDiagonal;
  /// With a shadow run (--monitor-divergence): FrameDivergence of the state
  /// from the shadow's, in tube lengths; empty without one.
  std::optional<Extended> Divergence;
  /// With --monitor-passes: the passes of the state's free corners.
  std::optional<TCornerPasses> Passes;
};

/// How far two runs of one study have moved apart: the largest distance
/// between a free frame's corner in one and the same corner of the frame shed
/// at the same step in the other, over the frames both still hold, in tube
/// lengths of `a`. 0 when they hold no frame in common.
Extended FrameDivergence(const TFlowModel& a, const TFlowModel& b);

/// The time step `ulps` units in the last place above dt (below it for a
/// negative count): the shadow run's time step.
Extended PerturbedTimeStep(Extended dt, int ulps);

/// The sections of the settings for a model (the cell by L/4 when none are given).
std::vector<Extended> MonitorSections(const TFlowModel& model, const TMonitorSettings& settings);

/// The monitors of the model's present state; previousTime is the model time
/// of the previous row (its own time for the first row).
TMonitorRow ComputeMonitors(const TFlowModel& model, const TMonitorSettings& settings, Extended previousTime);

/// The CSV header (a name per column) and one row, numbers as the shortest
/// texts that read back exactly; symmetry_defect_yz is empty when H != W.
/// With `divergence` the header ends in a column "divergence", then with
/// `passes` in "fast_corners,fastest_corner_u,closest_pass_h" (the rows hold
/// them when their Divergence and Passes are set).
std::string MonitorCsvHeader(const std::vector<Extended>& sections, bool divergence = false, bool passes = false);
std::string MonitorCsvRow(const TMonitorRow& row);

}  // namespace quarnel
