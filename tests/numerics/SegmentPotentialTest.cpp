// Neumann's double integral of two segments against values from an
// arbitrary-precision double quadrature (mpmath, 30 digits), which shares
// nothing with the closed form.
#include <gtest/gtest.h>

#include <cmath>

#include "numerics/SegmentPotential.h"

using namespace quarnel;

TEST(SegmentPotential, NeumannIntegralMatchesAHighPrecisionQuadrature) {
  struct TCase {
    const char* Name;
    T3dPoint A1, B1, A2, B2;
    // Multiplied by |Expected| below. Extended resolves about 1.1e-19 relative to 1, so 1e-17
    // leaves room for under a hundred such steps, while the nearly parallel pairs get 1e-9.
    Extended Expected, Tolerance;  // relative
  };
  // The sign follows the dot product of the two directions: negative for the antiparallel pair, 0
  // for the perpendicular one. The two nearly parallel values differ by about 6e-6 relative, far
  // more than their tolerance, so treating the 1e-5 pair as exactly parallel would fail.
  const TCase cases[] = {
      {"oblique, apart", Point3d(0.1L, -0.2L, 0.3L), Point3d(0.5L, 0.4L, -0.1L), Point3d(-0.3L, 0.2L, 0.6L),
       Point3d(0.2L, -0.5L, 0.9L), -0.4339947800021514978757827L, 1e-17L},
      {"antiparallel, offset", Point3d(0, 0, 0), Point3d(0, 1, 0), Point3d(0.3L, 0.5L, 0), Point3d(0.3L, -0.2L, 0),
       -1.512249473124338979932436L, 1e-17L},
      {"crossing in one plane", Point3d(0, -1, 0), Point3d(0, 1, 0), Point3d(-1, 0.2L, 0), Point3d(1, 0.3L, 0),
       0.3480086090926761550329912L, 1e-17L},
      {"sharing an end", Point3d(0, 0, 0), Point3d(1, 0, 0), Point3d(0, 0, 0), Point3d(0.6L, 0.8L, 0),
       1.409230806743458508297989L, 1e-17L},
      {"1e-5 from parallel", Point3d(0, 0, 0), Point3d(0, 1, 0), Point3d(0.2L, 0, 0.1L), Point3d(0.2L, 1, 0.10001L),
       2.804377913332620135683198L, 1e-9L},
      {"1e-9 from parallel", Point3d(0, 0, 0), Point3d(0, 1, 0), Point3d(0.2L, 0, 0.1L),
       Point3d(0.2L, 1, 0.1000000001L), 2.804393935385013809818749L, 1e-9L},
      {"perpendicular", Point3d(0, 0, 0), Point3d(0, 1, 0), Point3d(0.2L, 0, 0.1L), Point3d(0.2L, 0, 0.7L), 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const Extended value = NeumannIntegral(c.A1, c.B1, c.A2, c.B2);
    // In the perpendicular case the right side is 0, so the result must be exactly zero, and <=
    // rather than < lets that pass.
    EXPECT_LE(std::fabs(value - c.Expected), c.Tolerance * std::fabs(c.Expected))
        << (double)value << " against " << (double)c.Expected;
    // The integral is symmetric in the two segments.
    EXPECT_LE(std::fabs(NeumannIntegral(c.A2, c.B2, c.A1, c.B1) - c.Expected), c.Tolerance * std::fabs(c.Expected));
  }
}
