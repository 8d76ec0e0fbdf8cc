// The JSON lines of the batch driver, written straight to the output stream:
// one object a line, members in a fixed order, no spaces, every Extended as
// the quoted shortest text of its 80-bit value. Nothing is built as a tree
// first, so a large result (a fine wall-leak grid, a long profile or
// streamline, a state with many free frames) costs no more memory than its
// own values, and running out of memory midway is an ordinary
// std::bad_alloc. The bytes are those nlohmann's compact serializer makes of
// the same values.
#pragma once

#include <array>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/Convergence.h"
#include "diagnostics/DiagnosticTables.h"
#include "diagnostics/Ensemble.h"
#include "diagnostics/ErrorEstimate.h"
#include "diagnostics/FlowDiagnostics.h"
#include "model/Commands.h"
#include "model/Model.h"

namespace quarnel {

void WriteJsonVelocity(std::ostream& out, const T3dVector& v);
void WriteJsonStreamline(std::ostream& out, const std::vector<T3dPoint>& points);
void WriteJsonReport(std::ostream& out, const std::string& report);
/// named: the three values also under their names (rib_length: rib 0 of
/// bound frame 0; ring_spacing: bound frames 0 and 1 along x;
/// min_calc_point_rib_distance), beside the array; rule: the ring-spacing
/// rule after them (inflow_cell, ring_spacing_ratio, ring_spacing_rule,
/// ring_spacing_rule_kept).
void WriteJsonAdvisor(std::ostream& out, const std::array<Extended, 3>& values, bool named = false,
                      const TRingSpacingRule* rule = nullptr);

/// A diagnostic's line: the step and the table's own members, then its
/// rows, each an object of its columns (a group of columns one array).
template <typename TResult>
void WriteJsonTable(std::ostream& out, const TDiagnosticTable<TResult>& table, const TResult& result);
/// The model state: counters, intensities, calc points, free frames, and in
/// the fast mode its largest measured error.
void WriteJsonState(std::ostream& out, const TFlowModel& model);
/// A diagnostic's values over the levels of a convergence study; a ladder
/// other than the diagonal one is named after the diagnostic ("ladder").
void WriteJsonConvergence(std::ostream& out, TDiagnosticKind kind, const std::vector<TParameterTexts>& levels,
                          const std::vector<TConvergenceValue>& values, TLadder ladder = TLadder::Diagonal);
/// A diagnostic's values beside those of the half-resolution model, with
/// their estimated errors; `finer` the refined level's parameters of a
/// three-level estimate, `steps` the present model's step count (the note
/// that the half model is steady after steps).
void WriteJsonErrorEstimate(std::ostream& out, TDiagnosticKind kind, const TParameterTexts& half,
                            const TParameterTexts* finer, const std::vector<TErrorEstimateValue>& estimates,
                            Integer steps);

/// --ensemble with --format json: the figures of the latest monitor row,
/// {"ensemble":{"step":N,"realisations":M,"columns":{NAME:{"mean":..,
/// "spread":..,"min":..,"max":..},...}}}, the columns in the monitors'
/// order, null where a column has none.
void WriteJsonEnsemble(std::ostream& out, const std::vector<std::string>& columns,
                       const std::vector<std::optional<TEnsembleFigures>>& figures, std::size_t realisations);

}  // namespace quarnel
