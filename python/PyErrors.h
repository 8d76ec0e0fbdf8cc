// Errors as Python exceptions: the model's refusals with the program's
// message, memory as MemoryError, a stop request as KeyboardInterrupt.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "messages/Message.h"
#include "session/MessageCatalogue.h"

namespace quarnel::python {

/// Sets a Python exception of type with text and throws it through pybind11.
[[noreturn]] void Raise(PyObject* type, const std::string& text);

/// Raises type(text) with the attribute message_id: the program's message
/// identifier (MessageIdNames.h) or None.
[[noreturn]] void RaiseNamed(PyObject* type, const std::string& text, const char* messageId);

/// A refusal of the model as the Python exception of its kind: MemoryError
/// for memory, else `type`; its message_id names the message ("BadDiscrStep").
[[noreturn]] void RaiseMessage(PyObject* type, const TMessage& message, TMessageLanguage language);

/// The module's warning category quarnel.FlingWarning (a RuntimeWarning):
/// a step found a free corner faster than 1000 U. Made by DefineWarnings.
PyObject* FlingWarning();
/// Adds the module's warning categories to it.
void DefineWarnings(pybind11::module_& m);

/// What C++ exceptions become once they reach Python: std::bad_alloc a
/// MemoryError with the program's message, EInterrupted a KeyboardInterrupt
/// (unless a signal handler already raised something).
void RegisterExceptionTranslator();

}  // namespace quarnel::python
