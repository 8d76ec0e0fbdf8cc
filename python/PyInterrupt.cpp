#include "python/PyInterrupt.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "runtime/WorkerPool.h"

namespace quarnel::python {

namespace {

std::atomic<bool> gEnding{false};
std::mutex gMutex;
std::condition_variable gIdle;
int gComputing = 0;  ///< computations between BeginComputation and EndComputation, under gMutex

/// How long the interpreter's end waits for the computations to stop: a
/// time step or a batch of a command is far shorter on any study that fits.
constexpr std::chrono::seconds kExitWait{10};

[[noreturn]] void Park() {
  for (;;) pause();
}

void StopComputationsAtExit() {
  gEnding = true;
  py::gil_scoped_release release;
  std::unique_lock<std::mutex> lock(gMutex);
  gIdle.wait_for(lock, kExitWait, [] { return gComputing == 0; });
}

}  // namespace

bool InterpreterEnding() { return gEnding.load(); }

bool PythonSignalRaised() {
  if (InterpreterEnding()) return true;
  py::gil_scoped_acquire gil;
  return PyErr_CheckSignals() != 0;
}

void ThrowIfPythonError() {
  if (PyErr_Occurred()) throw py::error_already_set();
}

bool InterruptCheck() { return PythonSignalRaised(); }

PyThreadState* BeginComputation() {
  if (InterpreterEnding()) {
    PyEval_SaveThread();
    Park();
  }
  // The model may run out of memory on this thread: the storage the throwing
  // of std::bad_alloc needs is taken before it does.
  PrepareThreadLocals();
  {
    std::lock_guard<std::mutex> lock(gMutex);
    ++gComputing;
  }
  return PyEval_SaveThread();
}

void EndComputation(PyThreadState* state) {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    --gComputing;
  }
  gIdle.notify_all();
  if (InterpreterEnding()) Park();
  PyEval_RestoreThread(state);
}

void RegisterExitHandler() {
  py::module_::import("atexit").attr("register")(py::cpp_function(&StopComputationsAtExit));
}

}  // namespace quarnel::python
