// Ctrl+C and the interpreter's end while the model computes. The GIL is
// released during a computation, and between its batches the module takes it
// back for a moment to let Python run its signal handlers.
//
// When the interpreter ends while a daemon thread is inside a command, that
// thread must never take the GIL again: Python ends such a thread from inside
// the call that takes it. So at exit (an atexit function) the module tells
// every computation to stop at its next check, lets them reach it, and each
// then parks its thread without the GIL until the process is gone.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <utility>

#include "runtime/Interruption.h"

namespace quarnel::python {

namespace py = pybind11;

/// Takes the GIL for a moment and lets Python run its signal handlers; true
/// when one raised (KeyboardInterrupt from Ctrl+C), the error then left set
/// on this thread for ThrowIfPythonError. Only Python's main thread sees
/// signals; elsewhere this is always false. True, without the GIL, once the
/// interpreter ends.
bool PythonSignalRaised();

/// Raises the Python error a signal check left set; called with the GIL.
void ThrowIfPythonError();

/// The model's interruption check (streamlines, the inflow report) while
/// the module computes.
bool InterruptCheck();

/// True once the interpreter has begun to end (the module's atexit function
/// ran): computations stop at their next check and never take the GIL.
bool InterpreterEnding();

/// With the GIL: counts a computation in and releases the GIL. Once the
/// interpreter ends, parks the thread instead.
PyThreadState* BeginComputation();

/// Without the GIL: takes it back and counts the computation out; once the
/// interpreter ends, parks the thread instead.
void EndComputation(PyThreadState* state);

/// Registers the atexit function that stops the computations in progress
/// (waiting a few seconds at most for them to reach their next check).
void RegisterExitHandler();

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
    // The GIL is taken back by a plain call, never by a destructor (which
    // could not let the end of the thread pass).
    PyThreadState* state = BeginComputation();
    try {
      result.emplace(body());
    } catch (...) {
      EndComputation(state);
      throw;
    }
    EndComputation(state);
  }
  ThrowIfPythonError();
  return std::move(*result);
}

}  // namespace quarnel::python
