// Ctrl+C while the model computes: the GIL is released during the
// computation, and between its batches the module takes it back for a moment
// to let Python run its signal handlers.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <utility>

#include "Interruption.h"

namespace quarnel::python {

namespace py = pybind11;

/// Takes the GIL for a moment and lets Python run its signal handlers; true
/// when one raised (KeyboardInterrupt from Ctrl+C), the error then left set
/// on this thread for ThrowIfPythonError. Only Python's main thread sees
/// signals; elsewhere this is always false.
bool PythonSignalRaised();

/// Raises the Python error a signal check left set; called with the GIL.
void ThrowIfPythonError();

/// The model's interruption check (streamlines, the inflow report) while
/// the module computes.
bool InterruptCheck();

/// Runs body with the GIL released and the model's interruption check asking
/// Python; raises what a signal raised once the GIL is back.
template <typename F>
auto WithoutGil(F body) {
  struct TCheck {
    TCheck() { SetInterruptCheck(&InterruptCheck); }
    ~TCheck() { SetInterruptCheck(nullptr); }
  };
  std::optional<decltype(body())> result;
  {
    TCheck check;
    py::gil_scoped_release release;
    result.emplace(body());
  }
  ThrowIfPythonError();
  return std::move(*result);
}

}  // namespace quarnel::python
