#include "PyInterrupt.h"

namespace quarnel::python {

bool PythonSignalRaised() {
  py::gil_scoped_acquire gil;
  return PyErr_CheckSignals() != 0;
}

void ThrowIfPythonError() {
  if (PyErr_Occurred()) throw py::error_already_set();
}

bool InterruptCheck() { return PythonSignalRaised(); }

}  // namespace quarnel::python
