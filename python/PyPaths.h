// File names from Python.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace quarnel::python {

namespace py = pybind11;

/// A file name given as a str or an os.PathLike (pathlib.Path).
std::string PathOf(py::handle path);

}  // namespace quarnel::python
