/*
 * Copies the model's numbers into newly allocated numpy longdouble arrays and scalars.
 */
#include "python/PyNumbersOut.h"

#include <algorithm>

namespace quarnel::python {

py::object LongScalar(Extended value) {
  // An empty shape makes an array of no dimensions with one element; indexing it with the empty
  // tuple gives the scalar itself.
  LongArray a(std::vector<py::ssize_t>{});
  *a.mutable_data() = value;
  return a.attr("__getitem__")(py::tuple());
}

LongArray LongVector(const std::vector<Extended>& values) {
  LongArray a(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), a.mutable_data());
  return a;
}

LongArray PointRows(const std::vector<T3dPoint>& points) {
  LongArray a({static_cast<py::ssize_t>(points.size()), py::ssize_t(3)});
  long double* d = a.mutable_data();
  for (const T3dPoint& p : points) {
    *d++ = p.x;
    *d++ = p.y;
    *d++ = p.z;
  }
  return a;
}

}  // namespace quarnel::python
