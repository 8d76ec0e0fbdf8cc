#include "python/PyNumbersIn.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "model/NumberText.h"
#include "python/PyErrors.h"

namespace quarnel::python {

py::module_& Numpy() {
  // Kept for the life of the process: never released after Python ends.
  static py::module_* numpy = new py::module_(py::module_::import("numpy"));
  return *numpy;
}

bool IsText(py::handle value) { return py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value); }

std::string TextBytes(py::handle text) {
  if (py::isinstance<py::bytes>(text)) return text.cast<std::string>();
  const py::object str = py::str(text);
  PyObject* bytes = PyUnicode_AsEncodedString(str.ptr(), "utf-8", "surrogateescape");
  if (!bytes) throw py::error_already_set();
  return py::reinterpret_steal<py::bytes>(bytes).cast<std::string>();
}

py::str TextObject(const std::string& bytes) {
  PyObject* text = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "surrogateescape");
  if (!text) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

std::string ShortestDoubleText(double d) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, d).ptr;
  return std::string(text, end);
}

bool TryToExtended(py::handle value, Extended& out) {
  if (IsText(value)) {
    std::string text;
    try {
      text = TextBytes(value);
    } catch (py::error_already_set&) {
      return false;  // a str no bytes give reads as no number
    }
    return TryTextToExtended(text, out);
  }
  if (py::isinstance(value, Numpy().attr("longdouble"))) {
    out = *LongArray::ensure(value).data();
    return true;
  }
  if (py::isinstance<py::bool_>(value) || py::isinstance(value, Numpy().attr("bool_"))) return false;
  if (py::isinstance<py::int_>(value) || py::isinstance(value, Numpy().attr("integer")))
    return TryTextToExtended(TextBytes(py::int_(py::reinterpret_borrow<py::object>(value))), out);
  if (py::isinstance<py::float_>(value) || py::isinstance(value, Numpy().attr("floating"))) {
    const double d = py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>();
    if (!std::isfinite(d)) {
      out = static_cast<Extended>(d);
      return true;
    }
    return TryTextToExtended(ShortestDoubleText(d), out);
  }
  return false;
}

// Python's own ints, floats and texts are told apart without numpy, which
// is imported only for other objects (an import needs memory a study under a
// tight limit may not have).
bool IsBool(py::handle value) {
  if (py::isinstance<py::bool_>(value)) return true;
  if (py::isinstance<py::int_>(value) || py::isinstance<py::float_>(value) || IsText(value)) return false;
  return py::isinstance(value, Numpy().attr("bool_"));
}

namespace {

bool IsFloating(py::handle value) {
  if (py::isinstance<py::float_>(value)) return true;
  if (py::isinstance<py::int_>(value) || IsText(value)) return false;
  return py::isinstance(value, Numpy().attr("floating"));
}

/// Whether value is an integer, or a float that holds a whole number: its
/// own value looked at, a numpy.longdouble's all 64 bits.
bool IsWhole(py::handle value) {
  if (IsBool(value)) return false;
  if (IsFloating(value)) {
    long double x = 0;
    if (py::isinstance<py::float_>(value) || !py::isinstance(value, Numpy().attr("longdouble")))
      x = py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>();
    else
      x = *LongArray::ensure(value).data();
    return std::isfinite(x) && std::floor(x) == x;
  }
  return PyIndex_Check(value.ptr()) != 0;
}

}  // namespace

py::int_ WholeNumber(py::handle value, const char* name) {
  if (IsBool(value)) throw py::type_error(std::string(name) + " must be a whole number, not bool");
  if (IsFloating(value)) {
    if (!IsWhole(value)) throw py::value_error(std::string(name) + " must be a whole number, not " + TextBytes(value));
    // int() of a float or a numpy floating is exact.
    PyObject* integer = PyNumber_Long(value.ptr());
    if (!integer) throw py::error_already_set();
    return py::reinterpret_steal<py::int_>(integer);
  }
  if (!PyIndex_Check(value.ptr())) throw py::type_error(std::string(name) + " must be an integer");
  PyObject* integer = PyNumber_Index(value.ptr());
  if (!integer) throw py::error_already_set();
  return py::reinterpret_steal<py::int_>(integer);
}

