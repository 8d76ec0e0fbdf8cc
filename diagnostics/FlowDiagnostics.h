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

#include "MathUtils.h"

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

struct TProfilePoint {
  T3dPoint P;
  T3dVector V;
  Extended Speed = 0;  ///< |V|
  Extended Cp = 0;     ///< 1 - |V|^2 / U^2, U the inflow speed
};

/// The time step a result belongs to.
struct TDiagnosticsStep {
  Integer StepCount = 0;
  Extended ModelTime = 0;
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
  Extended Vn = 0;   ///< velocity along the outward normal: positive leaks out
};

struct TWallLeak {
  TDiagnosticsStep Step;
  int Count = 0;                  ///< points along x and across each wall
  Extended TubeLength = 0, TubeHeight = 0, TubeWidth = 0;
  std::vector<TWallPoint> Points; ///< wall by wall, then along x, then across
  std::size_t Largest = 0;        ///< index of the first point of largest |Vn|
};

/// The outward normal velocity on a count x count grid (1 to
/// kMaxWallLeakCount) on each wall, at the centres of equal cells: x = -L/2 +
/// L * ((2i + 1) / (2 count)) along the tube and likewise across the wall. The
/// model enforces no penetration only at its calc points on the top wall;
/// these points lie between them. Returns false when cancelled or out of
/// range.
bool ComputeWallLeak(const TFlowModel& model, int count, TWallLeak& leak, const TDiagnosticsControl& control = {});
