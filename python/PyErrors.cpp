#include "python/PyErrors.h"

#include <pybind11/pybind11.h>

#include <exception>
#include <new>

#include "model/Model.h"
#include "python/PyLanguage.h"
#include "runtime/Interruption.h"

namespace quarnel::python {

namespace py = pybind11;

namespace {

bool IsOutOfMemory(const TMessage& message) {
  return message.Id == TMessageId::OutOfMemory || message.Id == TMessageId::StepOutOfMemory ||
         message.Id == TMessageId::NotEnoughMemory;
}

}  // namespace

void Raise(PyObject* type, const std::string& text) {
  // A message names files as their bytes, which need not be UTF-8: those
  // bytes show as \xNN escapes.
  PyObject* message = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "backslashreplace");
  if (!message) throw py::error_already_set();
  PyErr_SetObject(type, message);
  Py_DECREF(message);
  throw py::error_already_set();
}

void RaiseMessage(PyObject* type, const TMessage& message, TMessageLanguage language) {
  Raise(IsOutOfMemory(message) ? PyExc_MemoryError : type, MessageText(message, language));
}

namespace {
PyObject* gFlingWarning = nullptr;
}  // namespace

PyObject* FlingWarning() { return gFlingWarning ? gFlingWarning : PyExc_RuntimeWarning; }

void DefineWarnings(pybind11::module_& m) {
  // Kept for the interpreter's life, as the module that holds it.
  gFlingWarning = PyErr_NewExceptionWithDoc(
      "quarnel.FlingWarning",
      "A step found a free corner faster than 1000 times the inflow speed: a close pass is flinging it (the "
      "batch driver's --monitor-passes warns of the same). The steps go on.",
      PyExc_RuntimeWarning, nullptr);
  if (!gFlingWarning) throw py::error_already_set();
  m.attr("FlingWarning") = py::handle(gFlingWarning);
}

void RegisterExceptionTranslator() {
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const std::bad_alloc&) {
      PyErr_SetString(PyExc_MemoryError, MessageText(kOutOfMemoryMessage, ModuleLanguage()).c_str());
    } catch (const EInterrupted&) {
      if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
    }
  });
}

}  // namespace quarnel::python
