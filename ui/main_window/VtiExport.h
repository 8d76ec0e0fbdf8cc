// The export of the velocity field on a regular grid for ParaView (VTK
// ImageData, .vti), a command on the study session: the dialog of the grid
// (points along x, y and z, and a box, by default the tube and its wake) with
// its estimate, and the estimate the window weighs against a large apply's
// threshold. The window adds the menu item, the file's choice, the progress
// dialog and the messages.
#pragma once

#include <QString>
#include <optional>

#include "session/StudySession.h"

class QWidget;

namespace quarnel {

class TVtiExport {
 public:
  explicit TVtiExport(const TStudySession& session) : session_(session) {}

  /// Estimated seconds of the grid's evaluation, as the apply's cost model
  /// counts one frame at one point.
  double Seconds(const TVtiGrid& grid) const;
  /// The grid's dialog, modal over parent; empty when cancelled.
  std::optional<TVtiGrid> AskGrid(QWidget* parent) const;
  /// The title of the export's progress dialog.
  static QString ProgressTitle(const TVtiGrid& grid);

 private:
  const TStudySession& session_;
};

}  // namespace quarnel
