/*
 * Converts file names between Python objects and raw bytes through Python's os module.
 */
#include "python/PyPaths.h"

namespace quarnel::python {

std::string PathOf(py::handle path) {
  const py::module_ os = py::module_::import("os");
  py::object name = os.attr("fspath")(path);
  // os.fspath gives either bytes or a str, and only the str still needs encoding.
  if (!py::isinstance<py::bytes>(name)) name = os.attr("fsencode")(name);
  std::string bytes = name.cast<std::string>();
  if (bytes.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
  return bytes;
}

py::object PathObject(const std::string& path) { return py::module_::import("os").attr("fsdecode")(py::bytes(path)); }

}  // namespace quarnel::python
