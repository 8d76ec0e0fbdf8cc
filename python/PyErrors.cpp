#include "python/PyErrors.h"

#include <pybind11/pybind11.h>

#include <exception>
#include <new>

#include "messages/MessageIdNames.h"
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

// Sets type(text) with its message_id as the pending Python error (or the
// error that making it raised).
void SetNamedError(PyObject* type, const std::string& text, const char* messageId) {
  // A message names files as their bytes, which need not be UTF-8: those
  // bytes show as \xNN escapes.
  PyObject* message = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "backslashreplace");
  if (!message) return;
  // The exception made here, so that it carries the message's identifier.
  PyObject* error = PyObject_CallOneArg(type, message);
  Py_DECREF(message);
  if (!error) return;
  PyObject* id = messageId ? PyUnicode_FromString(messageId) : Py_NewRef(Py_None);
  const int set = id ? PyObject_SetAttrString(error, "message_id", id) : -1;
  Py_XDECREF(id);
  if (set == 0) PyErr_SetObject(type, error);
  Py_DECREF(error);
}

}  // namespace

void Raise(PyObject* type, const std::string& text) { RaiseNamed(type, text, nullptr); }

[[noreturn]] void RaiseNamed(PyObject* type, const std::string& text, const char* messageId) {
  SetNamedError(type, text, messageId);
  throw py::error_already_set();
}

void RaiseMessage(PyObject* type, const TMessage& message, TMessageLanguage language) {
  RaiseNamed(IsOutOfMemory(message) ? PyExc_MemoryError : type, MessageText(message, language),
             MessageIdName(message.Id));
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
      SetNamedError(PyExc_MemoryError, MessageText(kOutOfMemoryMessage, ModuleLanguage()),
                    MessageIdName(kOutOfMemoryMessage.Id));
    } catch (const EInterrupted&) {
      if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
    }
  });
}

}  // namespace quarnel::python
