// File names between Python and the study session, which takes them as the
// bytes the file system sees.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace quarnel::python {

namespace py = pybind11;

/// A file name given as a str, bytes or an os.PathLike (pathlib.Path), as
/// its bytes: a str as os.fsencode makes it (so a name os.fsdecode gave,
/// which need not be UTF-8, is the same file). A name holding a NUL byte,
/// which the system would cut there, raises ValueError, as Python's open does.
std::string PathOf(py::handle path);

/// A file name as Python's os functions give it for a str: os.fsdecode of
/// its bytes (any bytes, also those that are no UTF-8).
py::object PathObject(const std::string& path);

}  // namespace quarnel::python
