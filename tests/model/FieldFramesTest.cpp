// The velocity field's frames as a time step prepares them, against the
// reference velocity sum, bit for bit.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "model/FieldFrames.h"
#include "model/Model.h"
#include "tests/reference/ReferenceModel.h"
#include "tests/support/BitCompare.h"
#include "tests/support/FourRibFrame.h"

using namespace quarnel;

namespace {

// Runs for the kernel broken by frames it does not take (an intensity that
// does not split, a corner too close to zero, a five-rib frame, an open one),
// at points it takes and points it does not.
TEST(RunKernel, FieldFramesSumKernelRunsAndOtherFramesInFrameOrder) {
  std::mt19937_64 engine(99);
  auto uniform = [&](Extended lo, Extended hi) { return std::uniform_real_distribution<Extended>(lo, hi)(engine); };
  auto point = [&](Extended s) { return T3dPoint{uniform(-s, s), uniform(-s, s), uniform(-s, s)}; };
  std::vector<TVortexFrame> frames;
  for (int i = 0; i < 40; ++i) {
    T3dPoint c[4];
    for (T3dPoint& q : c) q = point(0.3L);
    const Extended gamma = uniform(-0.1L, 0.1L);
    frames.push_back(FourRibFrame(c, gamma));
  }
  frames[5].Gamma = 1e-4000L;                                               // does not split
  frames[9].Ribs[1].b.x = frames[9].Ribs[2].a.x = 1e-290L;                  // a corner too close to zero
  frames[14].Ribs.push_back({frames[14].Ribs[3].b, frames[14].Ribs[0].a});  // five ribs
  frames[15].Ribs[2].a.y += 0.01L;                                          // open
  TFieldFrames field;
  for (const TVortexFrame& f : frames) field.Add(f, f.Gamma);

  // The same frames as a model's free frames: the reference sums them rib by
  // rib in frame order, each left out when a corner lies closer than h.
  const Extended h = 0.03L;
  TFlowModel oracle;
  oracle.ActiveDiscrStep = h;
  oracle.FreeVortexFrames = frames;

  const T3dPoint corner = frames[20].Ribs[1].a;
  for (const T3dPoint& p : {point(0.3L), point(0.3L), corner, T3dPoint{corner.x + h, corner.y, corner.z},
                            T3dPoint{0.1L, -0.0L, 0.05L}, T3dPoint{0.1L, 1e-300L, 0.05L}})
    EXPECT_TRUE(Same(field.VelocityAt(p, h), reference::VelocityAt(oracle, p))) << Show(T3dVector{p.x, p.y, p.z});
}

}  // namespace
