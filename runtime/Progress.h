// Progress and cancellation of a long computation (the assembly and the
// elimination of a large intensity system). The computation calls the
// callback on its calling thread, between blocks of rows or elimination
// steps, never from a worker thread and never inside a sum, so reporting
// changes no arithmetic and the callback may touch the caller's own objects
// (a window's progress dialog, a terminal line).
#pragma once

#include <functional>
#include <stdexcept>

namespace quarnel {

/// Told the fraction done (0 to 1, never decreasing); returns false to cancel
/// the computation, which then throws ECancelled at once.
using TProgressCallback = std::function<bool(double fraction)>;

/// A computation cancelled through its TProgressCallback.
class ECancelled : public std::runtime_error {
 public:
  ECancelled() : std::runtime_error("cancelled") {}
};

}  // namespace quarnel
