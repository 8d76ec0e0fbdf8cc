// The diagnostics requests of every front end, read and checked in one
// place: the texts (or numbers) of a profile, a flux, a wall leak, a
// convergence study or a grid become the typed request, or a typed refusal
// that names the field, why it was refused and, for a count, its range. The
// front ends word a refusal themselves (the window in both languages, the
// batch driver as a usage error, the Python module as a ValueError).
#pragma once

#include <array>
#include <optional>
#include <string>

#include "diagnostics/Convergence.h"
#include "diagnostics/FlowDiagnostics.h"
#include "study/Exports.h"

namespace quarnel {

/// The fields of a request that are checked.
enum class TRequestField {
  ProfileEnds,        ///< the six coordinates of a profile's segment
  ProfileCount,       ///< points of a profile
  FluxSections,       ///< sections of a flux or a cell flux
  FluxOrder,          ///< quadrature order of a flux or a cell flux
  WallCount,          ///< points along and across each wall of the wall leak
  ConvergenceLevels,  ///< refinements of a convergence study
  GridCounts,         ///< points of a grid along x, y and z
  GridBox,            ///< the box of a grid
};

/// Why a field was refused.
enum class TRequestFault {
  Unreadable,  ///< not a number (a count: not a whole number)
  OutOfRange,  ///< a count outside its range
  NotFinite,   ///< a segment whose ends or length are not finite
  Invalid,     ///< a grid with too many points or an empty box
};

/// The inclusive range of a count.
struct TCountRange {
  long long Low = 0, High = 0;
};

/// A refused request: the first field that does not do, and why.
struct TRequestRefusal {
  TRequestField Field = TRequestField::ProfileEnds;
  TRequestFault Fault = TRequestFault::Unreadable;
  TCountRange Range;  ///< of a count field
};

/// What a front end allows where it differs from the others on purpose.
struct TRequestLimits {
  /// The largest wall count; the window draws every point and stops at 200.
  int MaxWallCount = kMaxWallLeakCount;
  /// A profile's ends (and with LengthFinite its length) finite as doubles
  /// too: a front end that plots the profile in double precision.
  bool EndsFiniteAsDouble = false;
  /// Whether a profile's length must be finite as well as its ends.
  bool LengthFinite = true;
};

/// The range of a count field (ProfileCount, FluxSections, FluxOrder,
/// WallCount, ConvergenceLevels, GridCounts) under the limits.
TCountRange CountRange(TRequestField field, const TRequestLimits& limits = {});

/// A count given as a number: empty when it lies in its field's range.
std::optional<TRequestRefusal> CheckCount(TRequestField field, long long value, const TRequestLimits& limits = {});

/// A count given as a text (TryTextToInteger's grammar): empty, with the
/// count in value, when it reads and lies in its field's range.
std::optional<TRequestRefusal> ReadCount(TRequestField field, const std::string& text, int& value,
                                         const TRequestLimits& limits = {});

/// A profile's segment given as numbers: its ends and length finite.
std::optional<TRequestRefusal> CheckProfileEnds(T3dPoint from, T3dPoint to, const TRequestLimits& limits = {});

/// A profile from the texts of its six coordinates (x1, y1, z1, x2, y2, z2)
/// and its count. The ends are read first, then the count, then whether the
/// segment is finite.
std::optional<TRequestRefusal> ReadProfileRequest(const std::array<std::string, 6>& ends, const std::string& count,
                                                  TDiagnosticRequest& request, const TRequestLimits& limits = {});

/// A flux or a cell flux (kind) from the texts of its sections and order.
std::optional<TRequestRefusal> ReadFluxRequest(TDiagnosticKind kind, const std::string& sections,
                                               const std::string& order, TDiagnosticRequest& request);

/// A grid from the texts of its three counts and, when given, its box (x0,
/// x1, y0, y1, z0, z1); without one the box of grid stays as it is. The
/// counts are read first, then the box, then the grid as a whole
/// (ValidVtiGrid).
std::optional<TRequestRefusal> ReadGrid(const std::array<std::string, 3>& counts, const std::array<std::string, 6>* box,
                                        TVtiGrid& grid);

}  // namespace quarnel
