// Numbers from Python, read the model's way: a text with the model's number
// grammar (as the window's fields are); a numpy.longdouble bit for bit; an
// integer exactly; a Python float (a double) as the shortest decimal text
// that gives it back, i.e. as the number Python prints for it, so that 0.1
// means what the text "0.1" means to the window and the batch driver.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "DiagnosticRequests.h"
#include "MessageCatalogue.h"
#include "Model.h"

namespace quarnel::python {

namespace py = pybind11;

using LongArray = py::array_t<long double, py::array::c_style | py::array::forcecast>;

/// numpy, imported once and kept for the life of the process.
py::module_& Numpy();

/// A str or a bytes object.
bool IsText(py::handle value);

/// A text's bytes: bytes as they are, a str in UTF-8 with its surrogate
/// escapes (those os.fsdecode and TextObject make) back as the bytes they
/// stand for; UnicodeEncodeError (a ValueError) for a str no bytes give.
std::string TextBytes(py::handle text);

/// Bytes as a str: UTF-8, any byte that is none as its surrogate escape, so
/// that TextBytes gives the same bytes back (texts a study file or the batch
/// driver gave, which need not be UTF-8).
py::str TextObject(const std::string& bytes);

/// The shortest decimal text that reads back to d (what Python prints).
std::string ShortestDoubleText(double d);

/// A number or a text as an Extended, the model's way; false when a text
/// does not read or the object is no number.
bool TryToExtended(py::handle value, Extended& out);

/// A parameter's text: a text as it is, a number as the text that reads
/// back to it exactly (the model then reads it as it reads any text). For a
/// count (`count`), anything but an integer is written as Python shows it, so
/// 12.0 is refused as the text "12.0" is.
std::string ParameterText(py::handle value, bool count = false);

/// Points as an array-like of shape (N, 3), or (3,) for one point (`single`
/// then set); every coordinate read the model's way, each a finite number,
/// else the point command's refusal.
std::vector<T3dPoint> ToPoints(py::handle points, bool& single, TMessageLanguage language);

/// An integer argument (an int or a numpy integer) from low to high:
/// TypeError for any other object, ValueError outside the range, however
/// large the integer.
long long IntegerArgument(py::handle value, const char* name, long long low, long long high);

/// Counts a request argument of a diagnostic: an int within the field's range.
int CountArgument(py::handle value, const char* name, TRequestField field);

}  // namespace quarnel::python
