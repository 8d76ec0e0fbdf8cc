#include "PyResults.h"

#include <cmath>

namespace quarnel::python {

void AddCoordinates(py::dict& table, const std::vector<T3dPoint>& points, const char* x, const char* y, const char* z) {
  table[x] = Column<long double>(points.size(), [&](std::size_t i) { return points[i].x; });
  table[y] = Column<long double>(points.size(), [&](std::size_t i) { return points[i].y; });
  table[z] = Column<long double>(points.size(), [&](std::size_t i) { return points[i].z; });
}

py::dict ProfileTable(const TProfile& profile) {
  const auto& rows = profile.Points;
  std::vector<T3dPoint> points, velocities;
  points.reserve(rows.size());
  velocities.reserve(rows.size());
  for (const TProfilePoint& r : rows) {
    points.push_back(r.P);
    velocities.push_back(Point3d(r.V.x, r.V.y, r.V.z));
  }
  py::dict table;
  AddCoordinates(table, points, "x", "y", "z");
  AddCoordinates(table, velocities, "vx", "vy", "vz");
  table["speed"] = Column<long double>(rows.size(), [&](std::size_t i) { return rows[i].Speed; });
  table["cp"] = Column<long double>(rows.size(), [&](std::size_t i) { return rows[i].Cp; });
  AddProximity(table, rows);
  return table;
}

py::dict FluxTable(const TFlux& flux) {
  const auto& rows = flux.Sections;
  py::dict table;
  table["x"] = Column<long double>(rows.size(), [&](std::size_t i) { return rows[i].X; });
  table["flux"] = Column<long double>(rows.size(), [&](std::size_t i) { return rows[i].Flux; });
  table["reference"] = Column<long double>(rows.size(), [&](std::size_t) { return flux.Reference; });
  table["on_frame"] = Column<bool>(rows.size(), [&](std::size_t i) { return rows[i].OnFrame; });
  AddProximity(table, rows);
  return table;
}

py::dict WallLeakTable(const TWallLeak& leak) {
  const auto& rows = leak.Points;
  std::vector<T3dPoint> points;
  for (const TWallPoint& r : rows) points.push_back(r.P);
  py::list walls;
  for (const TWallPoint& r : rows) walls.append(WallName(r.Wall));
  py::dict table;
  table["wall"] = Numpy().attr("array")(walls);
  table["i"] = Column<long>(rows.size(), [&](std::size_t i) { return rows[i].I; });
  table["j"] = Column<long>(rows.size(), [&](std::size_t i) { return rows[i].J; });
  AddCoordinates(table, points, "x", "y", "z");
  table["vn"] = Column<long double>(rows.size(), [&](std::size_t i) { return rows[i].Vn; });
  table["largest"] = Column<bool>(rows.size(), [&](std::size_t i) { return i == leak.Largest; });
  AddProximity(table, rows);
  return table;
}

py::dict FramesTable(const TVortexFrameArray& frames) {
  LongArray corners({static_cast<py::ssize_t>(frames.size()), py::ssize_t(4), py::ssize_t(3)});
  long double* d = corners.mutable_data();
  for (const TVortexFrame& f : frames)
    for (std::size_t k = 0; k < 4; ++k) {
      const T3dPoint p = k < f.Ribs.size() ? f.Ribs[k].a : Point3d(NAN, NAN, NAN);
      *d++ = p.x;
      *d++ = p.y;
      *d++ = p.z;
    }
  py::dict result;
  result["corners"] = corners;
  result["gamma"] = Column<long double>(frames.size(), [&](std::size_t i) { return frames[i].Gamma; });
  result["shed_step"] = Column<long>(frames.size(), [&](std::size_t i) { return frames[i].ShedStep; });
  return result;
}

py::dict TextsTable(const TParameterTexts& t) {
  py::dict d;
  d["length"] = t.edTubeLength;
  d["height"] = t.edTubeHeight;
  d["width"] = t.edTubeWidth;
  d["speed"] = t.edSpeed;
  d["rings"] = t.edRectCount;
  d["rows"] = t.edHeightRibsCount;
  d["cols"] = t.edWidthRibsCount;
  d["h"] = t.edH;
  return d;
}

}  // namespace quarnel::python
