/*
 * Turns diagnostic results, vortex frames and parameter texts into Python dicts. NumpyTable walks
 * a table's column descriptions, builds one array for each column marked for numpy and hands the
 * dict to AsTable. AsTable calls the class that DefineTableClass makes from Python source, so
 * DefineTableClass must run first: until then tableClass is null. FramesTable and TextsTable
 * return plain dicts and do not need the class.
 */
#include "python/PyResults.h"

#include <pybind11/eval.h>

#include <cmath>

#include "study/StudySettings.h"

namespace quarnel::python {

void AddCoordinates(py::dict& table, const std::vector<T3dPoint>& points, const char* x, const char* y, const char* z) {
  table[x] = Column<long double>(points.size(), [&](std::size_t i) { return points[i].x; });
  table[y] = Column<long double>(points.size(), [&](std::size_t i) { return points[i].y; });
  table[z] = Column<long double>(points.size(), [&](std::size_t i) { return points[i].z; });
}

namespace {

/// The class Table, kept for the life of the process (never released after
/// Python ends).
py::object* tableClass = nullptr;

const char* const kTableClassCode = R"py(
class Table(dict):
    """A diagnostic's columns by name, each a 1-D numpy array with one row per
    point or section: numpy.longdouble for the model's numbers (its bits
    exactly), int64 for counts, bool for flags, str for walls."""

    __slots__ = ()

    def to_frame(self):
        """The columns as a pandas.DataFrame in their order, every value as
        it is (the longdouble columns stay longdouble); ImportError when
        pandas is not installed (Debian: python3-pandas)."""
        try:
            import pandas
        except ImportError as e:
            raise ImportError("Table.to_frame needs pandas (Debian: python3-pandas)") from e
        return pandas.DataFrame(dict(self), copy=False)
)py";

}  // namespace

void DefineTableClass(py::module_& module) {
  py::dict scope;
  // A class statement takes its __module__ from __name__ in its globals, so Table reports this
  // module as its home.
  scope["__name__"] = module.attr("__name__");
  py::exec(kTableClassCode, scope);
  // A heap object holds its own reference, so the class outlives scope and no static destructor
  // touches Python at exit.
  tableClass = new py::object(scope["Table"]);
  module.attr("Table") = *tableClass;
}

// The call makes a new dict that shares the arrays with columns. Table derives from dict, so the
// result passes as a py::dict and keeps its to_frame.
py::dict AsTable(const py::dict& columns) { return (*tableClass)(columns); }

template <typename TResult>
py::dict NumpyTable(const TDiagnosticTable<TResult>& table, const TResult& result) {
  const std::size_t rows = table.RowCount(result);
  py::dict columns;
  for (const TTableColumn<TResult>& column : table.Columns) {
    // Writers is a set of bits; a column without the numpy bit is left out, and the rest keep the
    // table's order.
    if (!(column.Writers & kNumpyColumn)) continue;
    auto value = [&](std::size_t i) { return column.Value(result, i); };
    switch (column.Type) {
      case TColumnType::Real:
        columns[column.Name] = Column<long double>(rows, [&](std::size_t i) { return value(i).Real; });
        break;
      case TColumnType::Count:
        columns[column.Name] = Column<long>(rows, [&](std::size_t i) { return static_cast<long>(value(i).Count); });
        break;
      case TColumnType::Flag:
        columns[column.Name] = Column<bool>(rows, [&](std::size_t i) { return value(i).Flag; });
        break;
      case TColumnType::Wall: {
        py::list walls;
        for (std::size_t i = 0; i < rows; ++i) walls.append(WallName(value(i).Wall));
        columns[column.Name] = Numpy().attr("array")(walls);
        break;
      }
    }
  }
  return AsTable(columns);
}

// The template's body is visible only here, so other sources link against these instantiations; a
// further result type needs its own line.
template py::dict NumpyTable(const TDiagnosticTable<TProfile>&, const TProfile&);
template py::dict NumpyTable(const TDiagnosticTable<TFlux>&, const TFlux&);
template py::dict NumpyTable(const TDiagnosticTable<TCellFlux>&, const TCellFlux&);
template py::dict NumpyTable(const TDiagnosticTable<TWallLeak>&, const TWallLeak&);
template py::dict NumpyTable(const TDiagnosticTable<TWallPanels>&, const TWallPanels&);

py::dict FramesTable(const TVortexFrameArray& frames) {
  LongArray corners({static_cast<py::ssize_t>(frames.size()), py::ssize_t(4), py::ssize_t(3)});
  long double* d = corners.mutable_data();
  for (const TVortexFrame& f : frames)
    for (std::size_t k = 0; k < 4; ++k) {
      // Frames with fewer than four ribs are padded with NaN to keep the array rectangular: with
      // three ribs, the row at k = 3 is NaN.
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
  // The settings table's parameter rows, by their Python names.
  TStudySettings settings;
  // The rows write from a TStudySettings, so the texts are put into one first. TPyStudy::TextsWith
  // picks its rows by the same test, so the keys given here are names it accepts.
  settings.SetParameterTexts(t);
  py::dict d;
  for (const TSettingRow& row : StudySettingRows())
    if (row.Parameter && row.PythonName) d[row.PythonName] = TextObject(row.Write(settings));
  return d;
}

}  // namespace quarnel::python
