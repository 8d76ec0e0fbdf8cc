// The results of the study's commands and its state as Python objects: the
// diagnostics as dicts of 1-D numpy columns (one row per point, which
// pandas.DataFrame takes as it is), the frames as dicts of arrays.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <vector>

#include "FlowDiagnostics.h"
#include "Model.h"
#include "PyNumbersOut.h"

namespace quarnel::python {

/// Three columns of a diagnostic's table from the points' coordinates.
void AddCoordinates(py::dict& table, const std::vector<T3dPoint>& points, const char* x, const char* y, const char* z);

/// The proximity columns of a diagnostic's rows.
template <typename Rows>
void AddProximity(py::dict& table, const Rows& rows) {
  table["skipped_frames"] = Column<long>(rows.size(), [&](std::size_t i) { return rows[i].Proximity.SkippedFrames; });
  table["near_frame"] = Column<bool>(rows.size(), [&](std::size_t i) { return rows[i].Proximity.Near; });
}

/// x, y, z, vx, vy, vz, speed, cp and the proximity columns.
py::dict ProfileTable(const TProfile& profile);

/// x, flux, reference, on_frame and the proximity columns.
py::dict FluxTable(const TFlux& flux);

/// wall, i, j, x, y, z, vn, largest and the proximity columns.
py::dict WallLeakTable(const TWallLeak& leak);

/// corners (F, 4, 3), gamma (F,) and shed_step (F,).
py::dict FramesTable(const TVortexFrameArray& frames);

/// The eight parameter texts by their argument names.
py::dict TextsTable(const TParameterTexts& texts);

}  // namespace quarnel::python
