#include "PyPaths.h"

namespace quarnel::python {

std::string PathOf(py::handle path) { return py::module_::import("os").attr("fspath")(path).cast<std::string>(); }

}  // namespace quarnel::python
