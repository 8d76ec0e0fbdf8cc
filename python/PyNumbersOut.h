// Numbers to Python: every Extended as numpy.longdouble, which on x86-64
// Linux is the same 80-bit format, so nothing is rounded on the way.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <vector>

#include "python/PyNumbersIn.h"

namespace quarnel::python {

/// One value as a numpy.longdouble scalar.
py::object LongScalar(Extended value);

/// Values as a (N,) numpy.longdouble array.
LongArray LongVector(const std::vector<Extended>& values);

/// Points as an (N, 3) numpy.longdouble array, one row per point.
LongArray PointRows(const std::vector<T3dPoint>& points);

/// A column of n values of type T, value(i) the i-th.
template <typename T, typename F>
py::array_t<T> Column(std::size_t n, F value) {
  py::array_t<T> a(static_cast<py::ssize_t>(n));
  T* d = a.mutable_data();
  for (std::size_t i = 0; i < n; ++i) d[i] = value(i);
  return a;
}

}  // namespace quarnel::python
