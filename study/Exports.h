// Exports of a study for other tools: VTK XML PolyData (.vtp) and a .pvd
// series index for ParaView, and CSV tables for spreadsheets. Numbers go out
// as the shortest texts that read back to the same values ("." decimals);
// every file is written atomically.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Model.h"
#include "runtime/Progress.h"

namespace quarnel {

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

/// The units every export states in its "Units" field: the model takes its
/// inputs in consistent units of the user's choosing.
inline constexpr const char* kExportUnits =
    "consistent units of the user's choosing: lengths in the unit of the tube's sizes, velocities in the unit of "
    "the inflow speed, time = length / speed";

/// The current state as a VTK XML PolyData document: the calc points as
/// vertices, then as polylines the bound frames, the free frames and the
/// streamlines. Point data: "Velocity" and "|V|" at the calc points and the
/// streamline nodes, 0 at the frames' corners, "HasVelocity" (1 where
/// sampled, 0 at the corners) and "Speed" (|V| where sampled, NaN at the
/// corners). Cell data: "Kind" (TVtpCellKind), "Gamma" (a bound frame's
/// intensity, a free frame's own; 0 for the rest) and "ShedStep" (the step
/// that shed a free frame; 0 for the rest). Field data: "TimeValue" (the
/// model time) and "StepCount", then the study's description: every
/// setting of StudySettingRows() as a string under its key (the time step
/// the text timeStep), "Units" (kExportUnits) and "QuarnelVersion".
std::string VtpText(const TFlowModel& model, const std::vector<std::vector<T3dPoint>>& flowLines,
                    const std::string& timeStep);

/// Writes VtpText to path atomically; on failure the message to show.
std::optional<TMessage> ExportVtp(const TFlowModel& model, const std::vector<std::vector<T3dPoint>>& flowLines,
                                  const std::string& timeStep, const std::string& path);

/// A regular grid of the velocity field: Counts points along x, y and z over
/// the box X0..X1 x Y0..Y1 x Z0..Z1 (Box in that order), ends included.
struct TVtiGrid {
  int Counts[3] = {0, 0, 0};
  Extended Box[6] = {0, 0, 0, 0, 0, 0};
};

/// The largest count along one axis and of points in all.
inline constexpr int kMaxVtiCount = 100000;
inline constexpr double kMaxVtiPoints = 4.0e6;

/// The grid over the tube and its wake: x from -L/2 to L/2 plus the wake
/// length (L when there is no limit), y and z over the cross-section.
TVtiGrid TubeAndWakeGrid(const TFlowModel& model, int nx, int ny, int nz);

/// Counts from 2 to kMaxVtiCount, at most kMaxVtiPoints points, finite boxes
/// of positive extent.
bool ValidVtiGrid(const TVtiGrid& grid);

/// The grid's points in VTK's order (x fastest), each coordinate the double
/// origin + index * spacing that a VTK reader computes.
std::vector<T3dPoint> VtiPoints(const TVtiGrid& grid);

/// The velocity on the grid as a VTK XML ImageData document: point data
/// "Velocity" (vectors), "|V|" and "Speed" (the same |V|, named as in the
/// .vtp), field data "TimeValue", "StepCount" and the study's description
/// as VtpText writes it.
/// progress, when given, is told the share of the points evaluated after
/// every block of them (on the calling thread); when it returns false the
/// evaluation throws ECancelled. The document does not depend on it.
std::string VtiText(const TFlowModel& model, const TVtiGrid& grid, const std::string& timeStep,
                    const TProgressCallback& progress = {});

/// Writes VtiText to path atomically; on failure the message to show.
/// Cancelled through progress, throws ECancelled and writes nothing.
std::optional<TMessage> ExportVti(const TFlowModel& model, const TVtiGrid& grid, const std::string& timeStep,
                                  const std::string& path, const TProgressCallback& progress = {});

/// A time series of .vtp files in one folder with the series.pvd index that
/// lets ParaView play them: one file "step_NNNNNN.vtp" for every step whose
/// count is a multiple of Every. The index gives each file's model time as
/// a label (LabelNumberText) and ends with the study's description
/// (StudyDescriptionJson) in a "StudyDescription" element. The first file
/// due comes with the script "open_in_paraview.py" (ParaViewScript.h). The index is rewritten after every file, so
/// it is whole whenever the run stops; entries of an earlier run in the same
/// folder for earlier steps (a run continued from a saved study) are kept.
class TVtpSeries {
 public:
  TVtpSeries(std::string folder, long every);

  /// Makes the folder when it is missing and checks that the series can be
  /// written there, before the first step; the message to show when not.
  std::optional<TMessage> CheckWritable();

  /// Called after every time step; writes the step's file when it is due.
  /// On failure returns the message to show; nothing already written is lost.
  /// timeStep: the text of the step just made, as the files describe it.
  std::optional<TMessage> AfterStep(const TFlowModel& model, const std::vector<std::vector<T3dPoint>>& flowLines,
                                    const std::string& timeStep);

  /// With a grid, every due step also writes the velocity on it,
  /// "step_NNNNNN.vti", listed in its own index grid.pvd.
  void SetGrid(const TVtiGrid& grid) { grid_ = grid; }

  /// The index's path, and the file name of the step with the given count.
  std::string IndexPath() const;
  std::string GridIndexPath() const;
  static std::string StepFileName(Integer stepCount, const char* extension = ".vtp");

 private:
  struct TEntry {
    Integer Step;
    std::string TimeStep;  ///< the model time as the index writes it
  };
  static void ReadEarlierEntries(Integer firstStep, const std::string& indexPath, std::string_view extension,
                                 std::vector<TEntry>& entries);
  static std::string IndexText(const std::vector<TEntry>& entries, const char* extension,
                               const std::string& description);

  std::string folder_;
  long every_;
  bool started_ = false;
  std::vector<TEntry> entries_;
  std::optional<TVtiGrid> grid_;
  std::vector<TEntry> gridEntries_;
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

/// The sidecars of the two tables, "NAME-streamlines.json" and
/// "NAME-inflow.json": what each table's numbers belong to, its columns'
/// units and the study's description (StudyDescription.h).
std::vector<std::string> CsvSidecarPaths(const std::string& path);

/// Writes both CSV tables and their sidecars atomically; on failure the
/// message to show (a file written before the failure stays). The tables
/// hold their header and rows alone, in the fast mode too.
std::optional<TMessage> ExportCsv(const TFlowModel& model, const std::vector<std::vector<T3dPoint>>& flowLines,
                                  const std::string& timeStep, const std::string& path);

}  // namespace quarnel
