// The fast mode of a study: an approximate second gear for exploring long
// wakes. The velocities of a time step (at the free frames' corners and the
// outlet ring's) and the free frames' part of the intensity system's
// right-hand side are computed in double precision, the bound frames summed
// directly by the vector kernel and the free frames through a Barnes-Hut
// tree; the bound frames' matrix and its solution stay exact. Its error is
// measured, not guessed: every few steps a sample of the step's points is
// evaluated exactly as well and the largest relative difference recorded.
//
// The exact mode is the default, and a model in it never touches this code.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarnel {

/// The fast mode's settings, kept with the study.
struct TFastSettings {
  bool Enabled = false;
  /// The relative velocity error aimed at; it chooses the tree's opening
  /// angle (FastOpeningAngle).
  double Tolerance = 1e-6;
  /// Steps between two measurements of the error; the first fast step after
  /// the mode is set (or a study opened) is always measured.
  int MonitorEvery = 10;
  /// Points evaluated exactly by each measurement; 0: every point of the
  /// step.
  int MonitorSamples = 16;
  /// The tree's opening angle when >= 0 (0: every frame summed directly by
  /// the vector kernel); negative, the default: chosen from Tolerance. For
  /// benchmarks and tests.
  double OpeningAngle = -1;

  bool operator==(const TFastSettings&) const = default;
};

/// What one fast step (or measurement) found: the largest relative error
/// of its sample (below 0: not measured), the points evaluated exactly and
/// the points of the step, and whether the tree's expansions were used at
/// any point (-1: not known).
struct TFastStepRecord {
  double Error = -1;
  std::size_t Sampled = 0, Points = 0;
  int TreeUsed = -1;
};

/// The smallest and largest tolerances the mode accepts.
inline constexpr double kMinFastTolerance = 1e-12;
inline constexpr double kMaxFastTolerance = 0.1;

/// Whether tolerance is one the mode accepts (a number in
/// [kMinFastTolerance, kMaxFastTolerance]).
bool ValidFastTolerance(double tolerance);

/// Reads a tolerance text the way every front end and the study file read
/// it: the decimal number grammar of the parameters (NumberText.h: spaces
/// around it, "." as the separator; no hex, no "inf" or "nan"), to the nearest
/// double, which must be a valid tolerance. False, tolerance untouched,
/// otherwise.
bool TryTextToFastTolerance(std::string_view text, double& tolerance);
/// The shortest text that TryTextToFastTolerance reads back to the same
/// double ("1e-06", "1.2345678e-07"): what every display of the tolerance
/// shows, so showing it and reading it again changes nothing.
std::string FastToleranceText(double tolerance);

/// The tree's largest opening angle for a tolerance: a cluster of radius R
/// at distance d may act through its expansion only when R < angle * d.
double FastOpeningAngle(double tolerance);
/// The opening angle the settings give.
double FastOpeningAngle(const TFastSettings& settings);
/// The error one cluster's expansion is allowed at a point: a share of the
/// tolerance times the inflow speed (1 when the speed is 0).
double FastClusterError(const TFastSettings& settings, double inflowSpeed);

}  // namespace quarnel
