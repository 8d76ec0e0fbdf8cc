// The closed forms a user can check a build against: the velocity of one
// straight segment, of a rectangular frame at its centre and on its axis, and
// of a long stack of frames at its open end, each computed by the model's own
// sums (RibVelocity, PlainFrameVelocity) and by a formula that shares no code
// with them, both in 80 bits.
#pragma once

#include <string>
#include <vector>

#include "numerics/MathUtils.h"

namespace quarnel {

/// One check: the model's value, the closed form's and how far apart they are.
struct TClosedFormCheck {
  std::string Name;      ///< what is computed, for the table
  Extended Program = 0;  ///< the model's sums
  Extended Exact = 0;    ///< the closed form
  Extended Ulps = 0;     ///< |Program - Exact| in units in the last place of Exact
  Extended AllowedUlps = 0;
  bool Passed() const { return Ulps <= AllowedUlps; }
};

/// |a - b| in units in the last place of b (an 80-bit ulp: 2^-63 |b| at most);
/// infinite when either is not finite.
Extended UlpDistance(Extended a, Extended b);

/// Every closed-form check, in a fixed order.
std::vector<TClosedFormCheck> RunClosedFormChecks();

}  // namespace quarnel
