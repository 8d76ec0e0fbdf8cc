// The free frames the benchmarks put into a state: `count` closed rectangles
// across the downstream half of the tube, slightly skewed, with intensities
// like those the outlet ring sheds, placed by a fixed pseudo-random sequence
// (so that every run measures the same state); the intensities are then
// solved with them.
#pragma once

#include <cstddef>
#include <random>

#include "model/Model.h"
#include "tests/support/FourRibFrame.h"

namespace quarnel {

inline void AddScatteredFreeFrames(TFlowModel& m, std::size_t count) {
  std::mt19937_64 engine(1000 + count);
  auto uniform = [&](Extended lo, Extended hi) { return std::uniform_real_distribution<Extended>(lo, hi)(engine); };
  for (std::size_t i = 0; i < count; ++i) {
    const Extended x = uniform(0.02L, 0.48L), y = uniform(-0.1L, 0.1L), z = uniform(-0.1L, 0.1L);
    const Extended sy = uniform(0.02L, 0.09L), sz = uniform(0.02L, 0.09L);
    const T3dPoint c[4] = {{x + uniform(-0.01L, 0.01L), y + sy, z + sz},
                           {x + uniform(-0.01L, 0.01L), y + sy, z - sz},
                           {x + uniform(-0.01L, 0.01L), y - sy, z - sz},
                           {x + uniform(-0.01L, 0.01L), y - sy, z + sz}};
    m.FreeVortexFrames.push_back(FourRibFrame(c, uniform(-0.09L, -0.05L)));
  }
  m.UpdateMatrix();
  m.SolveGammas();
}

}  // namespace quarnel
