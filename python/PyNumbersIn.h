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

#include "model/Model.h"
#include "session/DiagnosticRequests.h"
#include "session/MessageCatalogue.h"

namespace quarnel::python {

namespace py = pybind11;

using LongArray = py::array_t<long double, py::array::c_style | py::array::forcecast>;

/// numpy, imported once and kept for the life of the process.
py::module_& Numpy();

/// A str or a bytes object.
bool IsText(py::handle value);

/// A bool or a numpy.bool_.
bool IsBool(py::handle value);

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
/// count (`count`), a whole number (an int, a numpy integer, or a float that
/// holds one, as 12.0) is written as the integer; any other number as Python
/// shows it, so 12.5 is refused as the text "12.5" is; a bool raises
/// TypeError.
std::string ParameterText(py::handle value, bool count = false);

/// A count's value as a Python int: an int, a numpy integer or an object with
/// __index__ as it is; a float or a numpy floating that holds a whole number
/// (12.0) as that number, however large. TypeError for a bool (True is no
/// count) and for anything else; ValueError for a float that is not a whole
/// number (12.5, nan, inf).
py::int_ WholeNumber(py::handle value, const char* name);

/// Points as an array-like of shape (N, 3), or (3,) for one point (`single`
/// then set); every coordinate read the model's way, each a finite number,
/// else the point command's refusal.
std::vector<T3dPoint> ToPoints(py::handle points, bool& single, TMessageLanguage language);

/// An integer argument (a WholeNumber) from low to high: its TypeError and
/// ValueError, and ValueError outside the range, however large the number.
long long IntegerArgument(py::handle value, const char* name, long long low, long long high);

/// Counts a request argument of a diagnostic: a WholeNumber within the
/// field's range.
int CountArgument(py::handle value, const char* name, TRequestField field);

}  // namespace quarnel::python
