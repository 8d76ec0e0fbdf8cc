// The diagnostics as CSV text: one line of column names, then one row per
// value, nothing else, so that spreadsheet and data-frame readers take the
// file as it is and every column but the names of walls is numeric. What the
// numbers belong to (the step, the model time, the reference values) goes to
// a JSON sidecar written beside the file. Every number is the shortest text
// that reads back to its exact 80-bit value. The window's "Export CSV" writes
// this text (through WriteFileAtomically of the study layer) and the batch
// driver prints it.
//
// skipped_frames counts the frames the model's proximity rule left out at a
// point (for a section or a panel, summed over its quadrature nodes);
// near_frame is 1 where a point (any node) lies within h of a frame.
#pragma once

#include <string>
#include <vector>

#include "diagnostics/Convergence.h"
#include "diagnostics/DiagnosticTables.h"
#include "diagnostics/FlowDiagnostics.h"

namespace quarnel {

/// A diagnostic's table: a header of its CSV columns' names (a wall column
/// gives two, "wall,wall_name"), then a row per row of the result.
template <typename TResult>
std::string TableCsv(const TDiagnosticTable<TResult>& table, const TResult& result);

/// Columns x,y,z,vx,vy,vz,speed,cp,skipped_frames,near_frame.
std::string ProfileCsv(const TProfile& profile);
/// Columns x,flux,on_frame,skipped_frames,near_frame (on_frame 1 or 0).
std::string FluxCsv(const TFlux& flux);
/// Columns wall,wall_name,i,j,x,y,z,vn,skipped_frames,near_frame; wall is the
/// index in TWall order, wall_name its plane ("y=+H/2").
std::string WallLeakCsv(const TWallLeak& leak);
/// Columns x,cell_from,cell_to,cell_flux,skipped_frames,near_frame.
std::string CellFluxCsv(const TCellFlux& flux);
/// Columns wall,wall_name,panel,x_from,x_to,flow,skipped_frames,near_frame.
std::string WallPanelsCsv(const TWallPanels& panels);

/// The sidecar of each table: one JSON object with what the numbers belong to.
std::string ProfileSidecar(const TProfile& profile);
std::string FluxSidecar(const TFlux& flux);
std::string WallLeakSidecar(const TWallLeak& leak);

/// The monitors table's sidecar (a JSON object): the flux sections' exact
/// positions in the order of their flux_at_X columns (whose names give them
/// as labels) and the unit of each column of the header (MonitorCsvHeader's,
/// or an ensemble's, whose figures of a monitor have the monitor's unit).
std::string MonitorSidecar(const std::vector<Extended>& sections, const std::string& header);

/// The convergence table's sidecar (a JSON object): the diagnostic, the
/// ladder when it is not the diagonal one, and the discretization of every
/// level, coarsest first (level_0 ...).
std::string ConvergenceSidecar(TDiagnosticKind kind, const std::vector<TParameterTexts>& levels,
                               TLadder ladder = TLadder::Diagonal);

/// The sidecar's path beside a CSV file: the extension replaced by ".json".
std::string SidecarPath(const std::string& csvPath);

}  // namespace quarnel
