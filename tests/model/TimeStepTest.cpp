// Shedding and step bookkeeping.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "model/Model.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/reference/ReferenceModel.h"
#include "tests/reference/ReferenceMotion.h"
#include "tests/support/FourRibFrame.h"

using namespace quarnel;

namespace {

class TimeStepTest : public TModelFixture {};

bool Closed(const TVortexFrame& f) {
  const std::size_t n = f.Ribs.size();
  for (std::size_t k = 0; k < n; ++k)
    if (!SamePoint(f.Ribs[k].b, f.Ribs[(k + 1) % n].a)) return false;
  return true;
}

TEST_F(TimeStepTest, FirstStepShedsOneFrameWithTheOutletIntensity) {
  const Extended outletGamma = model.Gammas[11];
  model.TimeStep(view.TimeStep);
  ASSERT_EQ(model.FreeVortexFrames.size(), 1u);
  const TVortexFrame& f = model.FreeVortexFrames[0];
  EXPECT_EQ(f.Gamma, outletGamma);
  EXPECT_EQ(f.RibsCount, 4);
  EXPECT_TRUE(Closed(f));
  EXPECT_EQ(view.StepText, "Шаг: 1");
  EXPECT_EQ(view.TimeText, "Время: 0.04");
  ASSERT_EQ(view.Free.size(), 1u);
  EXPECT_FALSE(view.Free[0].Outlet);
  // Corner k is the outlet ring's corner k moved by the shed rules, here by
  // the reference model's velocity sum and its own corner motion.
  TFlowModel start;
  start.RebuildSequence();
  const StepBounds B = reference::BoundsOf(start);
  for (std::size_t k = 0; k < 4; ++k) {
    const T3dPoint P = start.VortexFrames[11].Ribs[k].a;
    const T3dVector V = reference::VelocityAt(start, P);
    const T3dPoint N = Point3d(V.x * 0.04L + P.x, V.y * 0.04L + P.y, V.z * 0.04L + P.z);
    EXPECT_TRUE(SamePoint(f.Ribs[k].a, reference::MovedShedCorner(N, B, start.DiscrStepMargin, start.DiscrStepSqr)))
        << "corner " << k;
  }
  model.TimeStep(view.TimeStep);
  EXPECT_EQ(view.TimeText, "Время: 0.08");
  EXPECT_EQ(view.StepText, "Шаг: 2");
  EXPECT_EQ(model.ModelTime, 0.04L + 0.04L);
}

TEST_F(TimeStepTest, AllVelocitiesOfAStepAreTakenAtItsStart) {
  for (int s = 0; s < 3; ++s) model.TimeStep(view.TimeStep);
  const TFlowModel start = model;
  const StepBounds B = reference::BoundsOf(start);
  const Extended m = start.DiscrStepMargin, dt = 0.04L;
  model.DoTimeStep(view.TimeStep);
  // Every moved corner equals the rules applied on the untouched start state,
  // with the reference model's velocity sum and its own corner motion.
  ASSERT_EQ(model.FreeVortexFrames.size(), start.FreeVortexFrames.size() + 1);
  for (std::size_t i = 0; i < start.FreeVortexFrames.size(); ++i)
    for (std::size_t k = 0; k < 4; ++k) {
      const T3dPoint P = start.FreeVortexFrames[i].Ribs[k].b;
      const T3dVector V = reference::VelocityAt(start, P);
      const T3dPoint expected = reference::MovedFreeCorner(P, Vector3d(V.x * dt, V.y * dt, V.z * dt), B, m);
      EXPECT_TRUE(SamePoint(model.FreeVortexFrames[i].Ribs[k].b, expected)) << i << "," << k;
    }
  const TVortexFrame& shed = model.FreeVortexFrames.back();
  for (std::size_t k = 0; k < 4; ++k) {
    const T3dPoint P = start.VortexFrames[11].Ribs[k].a;
    const T3dVector V = reference::VelocityAt(start, P);
    const T3dPoint N = Point3d(V.x * dt + P.x, V.y * dt + P.y, V.z * dt + P.z);
    EXPECT_TRUE(SamePoint(shed.Ribs[k].a, reference::MovedShedCorner(N, B, m, start.DiscrStepSqr))) << "corner " << k;
  }
  EXPECT_EQ(shed.Gamma, start.Gammas[11]);
}

TEST_F(TimeStepTest, LongRunKeepsEveryFrameClosedAndFinite) {
  for (int s = 0; s < 120; ++s) {
    model.TimeStep(view.TimeStep);
    for (const TVortexFrame& f : model.FreeVortexFrames) {
      ASSERT_TRUE(Closed(f)) << "step " << s;
      for (const TRib& r : f.Ribs) ASSERT_TRUE(std::isfinite(r.a.x) && std::isfinite(r.a.y) && std::isfinite(r.a.z));
    }
  }
  EXPECT_EQ(model.StepCount, 120);
}

TEST_F(TimeStepTest, BadTimeStepChangesNothing) {
  model.TimeStep(view.TimeStep);
  const TFlowModel before = model;
  for (const char* text : {"abc", "", "0,04", "1e99999"}) {
    view.TimeStep = text;
    try {
      model.DoTimeStep(view.TimeStep);
      ADD_FAILURE() << "no error for '" << text << "'";
    } catch (const EConvertError& e) {
      EXPECT_EQ(MessageText(e.Message), std::string("'") + text + "' is not a valid floating point value");
    }
    EXPECT_TRUE(SameState(model, before)) << text;
    EXPECT_EQ(view.StepText, "Шаг: 1");
  }
}

TEST_F(TimeStepTest, NegativeTimeStepRunsTimeBackwards) {
  view.TimeStep = "-0.04";
  model.TimeStep(view.TimeStep);
  EXPECT_EQ(model.ModelTime, -0.04L);
  EXPECT_EQ(view.TimeText, "Время: -0.04");
}

TEST_F(TimeStepTest, CullDropsFramesUpstreamAndCompactsInOrder) {
  auto frameAt = [](Extended x0, Extended x1, Extended y, Extended gamma) {
    return FourRibFrame(Point3d(x0, y, 0.1L), Point3d(x0, y, -0.1L), Point3d(x1, -0.1L, -0.1L),
                        Point3d(x1, -0.1L, 0.1L), gamma);
  };
  // A zero time step: nothing moves, so the cull sees the frames where they are.
  view.TimeStep = "0";
  model.FreeVortexFrames = {frameAt(0.2L, 0.2L, 0.1L, 1),     // downstream: survives
                            frameAt(-0.2L, -0.3L, 0.1L, 2),   // wholly upstream: dropped
                            frameAt(-0.2L, 0.001L, 0.1L, 3),  // one corner at x > 0: survives
                            frameAt(-0.2L, -0.2L, 0.3L, 4),   // first corner beyond |y| <= H/2: survives
                            frameAt(0, 0, 0.1L, 5)};          // x = 0 counts as upstream: dropped
  model.DoTimeStep(view.TimeStep);
  ASSERT_EQ(model.FreeVortexFrames.size(), 4u);
  EXPECT_EQ(model.FreeVortexFrames[0].Gamma, 1);
  EXPECT_EQ(model.FreeVortexFrames[1].Gamma, 3);
  EXPECT_EQ(model.FreeVortexFrames[2].Gamma, 4);
  EXPECT_EQ(model.FreeVortexFrames[3].Gamma, model.Gammas[11]);  // the shed frame, appended last
  EXPECT_TRUE(SamePoint(model.FreeVortexFrames[1].Ribs[2].a, Point3d(0.001L, -0.1L, -0.1L)));
}

// The wake limit at its edge: length 1 and a wake length of 2 put the limit at
// x = 2.5 exactly. A frame goes only when every corner lies beyond it, in the
// same pass as the upstream cull, and the survivors keep their order.
TEST_F(TimeStepTest, WakeLengthDropsFramesWhollyBeyondTheLimit) {
  const Extended limit = 2.5L, beyond = std::nextafter(limit, Extended(10));
  auto frameAt = [](const std::array<Extended, 4>& xs, Extended gamma) {
    TVortexFrame f;
    const T3dPoint c[4] = {Point3d(xs[0], 0.1L, 0.1L), Point3d(xs[1], 0.1L, -0.1L), Point3d(xs[2], -0.1L, -0.1L),
                           Point3d(xs[3], -0.1L, 0.1L)};
    for (int k = 0; k < 4; ++k) f.Ribs.push_back({c[k], c[(k + 1) % 4]});
    f.RibsCount = 4;
    f.Gamma = gamma;
    return f;
  };
  const TVortexFrameArray frames = {
      frameAt({beyond, beyond, beyond, beyond}, 1),  // just beyond: dropped
      frameAt({limit, limit, limit, limit}, 2),      // on the limit: kept
      frameAt({-0.2L, -0.2L, -0.2L, -0.2L}, 3),      // wholly upstream: dropped as before
      frameAt({beyond, beyond, limit, beyond}, 4),   // one corner on the limit: kept
      frameAt({1e6L, 1e6L, 1e6L, 1e6L}, 5),          // far beyond: dropped
      frameAt({0.7L, 0.7L, 0.7L, 0.7L}, 6),          // inside the wake: kept
  };
  struct TCase {
    const char* Text;
    std::vector<Extended> Kept;  // the gammas of the survivors, shed frame left out
  };
  const std::vector<TCase> cases = {
      {"2", {2, 4, 6}},
      {"", {1, 2, 4, 5, 6}},  // no limit: the upstream cull alone
      {"0", {1, 2, 4, 5, 6}},
  };
  view.TimeStep = "0";  // nothing moves: the cull sees the frames where they are
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    ASSERT_FALSE(model.ApplyWakeLength(c.Text).has_value());
    model.FreeVortexFrames = frames;
    model.DoTimeStep(view.TimeStep);
    ASSERT_EQ(model.FreeVortexFrames.size(), c.Kept.size() + 1);
    for (std::size_t i = 0; i < c.Kept.size(); ++i) EXPECT_EQ(model.FreeVortexFrames[i].Gamma, c.Kept[i]) << i;
    EXPECT_EQ(model.FreeVortexFrames.back().Gamma, model.Gammas[11]);
  }
}

