// A closed frame of four ribs from its corners, as the tests build them.
#pragma once

#include "numerics/MathUtils.h"

namespace quarnel {

/// The frame c0 -> c1 -> c2 -> c3 -> c0 with intensity gamma: rib k runs from
/// corner k to corner k + 1, so every rib ends where the next one starts.
inline TVortexFrame FourRibFrame(const T3dPoint& c0, const T3dPoint& c1, const T3dPoint& c2, const T3dPoint& c3,
                                 Extended gamma = 0) {
  TVortexFrame f;
  f.Ribs = {TRib{c0, c1}, TRib{c1, c2}, TRib{c2, c3}, TRib{c3, c0}};
  f.RibsCount = 4;
  f.Gamma = gamma;
  return f;
}

inline TVortexFrame FourRibFrame(const T3dPoint (&c)[4], Extended gamma = 0) {
  return FourRibFrame(c[0], c[1], c[2], c[3], gamma);
}

}  // namespace quarnel
