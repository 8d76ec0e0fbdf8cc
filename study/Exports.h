// Exports of a study for other tools: VTK XML PolyData (.vtp) and a .pvd
// series index for ParaView, and CSV tables for spreadsheets. Numbers go out
// as the shortest texts that read back to the same values ("." decimals);
// every file is written atomically.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Model.h"

/// The kinds of cells in an exported .vtp, as its "Kind" cell array holds
/// them.
enum class TVtpCellKind : int {
  CalcPoint = 0,    ///< a vertex: the collocation point of a bound frame
  WallFrame = 1,    ///< a ring frame on the tube's walls
  OutletFrame = 2,  ///< the ring frame at the outlet, from which frames are shed
  InflowFrame = 3,  ///< a frame of the inflow grid
  FreeFrame = 4,    ///< a free frame
  Streamline = 5,   ///< a streamline drawn since the last rebuild
};

/// The current state as a VTK XML PolyData document: the calc points as
/// vertices, then as polylines the bound frames, the free frames and the
/// streamlines. Cell data: "Kind" (TVtpCellKind), "Gamma" (a bound frame's
/// intensity, a free frame's own; 0 for the rest) and "ShedStep" (the step
/// that shed a free frame; 0 for the rest). Field data: "TimeValue" (the
/// model time) and "StepCount".
std::string VtpText(const TFlowModel& model, const std::vector<std::vector<T3dPoint>>& flowLines);

/// Writes VtpText to path atomically; on failure the message to show.
std::optional<std::string> ExportVtp(const TFlowModel& model, const std::vector<std::vector<T3dPoint>>& flowLines,
                                     const std::string& path);

/// A time series of .vtp files in one folder with the series.pvd index that
/// lets ParaView play them: one file "step_NNNNNN.vtp" for every step whose
/// count is a multiple of Every. The index is rewritten after every file, so
/// it is whole whenever the run stops; entries of an earlier run in the same
/// folder for earlier steps (a run continued from a saved study) are kept.
class TVtpSeries {
 public:
  TVtpSeries(std::string folder, long every);

  /// Called after every time step; writes the step's file when it is due.
  /// On failure returns the message to show; nothing already written is lost.
  std::optional<std::string> AfterStep(const TFlowModel& model,
                                       const std::vector<std::vector<T3dPoint>>& flowLines);

  /// The index's path, and the file name of the step with the given count.
  std::string IndexPath() const;
  static std::string StepFileName(Integer stepCount);

 private:
  struct TEntry {
    Integer Step;
    std::string TimeStep;  ///< the model time as the index writes it
  };
  void ReadEarlierEntries(Integer firstStep);
  std::string IndexText() const;

  std::string folder_;
  long every_;
  bool started_ = false;
  std::vector<TEntry> entries_;
};

/// The streamline table: one row per point, "line,point,x,y,z" with lines
/// and points numbered from 0 as drawn.
std::string FlowLinesCsv(const std::vector<std::vector<T3dPoint>>& flowLines);

/// The inflow report's table: one row per calc point and its bound frame,
/// "N,x,y,z,vx,vy,vz,frame,gamma" (N from 1 and frame from 0, as the report
/// numbers them), with the exact values the report rounds.
std::string InflowReportCsv(const TFlowModel& model);

/// The two CSV files of an export to path "NAME.csv": "NAME-streamlines.csv"
/// and "NAME-inflow.csv" (the extension, if any, is replaced).
std::vector<std::string> CsvExportPaths(const std::string& path);

/// Writes both CSV tables atomically; on failure the message to show (a table
/// written before the failure stays).
std::optional<std::string> ExportCsv(const TFlowModel& model, const std::vector<std::vector<T3dPoint>>& flowLines,
                                     const std::string& path);