// A wake length long enough to drop nothing gives the bits of a run without it.
TEST_F(TimeStepTest, WakeLengthBeyondEveryFrameChangesNoBit) {
  TRecordingView otherView;
  TFlowModel limited(&otherView);
  limited.RebuildSequence();
  ASSERT_FALSE(limited.ApplyWakeLength("1000").has_value());
  for (int s = 0; s < 25; ++s) {
    model.TimeStep(view.TimeStep);
    limited.TimeStep();
  }
  limited.WakeLength = 0;
  EXPECT_TRUE(SameState(model, limited));
}

}  // namespace

namespace {

long double TinyMemory() { return 100.0L * 1024 * 1024; }  // 100 MiB left

TEST_F(TimeStepTest, StepThatWouldExhaustMemoryIsRefusedWithNothingChanged) {
  model.TimeStep(view.TimeStep);
  model.AvailableMemory = &TinyMemory;
  // Pretend the run has grown to twenty thousand free frames.
  model.FreeVortexFrames.resize(20000, model.FreeVortexFrames[0]);
  const std::size_t before = model.FreeVortexFrames.size();
  const Extended time = model.ModelTime;
  try {
    model.DoTimeStep(view.TimeStep);
    ADD_FAILURE() << "no error";
  } catch (const EResourceError& e) {
    EXPECT_EQ(MessageText(e.Message),
              "Недостаточно памяти для следующего шага по времени: свободных рамок 20000. Расчет остановлен.");
  }
  EXPECT_EQ(model.FreeVortexFrames.size(), before);
  EXPECT_EQ(model.ModelTime, time);
  EXPECT_EQ(model.StepCount, 1);
  // The state stays usable: a smaller run steps again.
  model.FreeVortexFrames.resize(1);
  model.TimeStep(view.TimeStep);
  EXPECT_EQ(model.StepCount, 2);
}

}  // namespace
