// The closed form of Neumann's double integral over two straight segments,
// the piece the vector potential of vortex ribs is built from: the
// circulation of a rib's vector potential along another segment. No
// quadrature: a section's flux summed from these is an exact reference for
// the quadrature of the velocity.
#pragma once

#include "numerics/MathUtils.h"

namespace quarnel {

/// The integral over the segment a1-b1 and the segment a2-b2 of
/// (dl1 . dl2) / |r1 - r2|: the circulation along a2-b2 of the vector
/// potential of a rib a1-b1 of unit intensity, times 4 pi. Infinite or not a
/// number for segments that overlap on one line; finite for segments that
/// touch or cross at a point. To rounding for parallel and perpendicular
/// segments and for angles above 1e-3; segments within 1e-6 of parallel
/// are taken as parallel (off by about the sine of their angle, relative), and
/// in between the rounding grows as 2^-64 / sine^2.
Extended NeumannIntegral(const T3dPoint& a1, const T3dPoint& b1, const T3dPoint& a2, const T3dPoint& b2);

}  // namespace quarnel