std::string ParameterText(py::handle value, bool count) {
  if (IsText(value)) return TextBytes(value);
  if (count) {
    if (IsBool(value)) throw py::type_error("a count must be a whole number, not bool");
    if (!IsWhole(value)) return TextBytes(value);
    return TextBytes(WholeNumber(value, "a count"));
  }
  if (py::isinstance<py::bool_>(value)) return TextBytes(value);  // refused as a text
  if (py::isinstance<py::int_>(value) || py::isinstance(value, Numpy().attr("integer")))
    return TextBytes(py::int_(py::reinterpret_borrow<py::object>(value)));
  Extended x = 0;
  if (TryToExtended(value, x)) return ShortestRoundTrip(x);
  return TextBytes(value);
}

std::vector<T3dPoint> ToPoints(py::handle points, bool& single, TMessageLanguage language) {
  py::array array = Numpy().attr("asarray")(points);
  single = array.ndim() == 1;
  if (!((array.ndim() == 2 && array.shape(1) == 3) || (array.ndim() == 1 && array.shape(0) == 3)))
    throw py::value_error("points must be an array-like of shape (N, 3) or (3,)");
  const std::size_t n = single ? 1 : static_cast<std::size_t>(array.shape(0));
  std::vector<Extended> values(3 * n);
  const char kind = array.dtype().kind();
  const TMessage refusal = Message(TMessageId::BadPointCoordinates);
  if (py::isinstance<py::array_t<long double>>(array) ||
      (kind == 'f' && array.dtype().itemsize() == static_cast<py::ssize_t>(sizeof(long double)))) {
    // A longdouble array of either byte order: numpy swaps the bytes of the
    // other order, every bit kept.
    LongArray exact = LongArray::ensure(array);
    std::copy(exact.data(), exact.data() + values.size(), values.begin());
  } else if (kind == 'i' || kind == 'u') {
    // Integers of up to 64 bits are exact in the 64-bit mantissa.
    LongArray exact = LongArray::ensure(array);
    std::copy(exact.data(), exact.data() + values.size(), values.begin());
  } else if (kind == 'f') {
    py::array_t<double, py::array::c_style | py::array::forcecast> doubles(array);
    for (std::size_t i = 0; i < values.size(); ++i) {
      const double d = doubles.data()[i];
      if (!std::isfinite(d) || !TryTextToExtended(ShortestDoubleText(d), values[i]))
        RaiseMessage(PyExc_ValueError, refusal, language);
    }
  } else {
    // Texts and mixed objects, element by element.
    py::list flat = array.attr("ravel")().attr("tolist")();
    for (std::size_t i = 0; i < values.size(); ++i)
      if (!TryToExtended(flat[i], values[i])) RaiseMessage(PyExc_ValueError, refusal, language);
  }
  for (const Extended v : values)
    if (!std::isfinite(v)) RaiseMessage(PyExc_ValueError, refusal, language);
  std::vector<T3dPoint> result(n);
  for (std::size_t i = 0; i < n; ++i) result[i] = Point3d(values[3 * i], values[3 * i + 1], values[3 * i + 2]);
  return result;
}

namespace {

[[noreturn]] void RaiseOutOfRange(const char* name, long long low, long long high, py::handle value) {
  throw py::value_error(std::string(name) + " must be from " + std::to_string(low) + " to " + std::to_string(high) +
                        ", not " + TextBytes(value));
}

/// The integer's value; false when it does not fit in a long long.
bool IntegerValue(py::handle value, const char* name, long long& out) {
  const py::int_ integer = WholeNumber(value, name);
  int overflow = 0;
  out = PyLong_AsLongLongAndOverflow(integer.ptr(), &overflow);
  if (out == -1 && PyErr_Occurred()) throw py::error_already_set();
  return overflow == 0;
}

}  // namespace

long long IntegerArgument(py::handle value, const char* name, long long low, long long high) {
  long long n = 0;
  if (!IntegerValue(value, name, n) || n < low || n > high) RaiseOutOfRange(name, low, high, value);
  return n;
}

int CountArgument(py::handle value, const char* name, TRequestField field) {
  long long n = 0;
  const bool fits = IntegerValue(value, name, n);
  // A count past the 64 bits is refused as the largest one would be.
  const long long checked = fits ? n : std::numeric_limits<long long>::max();
  if (const std::optional<TRequestRefusal> refusal = CheckCount(field, checked))
    RaiseOutOfRange(name, refusal->Range.Low, refusal->Range.High, value);
  return static_cast<int>(n);
}

}  // namespace quarnel::python
