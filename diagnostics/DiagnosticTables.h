// The shape of each diagnostic's result as a table: its named, typed columns
// with their units, one row per point, section or panel, and the members that
// describe the table as a whole. The CSV text (DiagnosticsCsv), the batch
// driver's JSON lines and the Python module's numpy columns are each written
// by one writer that walks these descriptors, so a column is named once.
//
// A column's value is read from the result where it is needed: nothing is
// copied into the table first.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "diagnostics/Convergence.h"
#include "diagnostics/FlowDiagnostics.h"

namespace quarnel {

/// What a column holds, and so how each writer writes it.
enum class TColumnType {
  Real,   ///< an Extended: the shortest text that reads back exactly, numpy.longdouble
  Count,  ///< a whole number
  Flag,   ///< 1 or 0 in CSV, true or false in JSON, numpy bool
  Wall,   ///< a wall: its index and compact plane in CSV ("0,y=+H/2"), its plane ("y = +H/2") elsewhere
};

/// The writers a column is written by.
enum TColumnWriters : unsigned {
  kCsvColumn = 1,
  kJsonColumn = 2,
  kNumpyColumn = 4,
  kEveryWriter = kCsvColumn | kJsonColumn | kNumpyColumn,
};

/// One value of a row or of the table.
struct TTableValue {
  Extended Real = 0;
  long long Count = 0;
  bool Flag = false;
  TWall Wall = TWall::Top;
  T3dPoint Point;
};

template <typename TResult>
struct TTableColumn {
  const char* Name;  ///< the CSV header's and the numpy column's name
  TColumnType Type;
  const char* Unit;  ///< SI: "m", "m/s", "m^3/s"; "" for a number without one
  /// The value in row `row` of the result.
  TTableValue (*Value)(const TResult& result, std::size_t row);
  unsigned Writers = kEveryWriter;
  /// In JSON: the member's name when it is not Name.
  const char* JsonName = nullptr;
  /// In JSON: neighbouring columns of one group are one array under this
  /// name ("p": [x, y, z]).
  const char* JsonGroup = nullptr;
};

/// What a member describing the whole table holds.
enum class TMemberType { Real, Count, Point };

template <typename TResult>
struct TTableMember {
  const char* Name;
  TMemberType Type;
  TTableValue (*Value)(const TResult& result);
};

/// A diagnostic: its kind, how it is computed from its request, and its
/// table: the JSON line's name ("profile"), the members written after the
/// step, the name of the rows' array, and the columns.
template <typename TResult>
struct TDiagnosticTable {
  TDiagnosticKind Kind;
  /// The computation of the request on a model; false when cancelled.
  bool (*Compute)(const TFlowModel& model, const TDiagnosticRequest& request, TResult& result,
                  const TDiagnosticsControl& control);
  const char* Name;
  std::vector<TTableMember<TResult>> Members;
  const char* RowsName;
  std::size_t (*RowCount)(const TResult& result);
  std::vector<TTableColumn<TResult>> Columns;
};

const TDiagnosticTable<TProfile>& ProfileTable();
const TDiagnosticTable<TFlux>& FluxTable();
const TDiagnosticTable<TCellFlux>& CellFluxTable();
const TDiagnosticTable<TWallLeak>& WallLeakTable();
const TDiagnosticTable<TWallPanels>& WallPanelsTable();

/// How many rows of the result have the flag column `name` set.
template <typename TResult>
std::size_t FlaggedRows(const TDiagnosticTable<TResult>& table, const TResult& result, const char* name) {
  std::size_t flagged = 0;
  for (const TTableColumn<TResult>& column : table.Columns)
    if (std::string(column.Name) == name)
      for (std::size_t row = 0; row < table.RowCount(result); ++row) flagged += column.Value(result, row).Flag ? 1 : 0;
  return flagged;
}

/// How many rows of the result lie within h of a frame (near_frame set).
template <typename TResult>
std::size_t NearRows(const TDiagnosticTable<TResult>& table, const TResult& result) {
  return FlaggedRows(table, result, "near_frame");
}

/// How many rows of the result the left-out frames weigh on (skipped_matters set).
template <typename TResult>
std::size_t SkippedMattersRows(const TDiagnosticTable<TResult>& table, const TResult& result) {
  return FlaggedRows(table, result, "skipped_matters");
}

/// The wall's plane without blanks ("y=+H/2"), so that a CSV column reads as one word.
std::string CompactWallName(TWall wall);

}  // namespace quarnel
