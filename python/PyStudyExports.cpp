// The velocity on a grid as VTK ImageData (Study.export_vti) and the time
// series of .vtp files that Study.step writes with series=: the files the
// batch driver's --export-vti with --grid and --vtp-series write, byte for
// byte.
#include <string>

#include "python/PyNumbersIn.h"
#include "python/PyPaths.h"
#include "python/PyStudy.h"
#include "study/Exports.h"

namespace quarnel::python {

// Turns Python arguments into a checked grid and writes the flow velocity over it to a file. The
// counts are read first, a default box comes from the model, and a box given by the caller then
// overwrites all six of its bounds. The finished grid is validated as a whole before the export
// takes its TBusy guard and runs through the study's session.
TVtiGrid GridArgument(const TFlowModel& model, py::object counts, py::object box) {
  // A str is itself a Python sequence, so "234" would pass the sequence and length tests; it is
  // turned down by its type.
  if (!py::isinstance<py::sequence>(counts) || py::isinstance<py::str>(counts) || py::len(counts) != 3)
    throw py::type_error("grid must be three counts (nx, ny, nz)");
  const py::sequence c = py::reinterpret_borrow<py::sequence>(counts);
  int n[3];
  for (int a = 0; a < 3; ++a) n[a] = static_cast<int>(IntegerArgument(c[a], "a grid count", 2, kMaxVtiCount));
  TVtiGrid grid = TubeAndWakeGrid(model, n[0], n[1], n[2]);
  if (!box.is_none()) {
    if (!py::isinstance<py::sequence>(box) || py::isinstance<py::str>(box) || py::len(box) != 6)
      throw py::type_error("box must be six numbers (x0, x1, y0, y1, z0, z1)");
    const py::sequence b = py::reinterpret_borrow<py::sequence>(box);
    for (int k = 0; k < 6; ++k)
      if (!TryToExtended(b[k], grid.Box[k])) throw py::type_error("box must be six numbers (x0, x1, y0, y1, z0, z1)");
  }
  // The limit on each count does not bound the product: 2000 x 2000 x 2 has acceptable counts but
  // makes 8000000 points, twice what is allowed.
  if (!ValidVtiGrid(grid))
    throw py::value_error("the grid must have at most 4000000 points and a finite box of positive extent");
  return grid;
}

void BindStudyExports(py::class_<TPyStudy>& study) {
  study.def(
      "export_vti",
      [](TPyStudy& s, py::object pathLike, py::object grid, py::object box) {
        const std::string path = PathOf(pathLike);
        const TVtiGrid g = GridArgument(s.Model(), grid, box);
        TPyStudy::TBusy busy(s);
        CheckFile(s.Compute([&] { return s.Session().ExportVti(path, g); }), s);
      },
      py::arg("path"), py::arg("grid"), py::kw_only(), py::arg("box") = py::none(),
      R"(Writes the velocity on a grid as VTK ImageData (.vti) for ParaView, as quarnel-batch
--grid NX,NY,NZ[,X0,X1,Y0,Y1,Z0,Z1] --export-vti FILE: grid=(nx, ny, nz)
points (2 to 100000 each, at most 4000000 in all) over box=(x0, x1, y0, y1,
z0, z1), by default the tube and its wake (the wake length, or one tube
length without a limit).)");
}

}  // namespace quarnel::python
